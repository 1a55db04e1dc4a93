// Reading the device: one HTTP GET of the watched page per read, on a thread of its own
// (or, with no window to keep answering, on the harvest's own). The cycle does not wait in
// a loop of its own for it: it returns at the fetch, and goes on when the fetch's end
// reaches this object's thread through the event queue.

#include "core/THarvest.h"

#include "cycle/PageLines.h"
#include "files/AtomicFile.h"
#include "files/BoundedRead.h"
#include "files/DevelMsgs.h"
#include "files/SafeOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

// The fetch in progress, shared by the harvest and the fetch thread. The thread hands the
// reply over under the lock, so the harvest, which waits under the same lock before it
// goes, is there to take it.
struct TFetchSlot {
    std::mutex mx;
    std::condition_variable cv;
    bool boDone = false;
    THttpReply udrReply; // left here by the fetch thread, taken by the harvest, both under mx
    std::function<void(THttpReply)> onReply; // set, taken and destroyed on the harvest's thread
};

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
        {
            const std::lock_guard lk(m_mx);
            m_jobs.push_back(std::move(job));
        }
        // After the lock is let go: woken under it, the thread would find it held and sleep
        // again at once.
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

TFetchWorker& FetchWorker()
{
    static TFetchWorker* const pWorker = new TFetchWorker;
    return *pWorker;
}

std::string sReadScratchFile(const QString& sPath)
{
    // No more than a fetch takes, and never from a FIFO or a device put in its place.
    std::string s, sWhy;
    if (!boReadWholeRegularFile(QFile::encodeName(sPath).toStdString(), kcbMaxPageBody, s, sWhy))
        throw std::runtime_error("Cannot read the file " + sPath.toStdString() +
                                 " that holds the page fetched from the device: " + sWhy);
    return s;
}

// The page's address and the form shown of it, made again only when the boxes change.
struct TPageAddresses {
    QString sHost, sPage;
    std::string sURL, sShownURL;
};

const TPageAddresses& PageAddresses(const QString& sHost, const QString& sPage)
{
    thread_local TPageAddresses udr;
    if (udr.sURL.empty() || udr.sHost != sHost || udr.sPage != sPage) {
        const std::string sHostBytes = sHost.toStdString(), sPageBytes = sPage.toStdString();
        udr.sURL = sBuildPageURL(sHostBytes, sPageBytes);
        udr.sShownURL = sPageAddressForShow(sHostBytes, sPageBytes);
        udr.sHost = sHost;
        udr.sPage = sPage;
    }
    return udr;
}

} // namespace

void THarvest::TryToAccessDevice(std::function<void(std::uint8_t)> done)
{
    const QString sScratchFile = QString::fromLatin1(kScratchFileGX512WebAsFetched);
    const QString sHost = m_settings.file.sIPAddr.trimmed();
    auto onPage = [this, sScratchFile, sHost, done = std::move(done)](bool boOk, std::string sPage) {
        // A failed read shows the last page that did come back.
        std::string sShown;
        try {
            sShown = boOk ? std::move(sPage) : sReadScratchFile(sScratchFile);
        } catch (const std::exception& e) {
            ShowEscapedError(e.what());
            done(kbFetchStepFailed);
            return;
        }
        // The format line is at most line 255: the lines shown are enough to take it. With
        // no window to show the page, only those two lines are taken from it.
        const std::uint8_t bFmtLine = std::uint8_t(m_settings.file.iWhereFmtCodeLineIs - 1);
        std::optional<TFmtAndDataLines> oLines;
        std::size_t nLines = 0;
        if (isSignalConnected(QMetaMethod::fromSignal(&THarvest::RawPage))) {
            const TPageHead head = udrSplitPageHead(sShown, kiRawPageLinesShown);
            emit RawPage(head.lsLines, int(head.nMore));
            nLines = head.lsLines.size() + head.nMore;
            if (boOk)
                oLines = oTakeFmtAndDataLines(head.lsLines, bFmtLine);
        } else if (boOk) {
            TPageFmtAndData udr = udrTakeFmtAndDataLines(sShown, bFmtLine);
            oLines = std::move(udr.oLines);
            nLines = udr.nLines;
        }

        if (sHost.isEmpty())
            m_sReadOutcome = "Read failed: the host box is empty";
        if (boOk && !oLines)
            m_sReadOutcome = "Read failed: the page has " + std::to_string(nLines) +
                             " lines, too few for a data line after line " +
                             std::to_string(int(bFmtLine) + 1);
        if (!oLines) {
            done(1);
            return;
        }
        m_sDataFmtCodeN = std::move(oLines->sFmtLine);
        m_sDataFrmDeviceN = std::move(oLines->sDataLine);
        done(0);
    };
    // A host box with nothing in it names no device: no request is made.
    // It ends like any fetch, through the event queue, so the cycle takes one path.
    if (sHost.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [onPage = std::move(onPage)]() mutable { onPage(false, {}); }, Qt::QueuedConnection);
        return;
    }
    const TPageAddresses& udrAddresses = PageAddresses(sHost, m_settings.file.sPage);
    DownloadHTTP(udrAddresses.sURL, udrAddresses.sShownURL, sScratchFile, std::move(onPage));
}

