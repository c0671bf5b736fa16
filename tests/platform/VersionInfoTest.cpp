// Version data: layout round trip, the queries of the about box and the update
// check, absences, program files made by the build, and files that are not
// what they claim to be.
#include "platform/versioninfo/VersionInfo.h"
#include "platform/versioninfo/ElfSection.h"
#include "platform/versioninfo/ResourceSection.h"
#include "platform/versioninfo/VersionData.h"
#include "platform/versioninfo/VersionDescription.h"
#include "platform/versioninfo/VersionResource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A language id and a code page. In paths the pair is written as the eight hex digits 040C04E4,
// which names the string table that most tests look in.
constexpr TVersionTranslation French1252{0x040C, 0x04E4};

std::string Fixture(const std::string& Name) {
    return std::string(VQ_FIXTURE_DIR) + "/" + Name;
}

// The stream buffer iterators copy raw bytes, so whitespace and zeros survive. A file that can't
// be opened reads as an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncation matters because the damage test rewrites one path many times, and no tail of an
// earlier, longer content may remain. The stream closes on return, so the next reader sees all the
// bytes.
void WriteBytes(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// Creates a directory of its own for one test and removes it with its content at the end of the
// scope, also when an ASSERT leaves the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a modifiable
        // string.
        std::string pattern = (fs::temp_directory_path() / "vq-versioninfo-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(Path); }
    std::string File(const std::string& Name) const { return (fs::path(Path) / Name).string(); }
    std::string Path;
};

// The resource that the tests serialize whole or with one part taken out. Comments is present but
// empty and InternalName is not set at all, so the two situations can be told apart.
VersionResource ProgramLike() {
    VersionResource r;
    r.Fixed = TFixedFileInfo{{1, 7, 0, 4}, {1, 0, 0, 0}};
    r.Translations = std::vector<TVersionTranslation>{French1252};
    r.TableFor(French1252).Strings = {
        {"CompanyName", "Quenlor"}, {"ProductName", "Velquist"},
        {"ProductVersion", "1.0"},  {"FileVersion", "1.7.0.4"},
        {"Comments", ""},           {"LegalCopyright", "Copyright \xC2\xA9 Quenlor"}};
    return r;
}

// Runs every query the program makes; each value returned must lie inside the data.
void QueryEverything(const VersionData& Data) {
    // Bounds of the data held by this object. For a shortened block the end is that of the
    // shortened copy, so a value reaching beyond the cut is caught.
    const auto* begin = Data.Bytes().data();
    const auto* end = begin + Data.Size();
    for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo",
                             "\\StringFileInfo\\040C04E4\\CompanyName",
                             "\\StringFileInfo\\040C04E4\\LegalCopyright"}) {
        // An absent value and an empty one are both acceptable for damaged data. An empty value
        // has no bytes to locate, so its pointer is not compared.
        if (auto v = Data.Query(path); v && !v->Bytes.empty()) {
            ASSERT_GE(v->Bytes.data(), begin);
            ASSERT_LE(v->Bytes.data() + v->Bytes.size(), end);
        }
    }
    (void)Data.Root();
    // Translations gives no value for a table without entries, so front() always has an entry to
    // refer to here.
    if (auto t = Data.Translations())
        for (const char* key : VersionStringKeys) (void)Data.String(t->front(), key);
}

} // namespace

