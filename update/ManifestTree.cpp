/*
 * Links nodes into parent, child and sibling chains by index; Next walks them without a stack by
 * climbing parent links.
 */
#include "update/ManifestTree.h"

TManifestTree::TNode TManifestTree::Add(TNode Parent, std::string_view Text) {
    const TNode node = FNodes.size();
    FNodes.push_back(TEntry{std::string(Text), Parent});
    // Taken after push_back, which may move the table and leave earlier references dangling.
    TNode& last = Parent == None ? FLastTopLevel : FNodes[Parent].LastChild;
    if (last != None) FNodes[last].NextSibling = node;
    if (Parent != None && FNodes[Parent].FirstChild == None) FNodes[Parent].FirstChild = node;
    last = node;
    return node;
}

TManifestTree::TNode TManifestTree::Next(TNode Node) const {
    if (FNodes[Node].FirstChild != None) return FNodes[Node].FirstChild;
    for (TNode n = Node; n != None; n = FNodes[n].Parent)
        if (FNodes[n].NextSibling != None) return FNodes[n].NextSibling;
    return None;
}
