// The manifest reader: the tree it builds, the entry lookup on a table of
// manifests (its quirks included), and input that is not well formed.
#include "update/ManifestReader.h"
#include "update/VersionCheck.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

using TNode = TManifestTree::TNode;

// The tree as "depth text" lines in document order.
std::vector<std::string> Dump(const TManifestTree& Tree) {
    // Depth is counted by climbing the Parent links from each node, so a top-level node gets 0.
    // The cost is nodes times depth: fine for the small trees dumped here, but the million-deep
    // chain in HugeDocuments would need about half a trillion steps.
    std::vector<std::string> lines;
    for (TNode n = Tree.First(); n != TManifestTree::None; n = Tree.Next(n)) {
        int depth = 0;
        for (TNode p = Tree.Parent(n); p != TManifestTree::None; p = Tree.Parent(p)) ++depth;
        lines.push_back(std::to_string(depth) + " " + Tree.Text(n));
    }
    return lines;
}

// Nothing ParseManifest may report is looked at, so the tests judge a reading by the resulting
// tree alone.
TManifestTree Parse(std::string_view Text) {
    TManifestTree tree;
    ParseManifest(Text, tree);
    return tree;
}

const char* const Published = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                              "<QUENLOR>\r\n"
                              "  <PROGRAM NAME=\"other\">\r\n"
                              "    <VERSION>3.0.0.1</VERSION>\r\n"
                              "  </PROGRAM>\r\n"
                              "  <PROGRAM NAME=\"velquist\">\r\n"
                              "    <VERSION> 1.7.0.5\t</VERSION>\r\n"
                              "    <FILENAME>http://www.quenlor.example/velquist</FILENAME>\r\n"
                              "    <DATETIME>1 March 2026</DATETIME>\r\n"
                              "  </PROGRAM>\r\n"
                              "</QUENLOR>\r\n";

TEST(ManifestReader, BuildsTheTreeOfTagTexts) {
    EXPECT_EQ(Dump(Parse(Published)), (std::vector<std::string>{
                                          "0 ?xml version=\"1.0\" encoding=\"ISO-8859-1\"?",
                                          "0 QUENLOR",
                                          "1 PROGRAM NAME=\"other\"",
                                          "2 VERSION=3.0.0.1",
                                          "1 PROGRAM NAME=\"velquist\"",
                                          "2 VERSION=1.7.0.5",
                                          "2 FILENAME=http://www.quenlor.example/velquist",
                                          "2 DATETIME=1 March 2026",
                                      }));
}

// One manifest and what the lookup of "velquist" must return for it. What names the row in a
// failure message; rows with Found false expect all three strings empty.
struct EntryCase {
    const char* What;
    std::string Manifest;
    bool Found;
    std::string Version, FileName, DateTime;
};

// Supplies the QUENLOR root, without which the lookup finds no entry (see the row "no QUENLOR
// root").
std::string Wrap(const std::string& Inner) {
    return "<QUENLOR>" + Inner + "</QUENLOR>";
}

const std::string Fields = "<VERSION>1.7.0.5</VERSION><FILENAME>http://h/v</FILENAME>"
                           "<DATETIME>today</DATETIME>";

