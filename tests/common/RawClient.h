#pragma once
// Plain sockets on 127.0.0.1 for the export's tests: a client that sends exactly the
// bytes it is given, as slowly as the test likes, and a listener of another program.

#include <chrono>
#include <string>

class TRawClient {
public:
    // Connects; throws when it cannot. boWait false: returns while the handshake may
    // still wait for room in the server's backlog, as one of many clients at once would.
    explicit TRawClient(int iPort, bool boWait = true);
    ~TRawClient();
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    bool boSend(const std::string& s); // false when not all of s could be sent now
    // Everything received until the server closes, or until ms have passed.
    std::string sReceiveAll(std::chrono::milliseconds ms);
    void Close();

private:
    int m_fd = -1;
};

// The first line of an HTTP answer ("HTTP/1.1 200 OK"), or empty.
std::string sStatusLine(const std::string& sAnswer);

// A socket that listens on 127.0.0.1 on a free port, as another program would.
class TOtherListener {
public:
    TOtherListener();
    ~TOtherListener();
    TOtherListener(const TOtherListener&) = delete;
    TOtherListener& operator=(const TOtherListener&) = delete;
    int Port() const { return m_iPort; }

private:
    int m_fd = -1;
    int m_iPort = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
int iFreePort();
