#pragma once
// SIGTERM, SIGINT and SIGHUP close the main window through its normal close path.
// The handler only writes to a pipe; the close runs in the event loop.

#include <QObject>

class TGX512f1;
class QSocketNotifier;

class TSignalCloser : public QObject {
    Q_OBJECT
public:
    explicit TSignalCloser(TGX512f1* mainWindow);
    ~TSignalCloser() override;

private:
    void OnSignal();
    TGX512f1* m_main;
    QSocketNotifier* m_notifier = nullptr;
};
