#pragma once
// The records on their way to the data log, oldest first. The windowed program backs it
// with the buffer memo, so that what the user edits there is what is written; the
// service with a plain list.

#include "files/DataLog.h"

#include <deque>
#include <string>
#include <vector>

class TRecordBuffer : public TLineQueue {
public:
    virtual void Add(const std::string& sLine) = 0; // device bytes, as the last line
    virtual std::vector<std::string> Lines() const = 0;
    virtual void Clear() = 0;
};

class TPlainRecordBuffer : public TRecordBuffer {
public:
    int count() const override { return int(m_ls.size()); }
    std::string sFront() const override { return m_ls.empty() ? std::string() : m_ls.front(); }
    void PopFront() override
    {
        if (!m_ls.empty())
            m_ls.pop_front();
    }
    void Add(const std::string& sLine) override { m_ls.push_back(sLine); }
    std::vector<std::string> Lines() const override { return {m_ls.begin(), m_ls.end()}; }
    void Clear() override { m_ls.clear(); }

private:
    std::deque<std::string> m_ls;
};
