#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its normal close path. The handler
// sets the harvest's close flag, which stops a fetch in progress and the next tick at
// once, and writes to a pipe; the close itself runs in the event loop.

#include <QObject>

#include <atomic>
#include <functional>

class QSocketNotifier;

class TSignalCloser : public QObject {
    Q_OBJECT
public:
    TSignalCloser(std::atomic<bool>& boCloseRequested, std::function<void()> close);
    ~TSignalCloser() override;

private:
    void OnSignal();
    std::function<void()> m_close;
    QSocketNotifier* m_notifier = nullptr;
};
