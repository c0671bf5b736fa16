#include "platform/inet/InetSession.h"

#include "platform/inet/InetRequest.h"

#include "platform/inet/CurlLibrary.h"

TInetSession::TInetSession(std::string UserAgent)
    : FCurl(TCurlLibrary::Get()), FMulti(FCurl ? FCurl->multi_init() : nullptr),
      FUserAgent(std::move(UserAgent)) {}

TInetSession::~TInetSession() {
    if (FMulti) FCurl->multi_cleanup(static_cast<CURLM*>(FMulti));
}

std::unique_ptr<TInetRequest> TInetSession::OpenUrl(const std::string& Address,
                                                    const TInetLimits& Limits,
                                                    const TInetIdle& Idle, TInetError& Error) {
    Error = TInetError::NoAccess;
    if (!FMulti) return nullptr;
    std::unique_ptr<TInetRequest> request(new TInetRequest(*this, Limits));
    if (!request->Start(Address)) {
        Error = TInetError::BadAddress;
        return nullptr;
    }
    const bool waited =
        request->RunUntil([&r = *request] { return r.FHeadersDone || r.FDone; }, Idle);
    if (!waited) {
        Error = TInetError::Abandoned;
        return nullptr;
    }
    // Announced too large: not opened. A body without a length that passes
    // the bound while the headers arrive is still opened; its reads then
    // report the overflow, as they would a moment later.
    const auto length = request->ContentLength();
    if ((request->FTooLarge && !request->FHeadersDone) ||
        request->FResult == CURLE_FILESIZE_EXCEEDED || (length && *length > Limits.MaxBytes)) {
        Error = TInetError::TooLarge;
        return nullptr;
    }
    if (!request->FHeadersDone) {
        if (request->FTimedOut) {
            Error = TInetError::TimedOut;
            return nullptr;
        }
        const auto result = static_cast<CURLcode>(request->FResult);
        Error = result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT
                    ? TInetError::BadAddress
                    : TInetError::NoAccess;
        return nullptr;
    }
    Error = TInetError::None;
    return request;
}
