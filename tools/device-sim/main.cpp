// gx512-device-sim: a loopback stand-in for the device, serving its page at "/index.htm"
// and "/". Prints "gx512-device-sim listening on 127.0.0.1:<port>" once it accepts
// connections, and ends cleanly on SIGTERM or SIGINT.

#include "SimOptions.h"
#include "SimPage.h"
#include "Version.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

constexpr const char* ksBindAddress = "127.0.0.1"; // never reachable from other machines

} // namespace

int main(int argc, char** argv)
{
    std::string sError;
    const auto oOptions = oParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), sError);
    if (!oOptions) {
        std::cerr << "gx512-device-sim: " << sError << "\n" << ksSimUsage;
        return 2;
    }
    const TSimOptions udrOptions = *oOptions;
    if (udrOptions.boHelp) {
        std::cout << ksSimUsage;
        return 0;
    }
    if (udrOptions.boVersion) {
        std::cout << "gx512-device-sim " << ksVersion << "\n";
        return 0;
    }

    // The signals are taken by one thread with sigwait, so the server is stopped from
    // ordinary code rather than from a signal handler.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    const auto tpStart = std::chrono::steady_clock::now();
    httplib::Server svr;
    auto serve = [&](const httplib::Request&, httplib::Response& res) {
        if (udrOptions.iDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(udrOptions.iDelayMs));
        const double rSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
        res.status = udrOptions.iStatus;
        res.set_content(sSimPage(rSeconds, udrOptions.eDataLine, udrOptions.iLinesOnly, udrOptions.iChannel0),
                        "text/html");
    };
    svr.Get("/", serve);
    svr.Get("/index.htm", serve);

    int iPort = udrOptions.iPort;
    if (iPort == 0)
        iPort = svr.bind_to_any_port(ksBindAddress);
    else if (!svr.bind_to_port(ksBindAddress, iPort))
        iPort = -1;
    if (iPort < 0) {
        std::cerr << "gx512-device-sim: cannot listen on " << ksBindAddress << ":" << udrOptions.iPort
                  << "\n";
        return 1;
    }

    std::atomic<bool> boSignalled{false};
    std::thread signalWaiter([&svr, &boSignalled, sigs] {
        int iSignal = 0;
        sigwait(&sigs, &iSignal);
        boSignalled = true;
        svr.stop();
    });

    std::cout << "gx512-device-sim listening on " << ksBindAddress << ":" << iPort << std::endl;
    const bool boOk = svr.listen_after_bind();

    // listen_after_bind also ends when the socket fails; the waiter is then woken here.
    if (!boSignalled)
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return boOk || boSignalled ? 0 : 1;
}
