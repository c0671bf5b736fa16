/*
 * Signs program files and checks them, both through the same helpers, so the two sides hash the
 * same bytes in the same order. Checking finds the block at the end of the file, rebuilds its head
 * from the real file size, hashes the program bytes and then the head, and verifies the signature
 * over that. Signing refuses a file that already has a block, hashes it the same way and appends
 * head, signature and tail. Reads go by explicit offset, so the steps share a descriptor without
 * depending on its file position.
 */
#include "update/UpdateSignature.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Written as single characters so that no terminating zero is added: sizeof is exactly the length
// stored in the file, and the copies and comparisons rely on it.
constexpr char HeadMagic[8] = {'V', 'Q', 'S', 'I', 'G', '0', '0', '1'};
constexpr char TailMagic[16] = {'V', 'E', 'L', 'Q', 'U', 'I', 'S', 'T',
                                '-', 'S', 'I', 'G', 'N', 'E', 'D', '\n'};
constexpr std::size_t HeadSize = 16;
constexpr std::size_t SignatureOffset = 16;

// Must run before other libsodium calls. The local static makes the call once even with several
// threads; sodium_init returns 1 when the library was already set up, hence the test for >= 0.
void InitSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
}

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice.
class TFile {
public:
    explicit TFile(int Fd) : FFd(Fd) {}
    ~TFile() {
        if (FFd >= 0) ::close(FFd);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    int Fd() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// Reads exactly Size bytes or fails. pread may deliver fewer than asked, so the loop goes on from
// where it stopped; reaching the end of the file early counts as failure.
bool ReadAt(int Fd, std::uint8_t* Buffer, std::size_t Size, std::uint64_t Offset) {
    while (Size > 0) {
        const ssize_t n = ::pread(Fd, Buffer, Size, static_cast<off_t>(Offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Buffer += n;
        Size -= static_cast<std::size_t>(n);
        Offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Feeds the first Length bytes of the file and the block's head to State.
bool HashContents(int Fd, std::uint64_t Length, const std::uint8_t* Head,
                  crypto_sign_state& State) {
    // Works in pieces of 64 KiB, so memory use does not grow with the file.
    std::vector<std::uint8_t> chunk(1 << 16);
    for (std::uint64_t offset = 0; offset < Length;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), Length - offset));
        if (!ReadAt(Fd, chunk.data(), n, offset)) return false;
        crypto_sign_update(&State, chunk.data(), n);
        offset += n;
    }
    // The head goes in last, which puts the stored length under the signature as well. Changing
    // this order would invalidate files already signed.
    crypto_sign_update(&State, Head, HeadSize);
    return true;
}

// Shifting gives the lowest byte first whatever the machine's byte order: length 0x012345 is
// stored as 45 23 01 and five zeros.
void MakeHead(std::uint64_t Length, std::uint8_t* Head) {
    std::memcpy(Head, HeadMagic, sizeof HeadMagic);
    for (int i = 0; i < 8; ++i) Head[8 + i] = static_cast<std::uint8_t>(Length >> (8 * i));
}

std::optional<std::uint64_t> RegularFileSize(int Fd) {
    struct stat st;
    if (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// The block at the end of the file, when its markers and length hold together.
std::optional<std::array<std::uint8_t, SignatureBlockSize>> ReadBlock(int Fd, std::uint64_t Size) {
    // The sizes are unsigned: without this test, a file shorter than the block would wrap around
    // to a huge offset below.
    if (Size < SignatureBlockSize) return std::nullopt;
    std::array<std::uint8_t, SignatureBlockSize> block;
    if (!ReadAt(Fd, block.data(), block.size(), Size - SignatureBlockSize)) return std::nullopt;
    std::array<std::uint8_t, HeadSize> head;
    MakeHead(Size - SignatureBlockSize, head.data());
    // One comparison covers both marker and length. In a file of 1096 bytes the block starts at
    // 1000, so its head must say 1000; a block copied onto a file of another length does not
    // match.
    if (std::memcmp(block.data(), head.data(), HeadSize) != 0 ||
        std::memcmp(block.data() + SignatureBlockSize - sizeof TailMagic, TailMagic,
                    sizeof TailMagic) != 0)
        return std::nullopt;
    return block;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> KeyFromHex(std::string_view Text) {
    while (!Text.empty() && std::strchr(" \t\r\n", Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && std::strchr(" \t\r\n", Text.back())) Text.remove_suffix(1);
    std::array<std::uint8_t, N> key;
    std::size_t length = 0;
    const char* end = nullptr;
    // sodium_hex2bin stops at the first character that is not a hex digit, so the decoded length
    // and the end position are checked as well as its result.
    if (Text.size() != 2 * N ||
        sodium_hex2bin(key.data(), key.size(), Text.data(), Text.size(), nullptr, &length, &end) !=
            0 ||
        length != N || end != Text.data() + Text.size())
        return std::nullopt;
    return key;
}

} // namespace

void GenerateSigningKeys(TPublicKey& Public, TSecretKey& Secret) {
    InitSodium();
    crypto_sign_keypair(Public.data(), Secret.data());
}

TSignatureCheck CheckFileSignature(const std::string& Path, const TPublicKey& Key) {
    InitSodium();
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; RegularFileSize then
    // turns such a path down.
    TFile file(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Fd() < 0) return TSignatureCheck::Unreadable;
    const auto size = RegularFileSize(file.Fd());
    if (!size) return TSignatureCheck::Unreadable;
    const auto block = ReadBlock(file.Fd(), *size);
    if (!block) return TSignatureCheck::Unsigned;
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!HashContents(file.Fd(), *size - SignatureBlockSize, block->data(), state))
        return TSignatureCheck::Unreadable;
    return crypto_sign_final_verify(&state, block->data() + SignatureOffset, Key.data()) == 0
               ? TSignatureCheck::Valid
               : TSignatureCheck::BadSignature;
}

// False also when the file cannot be opened or read, so it does not prove that a readable file is
// unsigned.
bool HasSignatureBlock(const std::string& Path) {
    TFile file(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Fd() < 0) return false;
    const auto size = RegularFileSize(file.Fd());
    return size && ReadBlock(file.Fd(), *size).has_value();
}

bool AppendFileSignature(const std::string& Path, const TSecretKey& Key, std::string& Error) {
    InitSodium();
    TFile file(::open(Path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY));
    if (file.Fd() < 0) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    const auto size = RegularFileSize(file.Fd());
    if (!size) {
        Error = Path + ": not a regular file";
        return false;
    }
    if (ReadBlock(file.Fd(), *size)) {
        Error = Path + ": already signed";
        return false;
    }
    // Layout by offset: head 0 to 15, signature 16 to 79, tail 80 to 95.
    std::array<std::uint8_t, SignatureBlockSize> block{};
    MakeHead(*size, block.data());
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!HashContents(file.Fd(), *size, block.data(), state)) {
        Error = Path + ": read error";
        return false;
    }
    crypto_sign_final_create(&state, block.data() + SignatureOffset, nullptr, Key.data());
    std::memcpy(block.data() + SignatureBlockSize - sizeof TailMagic, TailMagic, sizeof TailMagic);
    std::size_t written = 0;
    while (written < block.size()) {
        const ssize_t n = ::write(file.Fd(), block.data() + written, block.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported in its place.
            Error = Path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            // Leave the file as it was rather than with a partial block.
            if (::ftruncate(file.Fd(), static_cast<off_t>(*size)) != 0)
                Error += " (file left damaged)";
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // Closed by hand because close can still report a failed write. Release gives up ownership
    // first, or the destructor would close the number again.
    if (::close(file.Release()) != 0) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string KeyToHex(std::span<const std::uint8_t> Key) {
    // sodium_bin2hex also writes a terminating zero and needs room for it: 32 key bytes take 65
    // characters, and pop_back leaves 64.
    std::string text(Key.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), Key.data(), Key.size());
    text.pop_back();
    return text;
}

std::optional<TPublicKey> PublicKeyFromHex(std::string_view Text) {
    return KeyFromHex<32>(Text);
}

std::optional<TSecretKey> SecretKeyFromHex(std::string_view Text) {
    return KeyFromHex<64>(Text);
}
