#pragma once
// One blocking HTTP/1.0 GET of the device's page, the way the device expects to be asked:
// a fresh connection per fetch (on a client that each thread sets up once), a fixed set of
// request headers, http only, no redirects.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

inline constexpr std::size_t kcbMaxPageBody = 1024 * 1024; // a device page is about 1 KB
inline constexpr const char* ksDeviceUserAgent = "Mozilla/4.0 (compatible; Synapse)";
inline constexpr const char* ksFetchAbandoned = "the fetch was abandoned: the program is closing";
// The program's one time-out for the device: connecting, and each pause in its answer.
inline constexpr std::chrono::milliseconds kmsHttpTimeoutDefault{90000};

struct THttpFetchOptions {
    std::chrono::milliseconds msTimeout = kmsHttpTimeoutDefault; // connecting, and each pause in the answer
    std::chrono::milliseconds msDeadline =
        2 * kmsHttpTimeoutDefault;          // from the request to the end of the body
    std::size_t cbMaxBody = kcbMaxPageBody; // a longer body fails the fetch
    // When it turns true the fetch gives up within about a second (the program is closing).
    // May be set from another thread or a signal handler; nullptr: never.
    const std::atomic<bool>* pboAbandon = nullptr;
};

struct THttpReply {
    bool boOk = false;             // status 200..299, the whole body came, and it is within the limit
    long liStatus = 0;             // 0: no status line came back
    std::string sBody;             // the body bytes as sent (after any chunked decoding); empty unless boOk
    std::string sError;            // why the fetch failed, for developers; empty when boOk
    bool boAddressRefused = false; // libcurl would not take the address: no request was made
};

// sURL may lack a scheme ("192.168.1.20:8080/index.htm"); it is then read as http.
// Any other scheme than http is refused without a connection being made.
THttpReply udrHttpGet(const std::string& sURL, const THttpFetchOptions& udrOptions = {});
