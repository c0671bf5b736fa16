// Signed program files. The maker signs a program file by appending a block of
// 96 bytes to it:
//   8 bytes   "VQSIG001"
//   8 bytes   length of the program bytes before the block, u64 little-endian
//   64 bytes  Ed25519ph signature (libsodium's multi-part crypto_sign) of the
//             program bytes followed by the 16 bytes above
//   16 bytes  "VELQUIST-SIGNED\n"
// The program loader and the version data reader go by the ELF headers and do
// not look past the file's contents, so a signed program still runs and still
// shows its version data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using TPublicKey = std::array<std::uint8_t, 32>;
using TSecretKey = std::array<std::uint8_t, 64>;

inline constexpr std::size_t SignatureBlockSize = 96;

enum class TSignatureCheck {
    Valid,
    Unsigned,     // no signature block at the end
    BadSignature, // a block whose signature does not match the contents and the key
    Unreadable,   // no regular file, or a read error
};

// A new key pair.
void GenerateSigningKeys(TPublicKey& Public, TSecretKey& Secret);

TSignatureCheck CheckFileSignature(const std::string& Path, const TPublicKey& Key);

// Whether the file ends in a signature block (the signature itself unchecked).
bool HasSignatureBlock(const std::string& Path);

// Appends the signature block for the file's present contents. Fails for a
// file that already ends in one. Error says why.
bool AppendFileSignature(const std::string& Path, const TSecretKey& Key, std::string& Error);

// Keys as text: lower-case hexadecimal, one line.
std::string KeyToHex(std::span<const std::uint8_t> Key);
// Exactly 64 (public) or 128 (secret) hexadecimal digits, blanks and line
// breaks around them allowed; nullopt otherwise.
std::optional<TPublicKey> PublicKeyFromHex(std::string_view Text);
std::optional<TSecretKey> SecretKeyFromHex(std::string_view Text);
