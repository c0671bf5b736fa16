#include "platform/versioninfo/ResourceSection.h"

#include "platform/versioninfo/VersionFormat.h"

namespace {

void AppendU32(std::vector<std::uint8_t>& Out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Out.push_back(std::uint8_t(v >> (8 * i)));
}

void AppendRecord(std::vector<std::uint8_t>& Out, std::uint32_t Tag,
                  const std::vector<std::uint8_t>& Payload) {
    AppendU32(Out, Tag);
    // The length excludes the padding: a 5-byte payload is stored as 5 and takes 8 + 5 + 3 = 16
    // bytes.
    AppendU32(Out, std::uint32_t(Payload.size()));
    Out.insert(Out.end(), Payload.begin(), Payload.end());
    Out.resize(AlignTo4(Out.size()), 0);
}

} // namespace

std::vector<std::uint8_t> ResourceSection::Pack() const {
    std::vector<std::uint8_t> out;
    AppendU32(out, ResourceSectionMagic);
    AppendU32(out, ResourceSectionFormat);
    if (VersionData) AppendRecord(out, ResourceTagVersion, *VersionData);
    for (const auto& icon : Icons) AppendRecord(out, ResourceTagIcon, icon);
    return out;
}

std::optional<ResourceSection> ResourceSection::Unpack(std::span<const std::uint8_t> Bytes) {
    if (Bytes.size() < 8 || ReadU32(Bytes, 0) != ResourceSectionMagic ||
        ReadU32(Bytes, 4) != ResourceSectionFormat)
        return std::nullopt;
    ResourceSection section;
    std::size_t pos = 8;
    while (Bytes.size() - pos >= 8) {
        const std::uint32_t tag = ReadU32(Bytes, pos);
        const std::size_t length = ReadU32(Bytes, pos + 4);
        pos += 8;
        if (length > Bytes.size() - pos) break;
        auto payload = Bytes.subspan(pos, length);
        if (tag == ResourceTagVersion && !section.VersionData)
            section.VersionData.emplace(payload.begin(), payload.end());
        else if (tag == ResourceTagIcon)
            section.Icons.emplace_back(payload.begin(), payload.end());
        pos = std::min(AlignTo4(pos + length), Bytes.size());
    }
    return section;
}
