// ReadElfSection: the contents of the first section of the given name in an ELF
// file. Any path may be passed: what is not a regular, readable ELF file, or a
// section that is empty of file bytes, larger than MaxSize or reaching past the
// end of the file, gives nullopt. The file is opened without blocking, so a
// FIFO or device path returns at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& Path,
                                                        std::string_view Name, std::size_t MaxSize);
