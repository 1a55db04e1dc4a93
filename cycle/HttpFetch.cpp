#include "cycle/HttpFetch.h"

#include "files/AsciiText.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace {

struct TCurlEasyDeleter {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
struct TCurlSlistDeleter {
    void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyDeleter>;
using TCurlHeaders = std::unique_ptr<curl_slist, TCurlSlistDeleter>;

void EnsureCurlGlobalInit()
{
    static const CURLcode kInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)kInit;
}

// What the transfer callbacks share with the fetch.
struct TTransfer {
    std::string sBody;
    std::size_t cbMaxBody = 0;
    bool boTooLarge = false;
    std::chrono::steady_clock::duration dIdleLimit{};
    std::chrono::steady_clock::time_point tpLastData = std::chrono::steady_clock::now();
    bool boIdleTimedOut = false;
    std::chrono::steady_clock::time_point tpDeadline{};
    bool boPastDeadline = false;
    const std::atomic<bool>* pboAbandon = nullptr;
    bool boAbandoned = false;
    std::string sContentEncoding; // of the last answer's headers; empty: the bytes are the page
};

std::size_t OnBody(char* p, std::size_t cbSize, std::size_t n, void* pv)
{
    auto& t = *static_cast<TTransfer*>(pv);
    const std::size_t cb = cbSize * n;
    t.tpLastData = std::chrono::steady_clock::now();
    if (t.sBody.size() + cb > t.cbMaxBody) {
        t.boTooLarge = true;
        return 0; // stops the transfer
    }
    t.sBody.append(p, cb);
    return cb;
}

// Notes a Content-Encoding: the device never asks for one, and compressed bytes read as
// lines would give made-up readings.
std::size_t OnHeader(char* p, std::size_t cbSize, std::size_t n, void* pv)
{
    auto& t = *static_cast<TTransfer*>(pv);
    t.tpLastData = std::chrono::steady_clock::now();
    const std::string_view sLine(p, cbSize * n);
    const std::size_t iColon = sLine.find(':');
    if (sLine.starts_with("HTTP/"))
        t.sContentEncoding.clear(); // the status line of another answer (after a 100 Continue, say)
    else if (iColon != std::string_view::npos &&
             boSameAsciiLetters(sTrimmedBlanks(sLine.substr(0, iColon)), "Content-Encoding")) {
        const std::string_view sValue = sTrimmedBlanks(sLine.substr(iColon + 1));
        if (!sValue.empty() && !boSameAsciiLetters(sValue, "identity"))
            t.sContentEncoding = std::string(sValue.substr(0, 40)); // device bytes: a name, not a page
    }
    return cbSize * n;
}

// libcurl calls this at least once a second while it waits. Every pause in the answer
// counts on its own, and the whole exchange must end by the deadline, so that a device
// sending a byte now and then cannot hold the fetch for days.
int OnProgress(void* pv, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<TTransfer*>(pv);
    const auto tpNow = std::chrono::steady_clock::now();
    if (t.pboAbandon && t.pboAbandon->load())
        t.boAbandoned = true;
    else if (tpNow > t.tpDeadline)
        t.boPastDeadline = true;
    else if (tpNow - t.tpLastData > t.dIdleLimit)
        t.boIdleTimedOut = true;
    else
        return 0;
    return 1; // aborts the transfer
}

// An interim answer (100 Continue, 101 Switching Protocols, ...) is no page: the device
// never sent its final one.
std::string sInterimStatusError(long liStatus)
{
    return "HTTP status " + std::to_string(liStatus) + ", an interim answer, and no final one followed";
}

// libcurl takes header lines of up to 100 KB (CURL_MAX_HTTP_HEADER); a longer one ends the
// transfer, reported as "out of memory" before libcurl 8.6 gave it a code of its own.
constexpr std::size_t kcbCurlMaxHeader = 100 * 1024;

bool boHeaderTooLarge(CURLcode rc, long liRequestBytes, const std::string& sBody)
{
#if LIBCURL_VERSION_NUM >= 0x080600
    if (rc == CURLE_TOO_LARGE)
        return true;
#endif
    return rc == CURLE_OUT_OF_MEMORY && liRequestBytes > 0 && sBody.empty();
}

// The one handle of this thread, set up once with everything that is the same for every
// fetch; a fetch then sets only its address, its limits and its transfer's state. It lives
// as long as its thread: the fetch thread's, as long as the program.
struct TKeptHandle {
    TCurlEasy curl;
    TCurlHeaders headers;
    std::string sSetupError; // why it cannot be used; empty: ready
    char acCurlError[CURL_ERROR_SIZE] = {};
};

std::string sSetUpHandle(TKeptHandle& k)
{
    k.curl.reset(curl_easy_init());
    if (!k.curl)
        return "cannot create an HTTP client";
    // curl puts Host first by itself; the rest go out in this order. "Accept:" with no
    // value drops curl's own Accept header.
    const std::string sUserAgent = std::string("User-Agent: ") + ksDeviceUserAgent;
    curl_slist* pList = nullptr;
    for (const char* s : {"Keep-Alive: 300", "Connection: keep-alive", sUserAgent.c_str(), "Accept:"}) {
        curl_slist* pNext = curl_slist_append(pList, s);
        if (!pNext) {
            curl_slist_free_all(pList);
            k.curl.reset();
            return "out of memory for the request headers";
        }
        pList = pNext;
    }
    k.headers.reset(pList);

    CURL* h = k.curl.get();
    curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "http"); // no guessing "ftp." hosts as ftp
    if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http") != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http") != CURLE_OK)
        return "this libcurl cannot be limited to http";
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, ""); // straight to the device, whatever the environment says
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, k.headers.get());
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    // The stall watch: every pause, the deadline and the program's close.
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, k.acCurlError);
    return {};
}