// Several rows pin quirks that follow from two habits of the lookup. Names match as prefixes of
// the tag text, so VERSIONS serves as VERSION. Searches also run on past the entry: one that lacks
// VERSION reaches the next entry's 3.0 and then takes FILENAME and DATETIME from there, "theirs"
// and not its own "mine". The fields form a chain too: without VERSION all three stay empty, and
// without FILENAME a DATETIME that is present is not reported. A stricter lookup would change
// these rows.
TEST(ManifestReader, FindProgramEntryOnATableOfManifests) {
    const EntryCase cases[] = {
        {"published manifest", Published, true, "1.7.0.5", "http://www.quenlor.example/velquist",
         "1 March 2026"},
        {"fields in another order",
         Wrap("<PROGRAM NAME=\"velquist\"><DATETIME>d</DATETIME><FILENAME>f</FILENAME>"
              "<VERSION>1.7.0.5</VERSION></PROGRAM>"),
         true, "1.7.0.5", "f", "d"},
        {"name in another letter case", Wrap("<PROGRAM NAME=\"Velquist\">" + Fields + "</PROGRAM>"),
         false, "", "", ""},
        {"two blanks before NAME", Wrap("<PROGRAM  NAME=\"velquist\">" + Fields + "</PROGRAM>"),
         false, "", "", ""},
        {"single quotes", Wrap("<PROGRAM NAME='velquist'>" + Fields + "</PROGRAM>"), false, "", "",
         ""},
        {"no QUENLOR root", "<MAKER><PROGRAM NAME=\"velquist\">" + Fields + "</PROGRAM></MAKER>",
         false, "", "", ""},
        {"empty manifest", "", false, "", "", ""},
        {"tag text goes on after the name (prefix match)",
         Wrap("<PROGRAM NAME=\"velquist\" BETA=\"1\">" + Fields + "</PROGRAM>"), true, "1.7.0.5",
         "http://h/v", "today"},
        {"empty VERSION keeps its tag text",
         Wrap("<PROGRAM NAME=\"velquist\"><VERSION></VERSION><FILENAME>f</FILENAME></PROGRAM>"),
         true, "VERSION", "f", ""},
        {"VERSIONS matches VERSION",
         Wrap("<PROGRAM NAME=\"velquist\"><VERSIONS>1.7.0.6</VERSIONS><FILENAME>f</FILENAME>"
              "</PROGRAM>"),
         true, "1.7.0.6", "f", ""},
        {"entry without children: the first VERSION of the manifest",
         "<?xml?><NOTES><VERSION>0.9</VERSION><FILENAME>n</FILENAME></NOTES>" +
             Wrap("<PROGRAM NAME=\"velquist\"></PROGRAM>"),
         true, "0.9", "n", ""},
        {"entry lacking VERSION takes the next entry's fields",
         Wrap("<PROGRAM NAME=\"velquist\"><FILENAME>mine</FILENAME><DATETIME>mine</DATETIME>"
              "</PROGRAM><PROGRAM NAME=\"other\"><VERSION>3.0</VERSION><FILENAME>theirs</FILENAME>"
              "<DATETIME>theirs</DATETIME></PROGRAM>"),
         true, "3.0", "theirs", "theirs"},
        {"no VERSION anywhere",
         Wrap("<PROGRAM NAME=\"velquist\"><FILENAME>f</FILENAME><DATETIME>d</DATETIME></PROGRAM>"),
         true, "", "", ""},
        {"missing FILENAME leaves DATETIME empty",
         Wrap("<PROGRAM NAME=\"velquist\"><VERSION>1.7.0.5</VERSION><DATETIME>d</DATETIME>"
              "</PROGRAM>"),
         true, "1.7.0.5", "", ""},
        {"quoted value loses its quotes",
         Wrap("<PROGRAM NAME=\"velquist\"><VERSION>\"1.7.0.5\"</VERSION></PROGRAM>"), true,
         "1.7.0.5", "", ""},
        {"text in the entry outside its fields, and after the last tag",
         Wrap("<PROGRAM NAME=\"velquist\">dropped" + Fields + "appended</PROGRAM>") + "ignored",
         true, "1.7.0.5", "http://h/v", "today"},
        {"closing tags read by depth alone",
         "<QUENLOR><PROGRAM NAME=\"velquist\"><VERSION>1.7.0.5</X><FILENAME>f</Y>"
         "<DATETIME>d</Z></W></V>",
         true, "1.7.0.5", "f", "d"},
        {"entry after an empty root: the search goes on past it",
         "<QUENLOR></QUENLOR><PROGRAM NAME=\"velquist\">" + Fields + "</PROGRAM>", true, "1.7.0.5",
         "http://h/v", "today"},
        {"the first QUENLOR is the root",
         Wrap("<PROGRAM NAME=\"velquist\"><VERSION>1</VERSION></PROGRAM>") +
             Wrap("<PROGRAM NAME=\"velquist\"><VERSION>2</VERSION></PROGRAM>"),
         true, "1", "", ""},
        {"value with an equals sign keeps the rest",
         Wrap("<PROGRAM NAME=\"velquist\"><VERSION>1</VERSION><FILENAME>http://h/get?f=v</FILENAME>"
              "</PROGRAM>"),
         true, "1", "http://h/get?f=v", ""},
        {"closing tag at the top level, empty tags and a stray >",
         "</A><>" + Wrap("<PROGRAM NAME=\"velquist\">><VERSION>1.7 > 1.6</VERSION><></PROGRAM>"),
         true, "1.7 > 1.6", "", ""},
        {"tag never closed ends the reading",
         "<QUENLOR><PROGRAM NAME=\"velquist\"><VERSION>1.7.0.5</VERSION><FILENAME", true, "1.7.0.5",
         "", ""},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure. The strings are
    // compared even when no entry is expected, so a half-filled result also fails.
    for (const EntryCase& c : cases) {
        const TManifestTree tree = Parse(c.Manifest);
        const TProgramEntry e = FindProgramEntry(tree, "velquist");
        EXPECT_EQ(e.Found, c.Found) << c.What;
        EXPECT_EQ(e.Version, c.Version) << c.What;
        EXPECT_EQ(e.FileName, c.FileName) << c.What;
        EXPECT_EQ(e.DateTime, c.DateTime) << c.What;
    }
}

// An empty element gets no equals sign, so its value is the bare tag text "VERSION". The
// comparison must take that word as zero, or an entry with an empty version could pass for a newer
// release.
TEST(ManifestReader, EmptyVersionCountsAsZero) {
    // The tree is a temporary that ends with this statement, while the entry is read below. Its
    // strings must therefore not point into the tree.
    const TProgramEntry e = FindProgramEntry(
        Parse(Wrap("<PROGRAM NAME=\"velquist\"><VERSION></VERSION></PROGRAM>")), "velquist");
    EXPECT_EQ(e.Version, "VERSION");
    // Zero means equal and a negative result means the first version is the older one. Missing
    // parts count as zero, so the two-part 0.0 matches as well.
    EXPECT_EQ(CompareVersions("0.0", e.Version), 0);
    EXPECT_LT(CompareVersions(e.Version, "0.0.0.1"), 0);
}

// In the first input the closing tags at the top level have nothing to close, and x and tail have
// no element to belong to. The empty tag makes no node, the > in "1 > 0" is plain text inside A,
// and the last < begins a tag that is never finished. Only A remains.
TEST(ManifestReader, MalformedInputIsReadWithoutFailing) {
    // What the reader makes of tags it cannot place.
    EXPECT_EQ(Dump(Parse("</A>x</B><><A>1 > 0</A>>tail<")),
              (std::vector<std::string>{"0 A=1 > 0"}));
    // ?pi? opens no level, otherwise B/ would appear at depth 2. B/ does open one, so the closing
    // tag after it ends B/ and leaves A open, which the dump cannot show.
    EXPECT_EQ(Dump(Parse("<A><?pi?><B/></A>")), (std::vector<std::string>{"0 A", "1 ?pi?", "1 B/"}))
        << "a self-closing tag opens an element";

    // Binary garbage.
    std::mt19937 random(8);
    // One mebibyte, with a fixed seed so that each run reads the same bytes. Zero bytes occur
    // among them, so the reader has to go by the length and not stop at a terminator.
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    const TManifestTree tree = Parse(garbage);
    // Each byte value turns up about 4096 times (1048576 / 256), so there are plenty of < and > to
    // form tags. An empty tree would mean the reader gave up early.
    EXPECT_GT(tree.Count(), 0u);
    EXPECT_FALSE(FindProgramEntry(tree, "velquist").Found);
}

TEST(ManifestReader, HugeDocuments) {
    // Nested a million deep: built, searched and freed without recursion.
    std::string deep;
    // None of these tags is closed, so each A is the child of the one before it.
    for (int i = 0; i < 1000000; ++i) deep += "<A>";
    deep += "<QUENLOR><PROGRAM NAME=\"velquist\"><VERSION>9</VERSION></PROGRAM>";
    // The clock starts after the deep text is built, but the time printed at the end also includes
    // building the wide one.
    auto start = std::chrono::steady_clock::now();
    TManifestTree tree = Parse(deep);
    const TProgramEntry e = FindProgramEntry(tree, "velquist");
    // The 1000000 A nodes plus QUENLOR, PROGRAM and VERSION.
    EXPECT_EQ(tree.Count(), 1000003u);
    EXPECT_EQ(e.Version, "9");
    // Freed explicitly, so that releasing the deep chain is part of the test. Freeing it by one
    // nested call per level could exhaust the stack here.
    tree.Clear();
    EXPECT_TRUE(tree.Empty());

    // Fifty thousand entries; ours is the last.
    std::string wide = "<QUENLOR>";
    // The names p0 to p49999 cannot match "velquist" even as a prefix, so the search must pass all
    // of them.
    for (int i = 0; i < 50000; ++i)
        wide += "<PROGRAM NAME=\"p" + std::to_string(i) + "\"><VERSION>1</VERSION></PROGRAM>";
    wide += "<PROGRAM NAME=\"velquist\"><VERSION>2</VERSION></PROGRAM></QUENLOR>";
    EXPECT_EQ(FindProgramEntry(Parse(wide), "velquist").Version, "2");
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The time is only printed, not checked, so a slow machine does not fail the test.
    std::printf("huge documents (%zu + %zu bytes) read and searched in %.0f ms\n", deep.size(),
                wide.size(), ms);
}

// The search goes forward in document order from the start node, through its children and on to
// what follows, without wrapping round. None as the start means the whole document.
TEST(ManifestReader, FindNodeSearchesOnPastTheStartNodesSubtree) {
    const TManifestTree tree = Parse("<A><B>1</B></A><C><B>2</B></C>");
    const TNode a = FindNode(tree, "A", TManifestTree::None);
    const TNode c = FindNode(tree, "C", TManifestTree::None);
    // This must stop the test: with None as its start, the next search would cover the whole
    // document and still find B=1, hiding the failure.
    ASSERT_NE(a, TManifestTree::None);
    EXPECT_EQ(tree.Text(FindNode(tree, "B", a)), "B=1");
    // B=1 stands earlier in the document, so this result shows that the start node is respected.
    EXPECT_EQ(tree.Text(FindNode(tree, "B", c)), "B=2");
    // From a node without children onward: its following siblings and beyond.
    EXPECT_EQ(tree.Text(FindNode(tree, "C", tree.FirstChild(a))), "C");
    EXPECT_EQ(FindNode(tree, "D", TManifestTree::None), TManifestTree::None);
    // A lies before C, so a search from C must not find it.
    EXPECT_EQ(FindNode(tree, "A", c), TManifestTree::None);
}

// The value is what follows the first equals sign, or the whole text when there is none, with the
// double quotes removed. In the row ending in =tail the cut comes after NAME, leaving
// "velquist"=tail, and dropping the quotes gives velquist=tail; the second equals sign stays.
TEST(ManifestReader, NodeValue) {
    const std::pair<const char*, const char*> cases[] = {
        {"VERSION=1.7.0.5", "1.7.0.5"},
        {"VERSION", "VERSION"},
        {"VERSION=", ""},
        {"PROGRAM NAME=\"velquist\"", "velquist"},
        {"PROGRAM NAME=\"velquist\"=tail", "velquist=tail"},
        {"\"quoted\"", "quoted"},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(NodeValue(text), value) << text;
}

TEST(ManifestReader, SplitLines) {
    using Lines = std::vector<std::string>;
    // CR LF counts as one line end, while a lone CR or a lone LF counts as one each.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    // In the reverse order LF and CR are two separate ends, with an empty line between them.
    EXPECT_EQ(SplitLines("a\n\rb"), (Lines{"a", "", "b"}));
    // A line end closes its line and does not start another, so no empty string follows. By the
    // same rule two LFs give two empty lines, and empty input gives none.
    EXPECT_EQ(SplitLines("a\n"), (Lines{"a"}));
    EXPECT_EQ(SplitLines("\n\n"), (Lines{"", ""}));
    EXPECT_EQ(SplitLines(""), Lines{});
    // The length 3 is passed because a string built from the bare literal would stop at the zero
    // byte.
    EXPECT_EQ(SplitLines(std::string("a\0b", 3)), (Lines{std::string("a\0b", 3)}));
}

} // namespace