TEST(VersionData, AnswersTheQueriesOfAProgramsBlock) {
    const VersionData data(ProgramLike().Serialize());
    ASSERT_TRUE(data.Root());
    // The extra parentheses keep the commas of the braced list from being taken as separators of
    // macro arguments.
    EXPECT_EQ(data.Root()->FileVersion, (std::array<std::uint16_t, 4>{1, 7, 0, 4}));
    EXPECT_EQ(data.Root()->ProductVersion, (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(data.Query("\\")->Bytes.size(), FixedFileInfoSize);
    ASSERT_TRUE(data.Translations());
    EXPECT_EQ(*data.Translations(), std::vector<TVersionTranslation>{French1252});

    EXPECT_EQ(VersionData::StringPath(French1252, "CompanyName"),
              "\\StringFileInfo\\040C04E4\\CompanyName");
    // Each half is padded to four upper case digits: 0xabc becomes 0ABC and 0xf becomes 000F.
    // Without the padding the two halves could not be told apart.
    EXPECT_EQ(VersionData::StringPath({0xabc, 0xf}, "X"), "\\StringFileInfo\\0ABC000F\\X");

    auto company = data.Query("\\StringFileInfo\\040C04E4\\CompanyName");
    ASSERT_TRUE(company);
    EXPECT_TRUE(company->IsText);
    EXPECT_EQ(company->Bytes.size(), 8u); // "Quenlor" and its terminating zero
    EXPECT_EQ(data.String(French1252, "ProductName"), "Velquist");
    EXPECT_EQ(data.String(French1252, "LegalCopyright"), "Copyright \xC2\xA9 Quenlor");
    // An optional equals a plain value only when it holds one, so this fails for a missing string
    // as well as for a non-empty one.
    EXPECT_EQ(data.String(French1252, "Comments"), ""); // present and empty
    EXPECT_EQ(data.String(French1252, "InternalName"), std::nullopt);
    EXPECT_EQ(data.String({0x0409, 0x04B0}, "CompanyName"), std::nullopt);
    // Path lookup ignores case, both in the names and in the hex digits of the table key.
    EXPECT_EQ(data.Query("\\stringfileinfo\\040c04e4\\companyname")->Bytes.size(), 8u);
    // A string is a leaf. A path that goes on below it finds nothing, rather than falling back to
    // the string's own value.
    EXPECT_FALSE(data.Query("\\StringFileInfo\\040C04E4\\CompanyName\\More"));
}

TEST(VersionData, RepresentsEveryAbsence) {
    VersionResource noRoot = ProgramLike();
    // Only the fixed block goes. The root node still carries its children, so the translations and
    // strings below must stay reachable.
    noRoot.Fixed.reset();
    const VersionData a(noRoot.Serialize());
    EXPECT_FALSE(a.Query("\\"));
    EXPECT_FALSE(a.Root());
    EXPECT_TRUE(a.Translations());
    EXPECT_EQ(a.String(French1252, "ProductName"), "Velquist");

    VersionResource noTable = ProgramLike();
    // No table at all, unlike the empty table further down: here even the raw query for the node
    // fails.
    noTable.Translations.reset();
    const VersionData b(noTable.Serialize());
    EXPECT_TRUE(b.Root());
    EXPECT_FALSE(b.Query("\\VarFileInfo\\Translation"));
    EXPECT_FALSE(b.Translations());

    VersionResource emptyTable = ProgramLike();
    emptyTable.Translations = std::vector<TVersionTranslation>{};
    const VersionData c(emptyTable.Serialize());
    EXPECT_TRUE(c.Query("\\VarFileInfo\\Translation")); // the node is there, with no entry
    EXPECT_FALSE(c.Translations());

    VersionResource two = ProgramLike();
    // The order of the entries must survive the round trip, because callers take the first one as
    // the table to read strings from.
    two.Translations = std::vector<TVersionTranslation>{{0x0409, 0x04B0}, French1252};
    EXPECT_EQ(VersionData(two.Serialize()).Translations()->front(),
              (TVersionTranslation{0x0409, 0x04B0}));

    // No bytes at all, and enough bytes for a header whose node length is 0. Neither may be taken
    // for a root node.
    for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(64, 0)}) {
        const VersionData none(bytes);
        EXPECT_FALSE(none.Query("\\"));
        EXPECT_FALSE(none.Translations());
    }
}

TEST(VersionData, NeverReadsPastItsBytes) {
    const auto whole = ProgramLike().Serialize();
    // Every shorter prefix cuts the root node, whose length then points past the end.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const VersionData cut(std::vector<std::uint8_t>(whole.begin(), whole.begin() + n));
        EXPECT_FALSE(cut.Query("\\")) << n;
        QueryEverything(cut);
    }

    // Lengths that lie: a huge key length, a huge value length, a child of length 0.
    auto badKey = whole;
    // A node starts with a 12 byte header. Bytes 10 and 11 belong to the key length, and bytes 4
    // to 7, changed below, hold the value length.
    badKey[10] = badKey[11] = 0xFF;
    EXPECT_FALSE(VersionData(badKey).Query("\\"));
    auto badValue = whole;
    badValue[4] = badValue[5] = badValue[6] = badValue[7] = 0xFF;
    EXPECT_FALSE(VersionData(badValue).Query("\\"));
    // Offset of the first child in the root node: 12 header bytes and 15 key bytes make 27, padded
    // to 28, then the fixed block follows and is padded to 4 again. The value must follow the
    // layout that Serialize writes, or the next lines damage some other field.
    const std::size_t firstChild = AlignTo4(AlignTo4(12 + 15) + FixedFileInfoSize);
    auto zeroChild = whole;
    std::fill(zeroChild.begin() + firstChild, zeroChild.begin() + firstChild + 4, 0);
    // The root's value lies before its children, so a broken child does not hide it.
    EXPECT_TRUE(VersionData(zeroChild).Root());
    EXPECT_FALSE(VersionData(zeroChild).Translations()); // the walk stops at the broken child

    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        auto bytes = whole;
        const int flips = 1 + int(random() % 4);
        // From 1 to 4 bytes change in a round. A pick may hit the same byte twice or write the
        // value already there, so a round can leave the block valid; only the position of returned
        // values is checked, not their content.
        for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = std::uint8_t(random());
        QueryEverything(VersionData(bytes));
    }
}

