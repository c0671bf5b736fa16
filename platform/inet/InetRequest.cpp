/*
 * Runs one HTTP or HTTPS download on the session's libcurl multi handle, driven by the caller's
 * own thread rather than a worker. Start checks the address and queues the transfer; after that it
 * moves only while RunUntil or Read calls Poll, which lets libcurl invoke OnHeader and OnBody.
 * OnBody queues bytes in FPending and Read takes them out. Failures end up in flags and FResult,
 * which Error turns into one reason.
 */
#include "platform/inet/InetRequest.h"

#include "platform/inet/CurlLibrary.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

constexpr int PollMs = 20;

CURL* Easy(void* Handle) {
    return static_cast<CURL*>(Handle);
}

} // namespace

// The session's library pointer is dereferenced here, so it must already be loaded. The destructor
// still uses the session's multi handle, so the session has to outlive the request.
TInetRequest::TInetRequest(TInetSession& Session, const TInetLimits& Limits)
    : FSession(Session), FCurl(*Session.FCurl), FLimits(Limits) {}

TInetRequest::~TInetRequest() {
    // The easy handle must leave the multi handle before it is cleaned up. FAdded is false if
    // Start failed early or Poll already removed it.
    if (FAdded) FCurl.multi_remove_handle(static_cast<CURLM*>(FSession.FMulti), Easy(FEasy));
    if (FEasy) FCurl.easy_cleanup(Easy(FEasy));
}

bool TInetRequest::Start(const std::string& Address) {
    // Only absolute http and https addresses.
    CURLU* url = FCurl.url();
    char* scheme = nullptr;
    const bool accepted = url &&
                          FCurl.url_set(url, CURLUPART_URL, Address.c_str(), 0) == CURLUE_OK &&
                          FCurl.url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                          (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
    // Both calls accept null, so a failed parse needs no separate path.
    FCurl.free(scheme);
    FCurl.url_cleanup(url);
    if (!accepted) return false;

    FEasy = FCurl.easy_init();
    if (!FEasy) return false;
    CURL* e = Easy(FEasy);
    FCurl.easy_setopt(e, CURLOPT_URL, Address.c_str());
    FCurl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    FCurl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    FCurl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    FCurl.easy_setopt(e, CURLOPT_MAXREDIRS, FLimits.MaxRedirects);
    FCurl.easy_setopt(e, CURLOPT_USERAGENT, FSession.FUserAgent.c_str());
    FCurl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, FLimits.ConnectTimeoutMs);
    FCurl.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes 0 as no stall check at all, hence the minimum of one second.
    FCurl.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, FLimits.StallTimeoutSeconds));
    FCurl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FLimits.MaxBytes));
    FCurl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Without this, a proxy's 200 reply to CONNECT would reach OnHeader and set FHeadersDone
    // before the server had answered.
    FCurl.easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    FCurl.easy_setopt(e, CURLOPT_HEADERFUNCTION, &TInetRequest::OnHeader);
    FCurl.easy_setopt(e, CURLOPT_HEADERDATA, this);
    FCurl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &TInetRequest::OnBody);
    FCurl.easy_setopt(e, CURLOPT_WRITEDATA, this);
    if (FCurl.multi_add_handle(static_cast<CURLM*>(FSession.FMulti), e) != CURLM_OK) return false;
    FAdded = true;
    FDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(FLimits.TransferTimeoutSeconds);
    return true;
}

std::size_t TInetRequest::OnHeader(char* Data, std::size_t Size, std::size_t Count, void* Self) {
    auto* r = static_cast<TInetRequest*>(Self);
    const std::size_t n = Size * Count;
    std::string_view line(Data, n);
    if (line.starts_with("HTTP/")) {
        // Each response in a redirect chain starts with a status line, so a Location from the
        // previous one must not count for this one.
        r->FLocationSeen = false;
    } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        r->FLocationSeen = true;
    } else if (line == "\r\n" || line == "\n") {
        // The end of a header block: final unless it is an interim response
        // or a redirect that libcurl is about to follow.
        long code = 0;
        r->FCurl.easy_getinfo(Easy(r->FEasy), CURLINFO_RESPONSE_CODE, &code);
        // A 304 without Location is therefore final, while a 302 with one waits for the next
        // response.
        const bool redirect = code >= 300 && code < 400 && r->FLocationSeen;
        if (code >= 200 && !redirect) r->FHeadersDone = true;
    }
    return n;
}

