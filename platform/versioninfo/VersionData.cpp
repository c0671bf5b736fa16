#include "platform/versioninfo/VersionData.h"

#include <cstdio>

namespace {

// Key and Value point into the parsed bytes. ChildrenBegin and End are offsets from the start of
// the whole buffer, not of the node.
struct NodeView {
    std::string_view Key;
    std::span<const std::uint8_t> Value;
    std::uint16_t Type = 0;
    std::size_t ChildrenBegin = 0;
    std::size_t End = 0;
};

// The node at Offset, which must lie whole before Limit.
std::optional<NodeView> ParseNode(std::span<const std::uint8_t> b, std::size_t Offset,
                                  std::size_t Limit) {
    if (Offset > Limit || Limit - Offset < VersionNodeHeaderSize) return std::nullopt;
    const std::size_t length = ReadU32(b, Offset);
    const std::size_t valueLength = ReadU32(b, Offset + 4);
    const std::size_t keyLength = ReadU16(b, Offset + 10);
    if (length < VersionNodeHeaderSize || length > Limit - Offset) return std::nullopt;
    const std::size_t end = Offset + length;
    const std::size_t keyBegin = Offset + VersionNodeHeaderSize;
    if (keyLength > end - keyBegin) return std::nullopt;
    const std::size_t valueBegin = AlignTo4(keyBegin + keyLength);
    if (valueBegin > end || valueLength > end - valueBegin) return std::nullopt;
    NodeView n;
    n.Key = std::string_view(reinterpret_cast<const char*>(b.data() + keyBegin), keyLength);
    n.Value = b.subspan(valueBegin, valueLength);
    n.Type = ReadU16(b, Offset + 8);
    n.ChildrenBegin = std::min(AlignTo4(valueBegin + valueLength), end);
    n.End = end;
    return n;
}

bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<NodeView> FindChild(std::span<const std::uint8_t> b, const NodeView& Parent,
                                  std::string_view Key) {
    std::size_t pos = Parent.ChildrenBegin;
    while (pos < Parent.End) {
        auto child = ParseNode(b, pos, Parent.End);
        // The next sibling is found through this one's length, so a malformed child ends the
        // search. Children before it can still be found.
        if (!child) return std::nullopt;
        if (SameKey(child->Key, Key)) return child;
        pos = AlignTo4(child->End); // a child is at least a header long: always moves on
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionData::Value> VersionData::Query(std::string_view SubBlock) const {
    const std::span<const std::uint8_t> b(FBytes);
    auto node = ParseNode(b, 0, b.size());
    if (!node || !SameKey(node->Key, VersionRootKey)) return std::nullopt;
    bool atRoot = true;
    std::size_t pos = 0;
    while (pos < SubBlock.size()) {
        std::size_t next = SubBlock.find('\\', pos);
        if (next == std::string_view::npos) next = SubBlock.size();
        const std::string_view segment = SubBlock.substr(pos, next - pos);
        pos = next + 1;
        // Skips empty segments, so leading, doubled and trailing backslashes make no difference,
        // and "\\" alone stays at the root.
        if (segment.empty()) continue;
        node = FindChild(b, *node, segment);
        if (!node) return std::nullopt;
        atRoot = false;
    }
    // A root without a value counts as not found, while a named node with an empty value is
    // returned as empty.
    if (atRoot && node->Value.empty()) return std::nullopt;
    return Value{node->Value, node->Type == VersionNodeText};
}

std::optional<TFixedFileInfo> VersionData::Root() const {
    auto v = Query("\\");
    if (!v || v->Bytes.size() < FixedFileInfoSize || ReadU32(v->Bytes, 0) != FixedFileInfoSignature)
        return std::nullopt;
    TFixedFileInfo info;
    for (int i = 0; i < 4; ++i) {
        info.FileVersion[i] = ReadU16(v->Bytes, 8 + 2 * i);
        info.ProductVersion[i] = ReadU16(v->Bytes, 16 + 2 * i);
    }
    return info;
}

std::optional<std::vector<TVersionTranslation>> VersionData::Translations() const {
    auto v = Query("\\VarFileInfo\\Translation");
    if (!v || v->Bytes.size() < 4) return std::nullopt;
    std::vector<TVersionTranslation> table;
    for (std::size_t at = 0; at + 4 <= v->Bytes.size(); at += 4)
        table.push_back({ReadU16(v->Bytes, at), ReadU16(v->Bytes, at + 2)});
    return table;
}

std::optional<std::string> VersionData::String(TVersionTranslation Translation,
                                               std::string_view Key) const {
    auto v = Query(StringPath(Translation, Key));
    if (!v) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(v->Bytes.data()), v->Bytes.size());
    // Cuts at the first NUL. Without one, find gives npos and the minimum keeps the full size.
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

std::string VersionData::StringPath(TVersionTranslation Translation, std::string_view Key) {
    // Eight hex digits and the NUL. Language 0x0409 with code page 0x04B0 gives "040904B0", the
    // name of the node between StringFileInfo and the key.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%04X%04X", unsigned(Translation.Language),
                  unsigned(Translation.CodePage));
    return std::string("\\StringFileInfo\\") + hex + "\\" + std::string(Key);
}

std::string VersionQuadText(const std::array<std::uint16_t, 4>& Parts) {
    return std::to_string(Parts[0]) + "." + std::to_string(Parts[1]) + "." +
           std::to_string(Parts[2]) + "." + std::to_string(Parts[3]);
}
