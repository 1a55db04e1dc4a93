// Reading the device: one HTTP GET of the watched page per read.

#include "app/Memo.h"
#include "app/TGX512_readings_f1.h"
#include "app/TGX512f1.h"
#include "cycle/HttpFetch.h"
#include "cycle/PageLines.h"
#include "files/AtomicFile.h"
#include "files/DevelMsgs.h"

#include <QEventLoop>
#include <QFile>
#include <QLineEdit>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// The one thread that does the fetches, in turn, for as long as the program runs. A thread
// made for each fetch cost as much CPU as the fetch itself: the allocator's and libcurl's
// per-thread state were set up and torn down every time. It is never ended: at the
// program's exit it waits, holding nothing, for a fetch that does not come.
class TFetchWorker {
public:
    TFetchWorker()
    {
        std::thread([this] { Run(); }).detach();
    }

    void Start(std::function<void()> job)
    {
        const std::lock_guard lk(m_mx);
        m_jobs.push_back(std::move(job));
        m_cv.notify_one();
    }

private:
    [[noreturn]] void Run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lk(m_mx);
                m_cv.wait(lk, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mx;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
};

// The fetch blocks the worker thread, not the windows: this thread's events are served
// meanwhile (repaints, Quit, Help, the close box), and it goes on when the fetch has
// ended. Ticks that come meanwhile find the cycle running and are dropped.
THttpReply udrHttpGetWhileEventsRun(const std::string& sURL, const THttpFetchOptions& udrOptions)
{
    static TFetchWorker* const pWorker = new TFetchWorker;
    THttpReply udr;
    QEventLoop loop;
    std::mutex mx;
    std::condition_variable cv;
    bool boDone = false;
    auto fetch = [&] {
        try {
            udr = udrHttpGet(sURL, udrOptions);
        } catch (const std::exception& e) { // out of memory, say: a failed read, not the end
            udr = THttpReply{};
            udr.sError = e.what();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        // The last touch of this frame: once boDone is seen, it may be gone.
        const std::lock_guard lk(mx);
        boDone = true;
        cv.notify_one();
    };
    // A fetch asked for from within another's event loop waits for that one to end.
    pWorker->Start(fetch);
    loop.exec();
    // The loop may also end because the whole program is quitting: the fetch still needs
    // this frame until it has ended.
    std::unique_lock lk(mx);
    cv.wait(lk, [&] { return boDone; });
    return udr;
}

std::string sReadScratchFile(const QString& sPath)
{
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "Cannot read the file " + sPath.toStdString() +
            " that holds the page fetched from the device: " + f.errorString().toStdString());
    const QByteArray ba = f.readAll();
    return std::string(ba.constData(), std::size_t(ba.size()));
}

} // namespace

void TGX512f1::TryToAccessDevice(std::uint8_t& bErrCodeRet, std::string& sFmtCdRet,
                                 std::string& sDataFrmDevRet)
{
    bErrCodeRet = 0;
    const QString sScratchFile = QString::fromLatin1(kScratchFileGX512WebAsFetched);
    const QString sHost = eLoadFromIPAddr->text().trimmed();
    // A host box with nothing in it names no device: no request is made.
    std::string sPage;
    const bool boOk = !sHost.isEmpty() && DownloadHTTP(sBuildPageURL(sHost.toStdString(),
                                                                     eLoadFromPageName->text().toStdString()),
                                                       sScratchFile, &sPage);
    // A failed read shows the last page that did come back.
    const std::vector<std::string> lsPage = SplitPageLines(boOk ? sPage : sReadScratchFile(sScratchFile));
    meRawFromDevice->setBytesLines(lsPage);

    if (sHost.isEmpty())
        sReadOutcome = "Read failed: the host box is empty";
    const auto oLines = boOk ? oTakeFmtAndDataLines(lsPage, bWhereFmtCodeIsInPageWatched) : std::nullopt;
    if (boOk && !oLines)
        sReadOutcome = "Read failed: the page has " + std::to_string(lsPage.size()) +
                       " lines, too few for a data line after line " +
                       std::to_string(int(bWhereFmtCodeIsInPageWatched) + 1);
    if (!oLines) {
        bErrCodeRet = 1;
        return;
    }
    sFmtCdRet = oLines->sFmtLine;
    sDataFrmDevRet = oLines->sDataLine;
}

bool TGX512f1::DownloadHTTP(const std::string& sURL, const QString& TargetFile, std::string* psPage)
{
    THttpFetchOptions udrOptions;
    udrOptions.msTimeout = msHttpTimeout;
    udrOptions.msDeadline = 2 * msHttpTimeout;
    udrOptions.pboAbandon = &boCloseRequested;
    THttpReply udr = udrHttpGetWhileEventsRun(sURL, udrOptions);
    if (udr.boAddressRefused) {
        std::vector<std::string> lsEntry;
        AppendDevelEntry(lsEntry, {"The address " + sURL + " was refused: " + udr.sError,
                                   "No request was made. Check the host and page boxes."});
        AddDevelLines(lsEntry);
    }
    if (!udr.boOk) {
        sReadOutcome = "Read failed: " + udr.sError;
        return false;
    }
    // The file only shows the last page; the reading never waits on it nor fails with it.
    const QString sError =
        sWriteFileInPlace(TargetFile, QByteArrayView(udr.sBody.data(), qsizetype(udr.sBody.size())));
    if (!sError.isEmpty()) {
        DoLogItemHeaderInMeTmpMemoForDevelMsgs();
        AddDevelLines({"Could not save the page fetched from the device to " + TargetFile.toStdString(),
                       "Reason: " + sError.toStdString(), "The reading goes on from the page in memory."});
    }
    if (psPage)
        *psPage = std::move(udr.sBody);
    return true;
}
