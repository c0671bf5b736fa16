/*
 * Turns manifest text into a TManifestTree and reads a program's fields back out of it.
 * ParseManifest stores a value in its element's own node, behind an equals sign; FindNode then
 * locates nodes by how their text begins, and NodeValue cuts the value off again. SplitLines does
 * not touch the tree: it cuts received bytes into lines.
 */
#include "update/ManifestReader.h"

#include <algorithm>

namespace {

bool IsBlankOrControl(char c) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
    // would count as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view Text) {
    while (!Text.empty() && IsBlankOrControl(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && IsBlankOrControl(Text.back())) Text.remove_suffix(1);
    return Text;
}

} // namespace

void ParseManifest(std::string_view Text, TManifestTree& Tree) {
    using TNode = TManifestTree::TNode;
    // The innermost open element, which becomes the parent of the next node; None at the top
    // level.
    TNode current = TManifestTree::None;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = Text.find('<', pos);
        if (open == std::string_view::npos) return;
        const std::size_t close = Text.find('>', open + 1);
        if (close == std::string_view::npos) return;
        const std::string_view content = Text.substr(pos, open - pos);
        const std::string_view tag = Text.substr(open + 1, close - open - 1);
        pos = close + 1;

        if (tag.empty()) continue;
        if (tag.front() == '/') {
            if (current == TManifestTree::None) continue;
            const std::string_view value = Trim(content);
            // Content is just the text since the previous tag. "<VERSION> 1.7 </VERSION>" gives
            // "VERSION=1.7", while an element with only blanks before its closing tag gets no
            // equals sign.
            if (!value.empty()) {
                Tree.AppendText(current, "=");
                Tree.AppendText(current, value);
            }
            current = Tree.Parent(current);
        } else if (tag.front() == '?') {
            // Added as a leaf without becoming current, since no closing tag follows it.
            Tree.Add(current, tag);
        } else {
            current = Tree.Add(current, tag);
        }
    }
}

TManifestTree::TNode FindNode(const TManifestTree& Tree, std::string_view Prefix,
                              TManifestTree::TNode Start) {
    for (TManifestTree::TNode n = Start == TManifestTree::None ? Tree.First() : Start;
         n != TManifestTree::None; n = Tree.Next(n))
        if (std::string_view(Tree.Text(n)).starts_with(Prefix)) return n;
    return TManifestTree::None;
}

std::string NodeValue(std::string_view NodeText) {
    const std::size_t equals = NodeText.find('=');
    // Only the first equals sign splits: "FILENAME=a?v=2" gives "a?v=2".
    std::string value(equals == std::string_view::npos ? NodeText : NodeText.substr(equals + 1));
    std::erase(value, '"');
    return value;
}

TProgramEntry FindProgramEntry(const TManifestTree& Tree, std::string_view Name) {
    using TNode = TManifestTree::TNode;
    constexpr TNode None = TManifestTree::None;
    TProgramEntry result;
    const TNode root = FindNode(Tree, "QUENLOR", None);
    if (root == None) return result;
    // The closing quote belongs to the prefix, so looking for "velquist" does not match
    // "velquist2".
    const std::string entryTag = "PROGRAM NAME=\"" + std::string(Name) + '"';
    const TNode entry = FindNode(Tree, entryTag, Tree.FirstChild(root));
    if (entry == None) return result;
    result.Found = true;

    const TNode version = FindNode(Tree, "VERSION", Tree.FirstChild(entry));
    if (version == None) return result;
    result.Version = NodeValue(Tree.Text(version));
    // Starts again at the first sibling, so FILENAME may stand before VERSION.
    const TNode fileName = FindNode(Tree, "FILENAME", Tree.FirstChild(Tree.Parent(version)));
    if (fileName == None) return result;
    result.FileName = NodeValue(Tree.Text(fileName));
    const TNode dateTime = FindNode(Tree, "DATETIME", Tree.FirstChild(Tree.Parent(fileName)));
    if (dateTime != None) result.DateTime = NodeValue(Tree.Text(dateTime));
    return result;
}

std::vector<std::string> SplitLines(std::string_view Text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < Text.size()) {
        std::size_t end = Text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = Text.size();
        lines.emplace_back(Text.substr(pos, end - pos));
        pos = end;
        // Testing CR before LF takes "\r\n" as one ending; "\n\r" counts as two and yields an
        // empty line between.
        if (pos < Text.size() && Text[pos] == '\r') ++pos;
        if (pos < Text.size() && Text[pos] == '\n') ++pos;
    }
    return lines;
}
