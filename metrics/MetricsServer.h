#pragma once
// The HTTP listener of the Prometheus export: GET (or HEAD) /metrics, the files its owner
// names (the published page at /, its views and the strip chart), and 404 for everything
// else. It serves from threads of its own, from a copy of the state that the harvest hands
// over at the end of each cycle, so neither side waits for the other longer than the copy
// takes. Its appetite is fixed: one thread gathers the requests of many connections at
// once, and only a whole request head goes to one of a few workers, so clients that send
// slowly hold no worker; each connection is cut off at a deadline and at a request size,
// and when too many are still sending, the one that has sent longest is cut first. Each
// connection gets one answer, then is closed. A Range header is ignored: every answer is
// whole.

#include "metrics/MetricsState.h"
#include "metrics/ProcessMetrics.h"

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct TMetricsLimits {
    int nWorkers = 4;                             // whole requests answered at once
    int nWaiting = 8;                             // whole requests waiting for a worker
    int nArriving = 64;                           // connections whose request is still arriving
    std::chrono::milliseconds msConnection{2000}; // the whole life of one connection
    std::size_t cbRequestMax = 8192;              // request line, headers and any body together
    std::size_t cbFileMax = 16u << 20;            // a served file larger than this is not served
};

// A file to serve: where it is, and its Content-Type.
struct TServedFile {
    std::string sPath;
    std::string sContentType;
};
// The owner's list of files: for a request path, its percent-escapes decoded and its query
// dropped ("/", "/tmp.html"), the file to serve, or nothing (404). Called on the listener's
// threads. Only a regular file is served, never one reached through a symbolic link.
using TFileLookup = std::function<std::optional<TServedFile>(const std::string& sPath)>;

// The Content-Type of a published file by its name's ending: html, jpg, png, svg; nothing
// for any other.
std::optional<std::string> osContentTypeOf(const std::string& sName);

// Who can reach a listener: this machine alone (a loopback address), the machines that
// reach one of its interfaces (an address of that interface), or of any interface.
enum class EReach { kThisMachine, kOneInterface, kEveryInterface };

class TMetricsServer {
public:
    // Listens on sAddress:iPort (iPort 0: a free port) and nowhere else. Nothing, with
    // sError set to the reason in words, when it cannot listen there.
    static std::unique_ptr<TMetricsServer> Start(const std::string& sAddress, int iPort, std::string& sError,
                                                 const TMetricsLimits& limits = {});
    ~TMetricsServer(); // stops listening, cuts the open connections and joins its threads

    TMetricsServer(const TMetricsServer&) = delete;
    TMetricsServer& operator=(const TMetricsServer&) = delete;

    int Port() const;
    // The address actually bound, as a URL writes it: "127.0.0.1", "0.0.0.0", "[::]".
    std::string sBoundAddress() const;
    EReach eReach() const;
    // The line that tells the user where the listener is, naming the bound address and
    // port, the page and the metrics, and saying so plainly when other machines can reach it.
    std::string sListeningLine() const;
    // That line for a given bound address and port; boAlsoIPv4: an IPv6 socket that takes
    // IPv4 connections as well.
    static std::string sListeningLineFor(const std::string& sBoundAddress, int iPort, EReach reach,
                                         bool boAlsoIPv4);
    // Who can reach a socket bound to that address (IPv4 or IPv6, as getsockname gives it).
    static EReach eReachOf(const sockaddr_storage& addr);

    void Publish(const TMetricsState& udr);
    TMetricsState Snapshot() const;
    // The files served besides /metrics; none until it is set. May be changed at any time.
    void SetFileLookup(TFileLookup lookup);
    int iOpenConnections() const; // arriving, waiting for a worker or being served

    class TImpl;

private:
    explicit TMetricsServer(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> m_impl;
};