TEST(ResourceSection, PacksVersionDataAndIcons) {
    ResourceSection s;
    s.VersionData = ProgramLike().Serialize();
    // Lengths 3 and 5 are not multiples of 4, so the exact lengths have to come back without any
    // padding bytes.
    s.Icons = {{1, 2, 3}, {4, 5, 6, 7, 8}};
    const auto packed = s.Pack();
    auto back = ResourceSection::Unpack(packed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->VersionData, s.VersionData);
    EXPECT_EQ(back->Icons, s.Icons);

    // A section without version data must unpack with the member unset, not as an empty block.
    ResourceSection iconOnly;
    iconOnly.Icons = {{9}};
    back = ResourceSection::Unpack(iconOnly.Pack());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->VersionData);
    EXPECT_EQ(back->Icons.size(), 1u);

    // Unknown records are skipped; a record running past the end ends the reading.
    auto withUnknown = iconOnly.Pack();
    // One record: a four byte tag, the payload length 1 in little endian order, the payload byte
    // 42 and three bytes of padding. A reader that skipped by the bare length would start the next
    // record in the padding and lose the icon.
    const std::vector<std::uint8_t> unknown = {'X', 'X', 'X', 'X', 1, 0, 0, 0, 42, 0, 0, 0};
    // Offset 8 is just behind the section header, so the unknown record comes before the icon
    // record.
    withUnknown.insert(withUnknown.begin() + 8, unknown.begin(), unknown.end());
    EXPECT_EQ(ResourceSection::Unpack(withUnknown)->Icons.size(), 1u);
    // Below 8 bytes the header is incomplete and nothing is returned. From 8 on the result holds
    // the records read up to the cut, and version data is either complete or absent.
    for (std::size_t n = 0; n < packed.size(); ++n) {
        auto cut = ResourceSection::Unpack(std::span(packed).first(n));
        EXPECT_EQ(cut.has_value(), n >= 8) << n;
        if (cut && cut->VersionData) {
            EXPECT_EQ(cut->VersionData, s.VersionData);
        }
    }
    auto wrongMagic = packed;
    wrongMagic[0] = 'W';
    EXPECT_FALSE(ResourceSection::Unpack(wrongMagic));
}

// One fixture program and what reading it must give. When HasData is false the loop stops after
// the icon check, so the version fields of such a row are not used and may be null.
struct FileCase {
    const char* Fixture;
    bool HasData;
    bool HasRoot;
    bool HasTranslation;
    const char* ProductVersion; // nullptr: missing
    const char* FileVersion;
    std::size_t CommentsLength;
    bool HasIcon;
};

