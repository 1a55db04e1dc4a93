#pragma once
// A device on 127.0.0.1 whose every page carries a data line of its own: channel 0 counts
// the pages served, so that each reading makes a record no other reading makes and a lost
// or doubled one can be told.

#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

class TCountingDevice {
public:
    TCountingDevice()
    {
        m_svr.Get("/index.htm", [this](const httplib::Request&, httplib::Response& res) {
            char acLine[32];
            std::snprintf(acLine, sizeof acLine, "%04X+2150487-0121", unsigned(++m_nServed & 0xFFFF));
            res.set_content(sDevicePageWithDataLine(acLine), "text/html");
        });
        m_iPort = m_svr.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_svr.listen_after_bind(); });
        while (!m_svr.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TCountingDevice()
    {
        m_svr.stop();
        m_thread.join();
    }
    TCountingDevice(const TCountingDevice&) = delete;
    TCountingDevice& operator=(const TCountingDevice&) = delete;

    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_iPort); }
    unsigned nServed() const { return m_nServed; }

private:
    httplib::Server m_svr;
    int m_iPort = 0;
    std::atomic<unsigned> m_nServed{0};
    std::thread m_thread;
};
