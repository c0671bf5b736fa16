// ResourceSection: the contents of a program file's ".velquist_version"
// section: its version data, when it has any, and its icons (PNG bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class ResourceSection {
public:
    std::optional<std::vector<std::uint8_t>> VersionData; // nullopt: the file has none
    std::vector<std::vector<std::uint8_t>> Icons;         // icon 0 first

    std::vector<std::uint8_t> Pack() const;
    // nullopt when the bytes do not begin as a section of a known format. A
    // record that runs past the end ends the reading; the records before it count.
    static std::optional<ResourceSection> Unpack(std::span<const std::uint8_t> Bytes);
};