TEST(VersionInfoFile, ReadsTheBlocksTheBuildPlaced) {
    // Most rows differ from the first in one property. The second and third both lack version
    // data, but the third still has an icon, which shows that the two are found independently.
    const FileCase cases[] = {
        {"vq_fixture_program", true, true, true, "1.0", "1.7.0.4", 0, true},
        {"vq_fixture_plain", false, false, false, nullptr, nullptr, 0, false},
        {"vq_fixture_no_version_data", false, false, false, nullptr, nullptr, 0, true},
        {"vq_fixture_no_root", true, false, true, "1.0", "1.7.0.4", 0, true},
        {"vq_fixture_no_translation", true, true, false, "1.0", "1.7.0.4", 0, true},
        {"vq_fixture_no_product_version", true, true, true, nullptr, "1.7.0.4", 0, true},
        {"vq_fixture_long_value", true, true, true, "1.0", "1.7.0.4", 300, true},
        {"vq_fixture_other_icon", true, true, true, "1.0", "1.7.0.4", 0, true},
        {"vq_fixture_no_icon", true, true, true, "1.0", "1.7.0.4", 0, false},
        {"vq_fixture_next_release", true, true, true, "1.1", "1.7.0.5", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const std::string path = Fixture(c.Fixture);
        ASSERT_TRUE(fs::exists(path));
        const auto data = ReadFileVersionInfo(path);
        // A size of 0 stands for no version data, so the size query and the read must agree on
        // each file.
        EXPECT_EQ(FileVersionInfoSize(path) > 0, c.HasData);
        ASSERT_EQ(data.has_value(), c.HasData);
        const auto icon = ExtractFileIcon(path);
        ASSERT_EQ(icon.has_value(), c.HasIcon);
        if (icon) {
            // An icon comes back as the bytes of a PNG file, whose signature starts with 0x89 and
            // the letters PNG.
            EXPECT_EQ(std::string(icon->begin(), icon->begin() + 4), "\x89PNG");
        }
        if (!data) continue;
        EXPECT_EQ(data->Size(), FileVersionInfoSize(path));
        EXPECT_EQ(data->Root().has_value(), c.HasRoot);
        if (c.HasRoot) {
            // The fixed block and the FileVersion string are stored separately, and both are held
            // against the same column.
            EXPECT_EQ(VersionQuadText(data->Root()->FileVersion), c.FileVersion);
        }
        EXPECT_EQ(data->Translations().has_value(), c.HasTranslation);
        // The null pointer has to be turned into an empty optional first, since a std::string
        // can't be made from it.
        EXPECT_EQ(data->String(French1252, "ProductVersion"),
                  c.ProductVersion ? std::optional<std::string>(c.ProductVersion) : std::nullopt);
        EXPECT_EQ(data->String(French1252, "FileVersion"), c.FileVersion);
        EXPECT_EQ(data->String(French1252, "Comments")->size(), c.CommentsLength);
        EXPECT_EQ(data->String(French1252, "CompanyName"), "Quenlor");
        EXPECT_EQ(data->String(French1252, "OriginalFilename"), "");
        EXPECT_EQ(data->String(French1252, "LegalTrademarks"), "");
    }
    EXPECT_NE(ExtractFileIcon(Fixture("vq_fixture_other_icon")),
              ExtractFileIcon(Fixture("vq_fixture_program")));
    // Index 1 asks for a second icon, which this fixture does not have.
    EXPECT_FALSE(ExtractFileIcon(Fixture("vq_fixture_program"), 1));
    const auto next = ReadFileVersionInfo(Fixture("vq_fixture_next_release"));
    EXPECT_EQ(VersionQuadText(next->Root()->ProductVersion), "1.1.0.0");
    EXPECT_EQ(next->String(French1252, "InternalName"), "updates.quenlor.example");
}

TEST(VersionInfoFile, AnyOtherPathHasNoVersionData) {
    TempDir dir;
    WriteBytes(dir.File("text"), {'h', 'e', 'l', 'l', 'o', '\n'});
    WriteBytes(dir.File("empty"), {});
    const auto elfHeaderOnly = ReadBytes(Fixture("vq_fixture_program"));
    // 64 bytes are the size of a 64-bit ELF header. The file still starts like a program, but the
    // section table its header points to is gone.
    WriteBytes(dir.File("header"), {elfHeaderOnly.begin(), elfHeaderOnly.begin() + 64});
    // A plain open for reading waits until some process opens the other end, and none ever does
    // here. A reader that did so would hang the test.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0); // must not block
    for (const std::string& path :
         {dir.File("text"), dir.File("empty"), dir.File("header"), dir.File("missing"),
          dir.File("fifo"), dir.Path, std::string("/dev/null"), std::string("")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FileVersionInfoSize(path), 0u);
        EXPECT_FALSE(ReadFileVersionInfo(path));
        EXPECT_FALSE(ExtractFileIcon(path));
    }
}

TEST(VersionInfoFile, DamagedProgramFilesAreReadSafely) {
    TempDir dir;
    const std::string original = Fixture("vq_fixture_program");
    const auto whole = ReadBytes(original);
    // The undamaged section is the reference for all comparisons below.
    const auto expected = ReadElfSection(original, VersionSectionName, MaxResourceSectionSize);
    ASSERT_TRUE(expected);
    const std::string path = dir.File("damaged");

    // Cut short anywhere: the section is read whole or not at all.
    for (std::size_t n = 0; n < whole.size(); n += 1 + n / 16) {
        WriteBytes(path, {whole.begin(), whole.begin() + std::ptrdiff_t(n)});
        const auto section = ReadElfSection(path, VersionSectionName, MaxResourceSectionSize);
        if (section) {
            EXPECT_EQ(*section, *expected) << n;
        }
        (void)ReadFileVersionInfo(path);
    }

    // Bytes changed in the ELF header and in the section headers at the end.
    std::mt19937 random(11);
    int intact = 0;
    for (int round = 0; round < 400; ++round) {
        auto bytes = whole;
        for (int i = 0; i < 4; ++i) {
            // Even rounds hit the first 64 bytes, the ELF header; odd rounds hit the last 2048
            // bytes. The subtraction needs a fixture of at least 2048 bytes.
            const std::size_t at =
                round % 2 == 0 ? random() % 64 : bytes.size() - 1 - random() % 2048;
            bytes[at] = std::uint8_t(random());
        }
        WriteBytes(path, bytes);
        const auto section = ReadElfSection(path, VersionSectionName, MaxResourceSectionSize);
        if (section) {
            // A changed header may point at other bytes of the file, so the content may differ,
            // but a section can't be larger than the file it came from.
            EXPECT_LE(section->size(), whole.size());
            intact += *section == *expected;
        }
        // Altered bytes may still be accepted as version data, so queries on them must stay within
        // bounds too.
        if (auto data = ReadFileVersionInfo(path)) QueryEverything(*data);
        (void)ExtractFileIcon(path);
    }

    // Without this count the loop would also pass with a reader that refuses every file.
    EXPECT_GT(intact, 0); // changes in unused header bytes leave the section readable

    // A size limit below the section's size refuses it.
    EXPECT_FALSE(ReadElfSection(original, VersionSectionName, expected->size() - 1));
}

TEST(VersionDescription, ReadsTheBuildsDescription) {
    VersionDescription d;
    std::string error;
    ASSERT_TRUE(ParseVersionDescription("# comment\n\nfile_version=2.3\r\n"
                                        "translation=0409 04B0\n",
                                        d, error) == false);
    EXPECT_EQ(error, "line 4: translation needs 8 hex digits: 0409 04B0");

    // A string key without a table goes to the table of the translation, here 040904B0, while
    // string.040C04E4.B names its own. For a repeated key the last value wins, and a line is split
    // at its first equals sign, so B is x=y.
    ASSERT_TRUE(ParseVersionDescription("file_version=2.3\ntranslation=040904b0\n"
                                        "string.A=1\nstring.A=2\nstring.040C04E4.B=x=y\n"
                                        "icon=/tmp/i.png\n",
                                        d, error))
        << error;
    EXPECT_TRUE(d.HasVersionData);
    const VersionData data(d.Resource.Serialize());
    EXPECT_EQ(VersionQuadText(data.Root()->FileVersion), "2.3.0.0");
    // No product version is given, so it takes the file version, and the missing parts are filled
    // with 0.
    EXPECT_EQ(VersionQuadText(data.Root()->ProductVersion), "2.3.0.0");
    EXPECT_EQ(data.Translations()->front(), (TVersionTranslation{0x0409, 0x04B0}));
    EXPECT_EQ(data.String({0x0409, 0x04B0}, "A"), "2");
    EXPECT_EQ(data.String(French1252, "B"), "x=y");
    EXPECT_EQ(d.IconPaths, std::vector<std::string>{"/tmp/i.png"});

    const std::pair<const char*, const char*> bad[] = {
        {"file_version=1.2.3.4.5", "line 1: not a version: 1.2.3.4.5"},
        {"product_version=1.70000", "line 1: not a version: 1.70000"},
        {"root=yes", "line 1: root takes only none"},
        {"colour=blue", "line 1: unknown setting colour"},
        {"\nno equals sign", "line 2: no '='"},
        {"string.=x", "line 1: bad string key"},
    };
    for (const auto& [text, message] : bad) {
        EXPECT_FALSE(ParseVersionDescription(text, d, error)) << text;
        EXPECT_EQ(error, message);
    }
}

TEST(VersionDescription, GeneratorWritesNothingForABadDescription) {
    TempDir dir;
    const std::string description = dir.File("d.txt"), block = dir.File("b.bin");
    WriteBytes(description, {'r', 'o', 'o', 't', '=', 'x', '\n'});
    // The error output is dropped because this run is meant to fail.
    const std::string command =
        std::string(VQ_VERSIONGEN) + " " + description + " " + block + " 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    // A failed run must leave no output behind, not even an empty file.
    EXPECT_FALSE(fs::exists(block));

    // Neither a translation nor a table is named, yet the string is found below under French1252,
    // which is therefore the default table.
    const std::string good = "file_version=1.2.3.4\nstring.ProductName=P\n";
    WriteBytes(description, {good.begin(), good.end()});
    ASSERT_EQ(std::system((std::string(VQ_VERSIONGEN) + " " + description + " " + block).c_str()),
              0);
    const auto bytes = ReadBytes(block);
    // The generator's output is the content of a resource section, so the same unpacking applies
    // as for a section read from a program.
    const auto section = ResourceSection::Unpack(bytes);
    ASSERT_TRUE(section && section->VersionData);
    EXPECT_EQ(VersionData(*section->VersionData).String(French1252, "ProductName"), "P");
    EXPECT_TRUE(section->Icons.empty());
}
