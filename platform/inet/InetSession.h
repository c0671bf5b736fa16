// TInetSession: our internet functions over libcurl, in the shape the update
// window reads files with: open a session, open an address, ask for the
// Content-Length, read blocks, close. Only http and https are spoken, redirects
// are followed a bounded number of times, a connection that does not come up,
// a transfer that stalls and one that is not over within its whole time ends,
// and a transfer that brings more than its size bound fails instead of filling
// memory.
//
// Everything runs on the calling thread through libcurl's multi interface:
// while a call waits for the network it calls the caller's idle function about
// every 20 ms, so a user interface can handle its events meanwhile and give up
// the wait.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TInetLimits {
    std::int64_t MaxBytes = 1 << 20; // of the response body
    long ConnectTimeoutMs = 15000;   // to set up the connection
    long StallTimeoutSeconds = 30;   // without a byte received
    // From the request to the end of the body, so that a server sending a
    // byte now and then cannot hold the transfer open for good.
    long TransferTimeoutSeconds = 300;
    long MaxRedirects = 5;
};

enum class TInetError {
    None,
    BadAddress, // not an http or https address, or not an address at all
    NoAccess,   // no response: name, connection, TLS or protocol failure
    TooLarge,   // more than TInetLimits::MaxBytes, announced or received
    Stalled,    // nothing received for StallTimeoutSeconds
    TimedOut,   // not over within TransferTimeoutSeconds
    Failed,     // the transfer broke off
    Abandoned,  // the idle function gave up the wait
};

// Returns false to give up the wait in progress.
using TInetIdle = std::function<bool()>;

class TInetRequest;
struct TCurlLibrary;

class TInetSession {
public:
    explicit TInetSession(std::string UserAgent);
    ~TInetSession();
    TInetSession(const TInetSession&) = delete;
    TInetSession& operator=(const TInetSession&) = delete;

    // Sends a GET for Address and waits for the response's headers. nullptr
    // when there is no response, Error saying why. The HTTP status is not
    // examined: an error page is a response like any other. The request must
    // be closed (destroyed) before the session.
    std::unique_ptr<TInetRequest> OpenUrl(const std::string& Address, const TInetLimits& Limits,
                                          const TInetIdle& Idle, TInetError& Error);

private:
    friend class TInetRequest;
    const TCurlLibrary* FCurl; // nullptr: libcurl could not be loaded
    void* FMulti;
    std::string FUserAgent;
};