TKeptHandle& ThisThreadsHandle()
{
    thread_local TKeptHandle k;
    if (!k.curl) // never yet, or its creation failed: the next fetch tries again
        k.sSetupError = sSetUpHandle(k);
    return k;
}

} // namespace

THttpReply udrHttpGet(const std::string& sURL, const THttpFetchOptions& udrOptions)
{
    EnsureCurlGlobalInit();
    THttpReply udr;
    TKeptHandle* const pk = &ThisThreadsHandle();
    if (!pk->sSetupError.empty()) {
        udr.sError = pk->sSetupError;
        return udr;
    }
    char* const acCurlError = pk->acCurlError; // libcurl's own words of this fetch
    acCurlError[0] = '\0';

    TTransfer t;
    t.cbMaxBody = udrOptions.cbMaxBody;
    t.dIdleLimit = udrOptions.msTimeout;
    t.pboAbandon = udrOptions.pboAbandon;
    const long liTimeoutMs = long(udrOptions.msTimeout.count());

    CURL* h = pk->curl.get();
    curl_easy_setopt(h, CURLOPT_URL, sURL.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, liTimeoutMs);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(udrOptions.cbMaxBody));
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

    if (udrOptions.pboAbandon && udrOptions.pboAbandon->load()) {
        udr.sError = ksFetchAbandoned;
        return udr;
    }
    t.tpLastData = std::chrono::steady_clock::now();
    t.tpDeadline = t.tpLastData + udrOptions.msDeadline;
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &udr.liStatus);
    long liRequestBytes = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &liRequestBytes);

    // libcurl also says "unsupported protocol" of an answer without a status line (HTTP/0.9),
    // after the request went out. After an interim status (1xx) it waits for the final
    // one, and takes what follows instead of it as such an answer.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && liRequestBytes > 0 && udr.liStatus >= 100 && udr.liStatus < 200)
        udr.sError = sInterimStatusError(udr.liStatus);
    else if (rc == CURLE_UNSUPPORTED_PROTOCOL && liRequestBytes > 0)
        udr.sError = "the device's answer has no HTTP status line";
    else if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) {
        udr.boAddressRefused = true;
        udr.sError = acCurlError[0] != '\0' ? acCurlError : curl_easy_strerror(rc);
    } else if (t.boAbandoned)
        udr.sError = ksFetchAbandoned;
    else if (t.boPastDeadline)
        udr.sError = "the device did not finish its answer within " +
                     std::to_string(udrOptions.msDeadline.count()) + " ms";
    else if (t.boTooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        udr.sError = "the page is larger than " + std::to_string(udrOptions.cbMaxBody) + " bytes";
    else if (t.boIdleTimedOut)
        udr.sError = "no data from the device for " + std::to_string(liTimeoutMs) + " ms";
    else if (boHeaderTooLarge(rc, liRequestBytes, t.sBody))
        udr.sError = "the device's answer has a header larger than the HTTP client takes (" +
                     std::to_string(kcbCurlMaxHeader / 1024) + " KB)";
    else if (rc != CURLE_OK) // a page cut short is no page, whatever the status said
        udr.sError = curl_easy_strerror(rc);
    else if (udr.liStatus >= 100 && udr.liStatus < 200)
        udr.sError = sInterimStatusError(udr.liStatus);
    else if (udr.liStatus < 200 || udr.liStatus > 299)
        udr.sError = "HTTP status " + std::to_string(udr.liStatus);
    else if (!t.sContentEncoding.empty())
        udr.sError = "the device sent its page encoded (Content-Encoding: " + t.sContentEncoding +
                     "), which the program does not read";
    else {
        udr.boOk = true;
        udr.sBody = std::move(t.sBody);
    }
    return udr;
}
