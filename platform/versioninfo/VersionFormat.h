// Layout of the resource block that a Velquist program file carries in its ELF
// section ".velquist_version". All integers are little-endian.
//
// Section: magic "VQRS", u32 format (1), then records until the end:
//   u32 tag, u32 payload length, payload, zero padding to a multiple of 4.
//   Tag "VERS": the version data (at most one is read, the first).
//   Tag "ICON": one icon as PNG bytes; the first one is the file's icon 0.
//   Records with other tags are skipped.
//
// Version data: a tree of nodes. Every node is
//   u32 length (the whole node, children included), u32 value length,
//   u16 type (0 binary, 1 text), u16 key length, key (UTF-8, no terminator),
//   padding to 4, value, padding to 4, then the child nodes, each starting on a
//   multiple of 4 from the start of the data.
// The root node's key is "VQ_VERSION_INFO" and its value the fixed file
// information (below); its children are "StringFileInfo", holding one node per
// string table named by 8 hex digits (language, code page) with one text node
// per key, and "VarFileInfo", holding "Translation": pairs of u16 language and
// u16 code page. Text values end with a zero byte.
//
// Fixed file information (24 bytes): u32 signature 0x56514649, u32 layout
// version 0x00010000, then four u16 of the file version (major, minor, release,
// build) and four u16 of the product version.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Little-endian integers at a byte offset; the caller has checked the bounds.
inline std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
           (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24);
}

inline constexpr const char* VersionSectionName = ".velquist_version";

inline constexpr std::uint32_t ResourceSectionMagic = 0x53525156; // "VQRS"
inline constexpr std::uint32_t ResourceSectionFormat = 1;
inline constexpr std::uint32_t ResourceTagVersion = 0x53524556; // "VERS"
inline constexpr std::uint32_t ResourceTagIcon = 0x4E4F4349;    // "ICON"

inline constexpr const char* VersionRootKey = "VQ_VERSION_INFO";
inline constexpr std::size_t VersionNodeHeaderSize = 12;
inline constexpr std::uint16_t VersionNodeBinary = 0;
inline constexpr std::uint16_t VersionNodeText = 1;

inline constexpr std::uint32_t FixedFileInfoSignature = 0x56514649;
inline constexpr std::uint32_t FixedFileInfoLayout = 0x00010000;
inline constexpr std::size_t FixedFileInfoSize = 24;

// The string keys a program's version data carries, in the order the about
// box reads them.
inline constexpr std::array<const char*, 10> VersionStringKeys = {
    "CompanyName",    "ProductName", "FileDescription", "ProductVersion",   "FileVersion",
    "LegalCopyright", "Comments",    "InternalName",    "OriginalFilename", "LegalTrademarks"};

// Larger sections are not read at all.
inline constexpr std::size_t MaxResourceSectionSize = 16 * 1024 * 1024;

struct TFixedFileInfo {
    std::array<std::uint16_t, 4> FileVersion{};
    std::array<std::uint16_t, 4> ProductVersion{};
    bool operator==(const TFixedFileInfo&) const = default;
};

struct TVersionTranslation {
    std::uint16_t Language = 0;
    std::uint16_t CodePage = 0;
    bool operator==(const TVersionTranslation&) const = default;
};

inline constexpr std::size_t AlignTo4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}