std::size_t TInetRequest::OnBody(char* Data, std::size_t Size, std::size_t Count, void* Self) {
    auto* r = static_cast<TInetRequest*>(Self);
    const std::size_t n = Size * Count;
    // Compares with the room left: with MaxBytes 100 and 90 received, a block of 10 is taken and
    // one of 11 refused whole.
    if (static_cast<std::int64_t>(n) > r->FLimits.MaxBytes - r->FReceived) {
        r->FTooLarge = true;
        return 0; // ends the transfer with a write error
    }
    r->FHeadersDone = true;
    // Storage is reused only once Read has consumed everything; otherwise new bytes go behind the
    // unread ones.
    if (r->FPendingStart == r->FPending.size()) {
        r->FPending.clear();
        r->FPendingStart = 0;
    }
    r->FPending.append(Data, n);
    r->FReceived += static_cast<std::int64_t>(n);
    return n;
}

void TInetRequest::Poll() {
    auto* multi = static_cast<CURLM*>(FSession.FMulti);
    // The whole time-out is kept here rather than by libcurl, whose own ends
    // with the same result as a stall and could not be told apart from it.
    if (!FDone && std::chrono::steady_clock::now() >= FDeadline) {
        FCurl.multi_remove_handle(multi, Easy(FEasy));
        // Keeps the destructor from removing the handle a second time. Bytes already in FPending
        // stay readable.
        FAdded = false;
        FTimedOut = true;
        FDone = true;
        return;
    }
    int running = 0;
    FCurl.multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = FCurl.multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == Easy(FEasy)) {
            FDone = true;
            FResult = message->data.result;
        }
    }
}

// Returns true when Ready holds or the transfer has ended, even in failure, so callers must check
// which. False means only that Idle asked to stop, and that is permanent.
bool TInetRequest::RunUntil(const std::function<bool()>& Ready, const TInetIdle& Idle) {
    Poll();
    while (!Ready() && !FDone) {
        FCurl.multi_poll(static_cast<CURLM*>(FSession.FMulti), nullptr, 0, PollMs, nullptr);
        if (Idle && !Idle()) {
            FAbandoned = true;
            return false;
        }
        Poll();
    }
    return true;
}

std::optional<std::int64_t> TInetRequest::ContentLength() const {
    curl_off_t length = -1;
    if (FCurl.easy_getinfo(Easy(FEasy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0)
        return std::nullopt;
    // A length of 0 is a known, empty body; libcurl reports -1 for an unknown one.
    return static_cast<std::int64_t>(length);
}

long TInetRequest::StatusCode() const {
    long code = 0;
    FCurl.easy_getinfo(Easy(FEasy), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::size_t TInetRequest::Read(std::uint8_t* Buffer, std::size_t Size, const TInetIdle& Idle) {
    if (FAbandoned || Size == 0) return 0;
    // Waits only when nothing is queued, so a read may return fewer bytes than Size. A result of 0
    // for a nonzero Size means the end, a failure or abandonment; Error tells them apart.
    if (FPendingStart == FPending.size() &&
        !RunUntil([this] { return FPendingStart < FPending.size(); }, Idle))
        return 0;
    const std::size_t n = std::min(Size, FPending.size() - FPendingStart);
    std::memcpy(Buffer, FPending.data() + FPendingStart, n);
    FPendingStart += n;
    return n;
}

TInetError TInetRequest::Error() const {
    if (FAbandoned) return TInetError::Abandoned;
    // Tested ahead of FResult because a block refused by OnBody leaves a plain write error there,
    // which would read as Failed.
    if (FTooLarge || FResult == CURLE_FILESIZE_EXCEEDED) return TInetError::TooLarge;
    if (FTimedOut) return TInetError::TimedOut;
    if (!FDone || FResult == CURLE_OK) return TInetError::None;
    if (FResult == CURLE_OPERATION_TIMEDOUT) return TInetError::Stalled;
    return TInetError::Failed;
}
