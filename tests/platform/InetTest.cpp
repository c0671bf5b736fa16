// The internet layer against a real HTTP server on 127.0.0.1: blocks,
// Content-Length, redirects, refused addresses, size bound, stalls, the whole
// time-out, and the idle function that lets a window handle events while it waits.
#include "platform/inet/InetRequest.h"
#include "platform/inet/InetSession.h"
#include "tests/support/TestHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

namespace fs = std::filesystem;

// Fetches addresses from a local test server through the session and request classes and checks
// what arrives. The fixture gives each test its own directory and server; Fetch opens an address,
// reads it to the end and returns the outcome as one record, which the tests compare with the
// expected body, block sizes, status and error. The last test drives session and request itself,
// because it needs an idle function for the reads but not for the opening.
struct Fetched {
    bool Opened = false;
    TInetError Error = TInetError::None;
    std::optional<std::int64_t> Length;
    std::string Body;
    std::vector<std::size_t> Blocks;
    long Status = 0;
};

class InetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // directory.
        Root = fs::temp_directory_path() /
               ("vq-inet-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Root);
        std::string data;
        // 1026 is twice the block size of 513. The second block starts at 't' (513 % 26 = 19), not
        // at 'a', so a repeated or swapped block changes the body.
        for (int i = 0; i < 1026; ++i) data += char('a' + i % 26);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the server starts.
        std::ofstream(Root / "file.bin", std::ios::binary) << data;
        FileData = data;
        Server = std::make_unique<TTestHttpServer>(Root.string());
    }
    void TearDown() override {
        // The server goes first, so that it is no longer running when its directory is removed.
        Server.reset();
        fs::remove_all(Root);
    }

    Fetched Fetch(const std::string& Address, TInetLimits Limits = {}, TInetIdle Idle = {}) {
        Fetched f;
        TInetSession session("Mozilla/4.0 (compatible)");
        auto request = session.OpenUrl(Address, Limits, Idle, f.Error);
        f.Opened = request != nullptr;
        // Here Error holds the reason from OpenUrl, while Length, Body, Blocks and Status keep
        // their initial values.
        if (!request) return f;
        f.Length = request->ContentLength();
        f.Status = request->StatusCode();
        std::uint8_t block[513];
        for (;;) {
            const std::size_t n = request->Read(block, sizeof block, Idle);
            // Recorded before the check for the end, so Blocks closes with the 0 of the last read.
            f.Blocks.push_back(n);
            f.Body.append(reinterpret_cast<char*>(block), n);
            if (n == 0) break;
        }
        // Read returns 0 after a failure as well as at the regular end; only Error tells the two
        // apart, so it is taken after the loop.
        f.Error = request->Error();
        return f;
    }

    fs::path Root;
    std::string FileData;
    std::unique_ptr<TTestHttpServer> Server;
};

TEST_F(InetTest, ReadsInBlocksOf513WithContentLength) {
    const Fetched f = Fetch(Server->Url("file.bin"));
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Length, 1026);
    EXPECT_EQ(f.Blocks, (std::vector<std::size_t>{513, 513, 0}));
    EXPECT_EQ(f.Body, FileData);
    EXPECT_EQ(f.Error, TInetError::None);
}

TEST_F(InetTest, ResponseWithoutContentLength) {
    const Fetched f = Fetch(Server->Url("nolength/file.bin"));
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Length, std::nullopt);
    EXPECT_EQ(f.Body, FileData);
    EXPECT_EQ(f.Error, TInetError::None);
}

TEST_F(InetTest, SendsTheUserAgent) {
    EXPECT_EQ(Fetch(Server->Url("agent")).Body, "Mozilla/4.0 (compatible)");
}

TEST_F(InetTest, StatusIsNotExamined) {
    // An error status still counts as opened, and its page is delivered as the body; a caller has
    // to look at Status itself.
    const Fetched f = Fetch(Server->Url("missing.xml"));
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Status, 404);
    EXPECT_EQ(f.Body, "<html>Not found</html>");
}

TEST_F(InetTest, RedirectsAreFollowedUpToTheLimit) {
    TInetLimits limits;
    // Three redirects are within the limit and the fourth is refused, so the request never opens.
    // The endless loop further down runs under the default limits.
    limits.MaxRedirects = 3;
    EXPECT_EQ(Fetch(Server->Url("redirect/3/file.bin"), limits).Body, FileData);
    const Fetched tooMany = Fetch(Server->Url("redirect/4/file.bin"), limits);
    EXPECT_FALSE(tooMany.Opened);
    EXPECT_EQ(tooMany.Error, TInetError::NoAccess);
    EXPECT_FALSE(Fetch(Server->Url("loop")).Opened);
}

