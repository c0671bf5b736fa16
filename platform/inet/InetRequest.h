// TInetRequest: one open address of a TInetSession, read in blocks.
#pragma once

#include "platform/inet/InetSession.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class TInetRequest {
public:
    ~TInetRequest();
    TInetRequest(const TInetRequest&) = delete;
    TInetRequest& operator=(const TInetRequest&) = delete;

    // The response's Content-Length; nullopt when it has none.
    std::optional<std::int64_t> ContentLength() const;
    long StatusCode() const;

    // Up to Size bytes of the body, waiting for them when none are there yet.
    // 0 at the end of the body, and when the transfer failed or the wait was
    // given up: Error() then says which.
    std::size_t Read(std::uint8_t* Buffer, std::size_t Size, const TInetIdle& Idle);

    TInetError Error() const;

private:
    friend class TInetSession;
    TInetRequest(TInetSession& Session, const TInetLimits& Limits);
    bool Start(const std::string& Address);
    // Runs the transfer until Ready() holds or it ends; false when Idle gave up.
    bool RunUntil(const std::function<bool()>& Ready, const TInetIdle& Idle);
    void Poll();
    static std::size_t OnHeader(char* Data, std::size_t Size, std::size_t Count, void* Self);
    static std::size_t OnBody(char* Data, std::size_t Size, std::size_t Count, void* Self);

    TInetSession& FSession;
    const TCurlLibrary& FCurl; // the session's
    TInetLimits FLimits;
    void* FEasy = nullptr;
    bool FAdded = false;

    std::string FPending; // received, not yet read
    std::size_t FPendingStart = 0;
    std::int64_t FReceived = 0;

    bool FLocationSeen = false; // in the current header block
    bool FHeadersDone = false;  // the final response's headers are in
    bool FDone = false;
    int FResult = 0; // CURLcode once done
    bool FTooLarge = false;
    bool FTimedOut = false; // TransferTimeoutSeconds passed; ends the transfer
    std::chrono::steady_clock::time_point FDeadline;
    bool FAbandoned = false;
};
