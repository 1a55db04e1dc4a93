#pragma once
// The HTTP listener of the Prometheus export: GET /metrics, and 404 for everything else.
// It serves from threads of its own, from a copy of the state that the window hands
// over at the end of each cycle, so neither side waits for the other longer than the
// copy takes. Its appetite is fixed: a few connections served at once, a few more
// waiting, each one cut off at a deadline and at a request size.

#include "metrics/MetricsState.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

struct TMetricsLimits {
    int nWorkers = 4;                             // connections served at once
    int nWaiting = 8;                             // accepted connections waiting for a worker
    std::chrono::milliseconds msConnection{2000}; // the whole life of one connection
    std::size_t cbRequestMax = 8192;              // request line, headers and any body together
};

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
    void Publish(const TMetricsState& udr);
    TMetricsState Snapshot() const;
    int iOpenConnections() const; // being served or waiting for a worker

    class TImpl;

private:
    explicit TMetricsServer(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> m_impl;
};