TEST_F(InetTest, OnlyHttpAndHttpsAddresses) {
    struct Case {
        std::string Address;
        TInetError Error;
    };
    const Case cases[] = {
        {"file:///etc/passwd", TInetError::BadAddress},
        {"ftp://127.0.0.1/file.bin", TInetError::BadAddress},
        {"not an address", TInetError::BadAddress},
        {"", TInetError::BadAddress},
        {"/file.bin", TInetError::BadAddress},
        // A redirect may not lead to another scheme either.
        {Server->Url("goto?file:///etc/passwd"), TInetError::BadAddress},
    };
    for (const Case& c : cases) {
        const Fetched f = Fetch(c.Address);
        EXPECT_FALSE(f.Opened) << c.Address;
        EXPECT_EQ(f.Error, c.Error) << c.Address;
    }
}

TEST_F(InetTest, RefusedConnectionIsNotOpened) {
    // A port that was just free: nothing listens there.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which makes bind choose a free one; getsockname then reads back which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    const Fetched f =
        Fetch("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/Update.xml");
    EXPECT_FALSE(f.Opened);
    EXPECT_EQ(f.Error, TInetError::NoAccess);
}

TEST_F(InetTest, SizeBound) {
    TInetLimits limits;
    limits.MaxBytes = 1000;
    // Announced above the bound: not opened.
    for (const char* path : {"file.bin", "lie/5000000"}) {
        const Fetched f = Fetch(Server->Url(path), limits);
        EXPECT_FALSE(f.Opened) << path;
        EXPECT_EQ(f.Error, TInetError::TooLarge) << path;
    }
    // Not announced: the transfer fails once the bound is passed.
    limits.MaxBytes = 1 << 20;
    // With no length to judge by, the request opens and the bound acts during the reads: of
    // 3000000 bytes at most 1048576 are handed over.
    const Fetched f = Fetch(Server->Url("stream/3000000"), limits);
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Error, TInetError::TooLarge);
    EXPECT_LE(f.Body.size(), std::size_t(1 << 20));
    // Exactly at the bound is fine.
    limits.MaxBytes = 1026;
    EXPECT_EQ(Fetch(Server->Url("nolength/file.bin"), limits).Error, TInetError::None);
}

TEST_F(InetTest, BrokenOffTransferEndsWithWhatCame) {
    // The answer breaks off after 10 bytes. They stay in the body, and Failed is what marks it as
    // incomplete.
    const Fetched f = Fetch(Server->Url("lie/1000"));
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Body, std::string(10, 'l'));
    EXPECT_EQ(f.Error, TInetError::Failed);
}

TEST_F(InetTest, StalledTransferEnds) {
    TInetLimits limits;
    limits.StallTimeoutSeconds = 1;
    int idleCalls = 0;
    const auto start = std::chrono::steady_clock::now();
    // The idle function counts its calls and always returns true, so it never ends the wait; the
    // stall limit of one second has to.
    const Fetched f = Fetch(Server->Url("stall"), limits, [&] { return ++idleCalls > 0; });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Body, std::string(100, 's'));
    EXPECT_EQ(f.Error, TInetError::Stalled);
    EXPECT_GT(idleCalls, 10); // the caller's events went on while it waited
    std::printf("stalled transfer ended after %.1f s\n", seconds);
}

TEST_F(InetTest, DrippingTransferEndsAtTheWholeTimeOut) {
    // A byte every 0.5 s never counts as a stall; the whole time-out ends it,
    // with what came until then.
    TInetLimits limits;
    limits.StallTimeoutSeconds = 1;
    limits.TransferTimeoutSeconds = 2;
    const auto start = std::chrono::steady_clock::now();
    const Fetched f = Fetch(Server->Url("drip/100"), limits);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Error, TInetError::TimedOut);
    // At two bytes a second about four arrive within the 2 seconds; the range of 2 to 5 allows for
    // timing.
    EXPECT_GE(f.Body.size(), 2u);
    EXPECT_LE(f.Body.size(), 5u);
    EXPECT_EQ(f.Body, std::string(f.Body.size(), 'd'));
    // The lower bound shows that the one-second stall limit did not end the transfer early.
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 4.0);
}

TEST_F(InetTest, IdleFunctionGivesUpTheWait) {
    // Opened without an idle function, so that a slow start of the server
    // cannot use up the calls; the reads of the stalled body then give up.
    TInetSession session("Mozilla/4.0 (compatible)");
    TInetError error = TInetError::None;
    auto request = session.OpenUrl(Server->Url("stall"), {}, {}, error);
    ASSERT_TRUE(request);
    int idleCalls = 0;
    std::uint8_t block[513];
    // The count runs on across reads. The bytes sent before the stall keep the loop going; once
    // nothing more comes, the fifth call returns false and Read gives back 0.
    while (request->Read(block, sizeof block, [&] { return ++idleCalls < 5; }) > 0) {
    }
    EXPECT_EQ(request->Error(), TInetError::Abandoned);
    // Exactly 5: after the idle function has returned false it is not called again.
    EXPECT_EQ(idleCalls, 5);
}

} // namespace
