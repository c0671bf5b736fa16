/*
 * Builds the version data as a tree of nodes in memory and then flattens it into bytes.
 * Serialize() makes the nodes from the fixed information, the string tables and the translations,
 * and Write() lays them out depth first, parent before children. The text helpers at the end and
 * in the middle serve the description parser and the table keys.
 */
#include "platform/versioninfo/VersionResource.h"

#include <charconv>

namespace {

struct Node {
    std::string Key;
    std::uint16_t Type = VersionNodeBinary;
    std::vector<std::uint8_t> Value;
    std::vector<Node> Children;
};

void PutU16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint16_t v) {
    Out[At] = std::uint8_t(v);
    Out[At + 1] = std::uint8_t(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Out[At + i] = std::uint8_t(v >> (8 * i));
}

void Pad(std::vector<std::uint8_t>& Out) {
    Out.resize(AlignTo4(Out.size()), 0);
}

// The length is known only once the children are written, so its field stays zero until the last
// line. The padding before a node is not part of its own length, but counts in its parent's. Key
// "Comments" with value "Hi": 12 header bytes, 8 of key and 3 of value with the zero make length
// 23, and the next node starts at 24.
void Write(const Node& N, std::vector<std::uint8_t>& Out) {
    Pad(Out);
    // An offset, not a pointer, because Out may reallocate while it grows.
    const std::size_t start = Out.size();
    Out.resize(start + VersionNodeHeaderSize, 0);
    PutU32(Out, start + 4, std::uint32_t(N.Value.size()));
    PutU16(Out, start + 8, N.Type);
    PutU16(Out, start + 10, std::uint16_t(N.Key.size()));
    Out.insert(Out.end(), N.Key.begin(), N.Key.end());
    Pad(Out);
    Out.insert(Out.end(), N.Value.begin(), N.Value.end());
    for (const Node& c : N.Children) Write(c, Out);
    PutU32(Out, start, std::uint32_t(Out.size() - start));
}

std::string Hex4(std::uint16_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    // Filled from the last digit backwards, so leading zeros stay: 0x040C gives "040C".
    for (int i = 3; i >= 0; --i, v >>= 4) s[i] = digits[v & 0xF];
    return s;
}

Node TextNode(const std::string& Key, const std::string& Value) {
    Node n{Key, VersionNodeText, {Value.begin(), Value.end()}, {}};
    n.Value.push_back(0);
    return n;
}

} // namespace

// The reference holds only until another table is added, since push_back may move them all.
TVersionStringTable& VersionResource::TableFor(TVersionTranslation Translation) {
    for (auto& t : StringTables)
        if (t.Translation == Translation) return t;
    StringTables.push_back({Translation, {}});
    return StringTables.back();
}

std::vector<std::uint8_t> VersionResource::Serialize() const {
    Node root{VersionRootKey, VersionNodeBinary, {}, {}};
    if (Fixed) {
        root.Value.assign(FixedFileInfoSize, 0);
        PutU32(root.Value, 0, FixedFileInfoSignature);
        PutU32(root.Value, 4, FixedFileInfoLayout);
        for (int i = 0; i < 4; ++i) {
            // File version parts take bytes 8 to 15 and product version parts 16 to 23, which
            // fills the 24 bytes exactly.
            PutU16(root.Value, 8 + 2 * i, Fixed->FileVersion[i]);
            PutU16(root.Value, 16 + 2 * i, Fixed->ProductVersion[i]);
        }
    }
    Node strings{"StringFileInfo", VersionNodeText, {}, {}};
    for (const auto& t : StringTables) {
        Node table{
            Hex4(t.Translation.Language) + Hex4(t.Translation.CodePage), VersionNodeText, {}, {}};
        for (const auto& [key, value] : t.Strings) table.Children.push_back(TextNode(key, value));
        strings.Children.push_back(std::move(table));
    }
    root.Children.push_back(std::move(strings));
    if (Translations) {
        Node var{"VarFileInfo", VersionNodeText, {}, {}};
        Node tr{"Translation", VersionNodeBinary, {}, {}};
        tr.Value.resize(Translations->size() * 4);
        for (std::size_t i = 0; i < Translations->size(); ++i) {
            PutU16(tr.Value, 4 * i, (*Translations)[i].Language);
            PutU16(tr.Value, 4 * i + 2, (*Translations)[i].CodePage);
        }
        var.Children.push_back(std::move(tr));
        root.Children.push_back(std::move(var));
    }
    std::vector<std::uint8_t> out;
    Write(root, out);
    return out;
}

std::optional<std::array<std::uint16_t, 4>> ParseVersionQuad(const std::string& Text) {
    std::array<std::uint16_t, 4> parts{};
    std::size_t index = 0, pos = 0;
    while (true) {
        // Reached with index 4 only after a fourth dot, so "1.2.3.4.5" and "1.2.3.4." both fail.
        if (index == 4) return std::nullopt;
        const std::size_t dot = Text.find('.', pos);
        const std::size_t end = dot == std::string::npos ? Text.size() : dot;
        unsigned value = 0;
        auto [p, ec] = std::from_chars(Text.data() + pos, Text.data() + end, value);
        // from_chars accepts no sign or leading space for an unsigned value. Comparing p with the
        // end rejects "1a", and an empty part, as in "1..2", fails too.
        if (ec != std::errc() || p != Text.data() + end || end == pos || value > 65535)
            return std::nullopt;
        parts[index++] = std::uint16_t(value);
        if (dot == std::string::npos) return parts;
        pos = dot + 1;
    }
}
