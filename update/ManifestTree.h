// TManifestTree: the update manifest read into an ordered tree of text nodes.
// Nodes live in one flat table and are named by their index, so a document of
// any depth is built, walked and freed without recursion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TManifestTree {
public:
    using TNode = std::size_t;
    static constexpr TNode None = static_cast<TNode>(-1);

    void Clear() {
        FNodes.clear();
        FLastTopLevel = None;
    }
    bool Empty() const { return FNodes.empty(); }
    std::size_t Count() const { return FNodes.size(); }

    // Adds a node as the last child of Parent, or as the last top-level node
    // when Parent is None.
    TNode Add(TNode Parent, std::string_view Text);

    const std::string& Text(TNode Node) const { return FNodes[Node].Text; }
    void AppendText(TNode Node, std::string_view More) { FNodes[Node].Text += More; }

    TNode Parent(TNode Node) const { return Node == None ? None : FNodes[Node].Parent; }
    // The first child; None for a node without children, and for None itself.
    TNode FirstChild(TNode Node) const { return Node == None ? None : FNodes[Node].FirstChild; }
    TNode NextSibling(TNode Node) const { return FNodes[Node].NextSibling; }
    TNode First() const { return FNodes.empty() ? None : 0; }
    // The next node in document order: the first child, else the next sibling
    // of the node or of its nearest ancestor that has one.
    TNode Next(TNode Node) const;

private:
    struct TEntry {
        std::string Text;
        TNode Parent = None;
        TNode FirstChild = None;
        TNode LastChild = None;
        TNode NextSibling = None;
    };
    std::vector<TEntry> FNodes;
    TNode FLastTopLevel = None;
};
