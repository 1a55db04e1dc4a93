#pragma once
// The HTTP listener of the Prometheus export: GET (or HEAD) /metrics, a short plain page
// at /, and 404 for everything else. It serves from threads of its own, from a copy of
// the state that the window hands over at the end of each cycle, so neither side waits
// for the other longer than the copy takes. Its appetite is fixed: one thread gathers
// the requests of many connections at once, and only a whole request goes to one of a
// few workers, so clients that send slowly hold no worker; each connection is cut off
// at a deadline and at a request size, and when too many are still sending, the one
// that has sent longest is cut first. A Range header is ignored: /metrics is always
// served whole.

#include "metrics/MetricsState.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct TMetricsLimits {
    int nWorkers = 4;                             // whole requests answered at once
    int nWaiting = 8;                             // whole requests waiting for a worker
    int nArriving = 64;                           // connections whose request is still arriving
    std::chrono::milliseconds msConnection{2000}; // the whole life of one connection
    std::size_t cbRequestMax = 8192;              // request line, headers and any body together
};

// When this process started, in seconds since 1970 UTC, as the system records it
// (Linux's /proc); nothing when it cannot be read.
std::optional<double> orThisProcessStartTime();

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
    // Whether that address takes connections on every interface of the machine (0.0.0.0, ::).
    bool boEveryInterface() const;
    // The line that tells the user where the export listens, naming the bound address and
    // port, and saying so plainly when that is every interface.
    std::string sListeningLine() const;
    // That line for a given bound address and port; boAlsoIPv4: an IPv6 socket that takes
    // IPv4 connections as well.
    static std::string sListeningLineFor(const std::string& sBoundAddress, int iPort, bool boEveryInterface,
                                         bool boAlsoIPv4);
    void Publish(const TMetricsState& udr);
    TMetricsState Snapshot() const;
    int iOpenConnections() const; // arriving, waiting for a worker or being served

    class TImpl;

private:
    explicit TMetricsServer(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> m_impl;
};