void THarvest::DownloadHTTP(const std::string& sURL, const std::string& sShownURL, const QString& TargetFile,
                            std::function<void(bool, std::string)> done)
{
    THttpFetchOptions udrOptions;
    udrOptions.msTimeout = m_msHttpTimeout;
    udrOptions.msDeadline = 2 * m_msHttpTimeout;
    udrOptions.pboAbandon = &m_boCloseRequested;

    auto onReply = [this, sShownURL, TargetFile, done = std::move(done)](THttpReply udr) {
        if (udr.boAddressRefused) {
            std::vector<std::string> lsEntry;
            AppendDevelEntry(lsEntry, {"The address " + sShownURL + " was refused: " + udr.sError,
                                       "No request was made. Check the host and page boxes."});
            AddDevelLines(lsEntry);
        }
        if (!udr.boOk) {
            m_sReadOutcome = "Read failed: " + udr.sError;
            done(false, {});
            return;
        }
        // The file only shows the last page; the reading never waits on it nor fails with it.
        const QString sError =
            sWriteFileInPlace(TargetFile, QByteArrayView(udr.sBody.data(), qsizetype(udr.sBody.size())));
        const bool boRefusedLink = sError == QString::fromLatin1(ksOthersLinkRefused);
        if (!sError.isEmpty() && (!boRefusedLink || boFirstRefusalOf(TargetFile.toStdString()))) {
            DoLogItemHeaderInMeTmpMemoForDevelMsgs();
            AddDevelLines({"Could not save the page fetched from the device to " + TargetFile.toStdString(),
                           "Reason: " + sError.toStdString(),
                           "The reading goes on from the page in memory."});
            // A link planted by another user is said where the user looks too, once.
            if (boRefusedLink)
                Say(QStringLiteral("The page fetched from the device was not saved to %1: %2. The "
                                   "reading goes on from the page in memory.")
                        .arg(QDir::toNativeSeparators(QFileInfo(TargetFile).absoluteFilePath()), sError));
        }
        done(true, std::move(udr.sBody));
    };

    auto slot = std::make_shared<TFetchSlot>();
    slot->onReply = std::move(onReply);
    m_fetch = slot;
    auto fetch = [this, slot, sURL, udrOptions]() mutable {
        THttpReply udr;
        try {
            udr = udrHttpGet(sURL, udrOptions);
        } catch (const std::exception& e) { // out of memory, say: a failed read, not the end
            udr = THttpReply{};
            udr.sError = e.what();
        }
        {
            // Under the lock the harvest is still there: it waits for boDone, which it can see only
            // once the lock is let go, before it goes. The post is the last step under the lock, so
            // that the harvest, woken by it, seldom finds the lock still held and sleeps again.
            const std::lock_guard lk(slot->mx);
            slot->udrReply = std::move(udr);
            slot->boDone = true;
            // The call carries nothing: not the reply, not the callback, not even a function of
            // this thread's making, which the harvest's thread would read after Qt's own hand-over
            // (out of sight of ThreadSanitizer). The reply is handed over under the slot's lock.
            QMetaObject::invokeMethod(this, "TakeFetchReply", Qt::QueuedConnection);
        }
        slot->cv.notify_all(); // the slot is this job's to keep till its end
    };
    if (m_boFetchOnThisThread)
        fetch(); // its end is queued all the same: the cycle goes on as it returns
    else
        FetchWorker().Start(std::move(fetch));
}

void THarvest::TakeFetchReply()
{
    const std::shared_ptr<TFetchSlot> pSlot = m_fetch; // it holds the slot till now
    if (!pSlot)
        return;
    THttpReply udrTaken;
    std::function<void(THttpReply)> onTaken;
    {
        const std::lock_guard lkTake(pSlot->mx);
        if (!pSlot->boDone || !pSlot->onReply)
            return; // not this fetch's call
        udrTaken = std::move(pSlot->udrReply);
        onTaken = std::move(pSlot->onReply);
    }
    m_fetch.reset();
    onTaken(std::move(udrTaken));
}

void THarvest::WaitForFetch()
{
    if (!m_fetch)
        return;
    std::unique_lock lk(m_fetch->mx);
    m_fetch->cv.wait(lk, [this] { return m_fetch->boDone; });
}
