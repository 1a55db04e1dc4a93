#pragma once
// Makes a file or folder unchangeable even for root (ext4's immutable flag), for as long
// as the object lives, so that tests running as root still meet a write that fails.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

class TImmutable {
public:
    explicit TImmutable(const QString& sPath) : m_sPath(sPath)
    {
        m_boSet = iChattr("+i") == 0;
        EXPECT_TRUE(m_boSet) << "chattr +i failed on " << sPath.toStdString();
    }
    ~TImmutable()
    {
        if (m_boSet)
            iChattr("-i");
    }
    TImmutable(const TImmutable&) = delete;
    TImmutable& operator=(const TImmutable&) = delete;
    bool boSet() const { return m_boSet; }

private:
    int iChattr(const char* sFlag) const { return QProcess::execute("chattr", {sFlag, m_sPath}); }
    QString m_sPath;
    bool m_boSet = false;
};
