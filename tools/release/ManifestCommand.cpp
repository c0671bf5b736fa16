/*
 * Adds or replaces one program's entry in an update manifest and leaves the rest of the text as it
 * was. RunManifestCommand gathers the fields from the arguments and the program file, and
 * WriteManifestEntry edits the text at offsets that ScanElements found. The new text is parsed
 * again and compared with the fields before the file is touched. Checks therefore run from the
 * program through the values to the document, and saving comes last.
 */
#include "tools/release/ManifestCommand.h"

#include "tools/release/ReleaseCommand.h"
#include "update/ManifestReader.h"
#include "update/UpdatePaths.h"
#include "update/UpdateSignature.h"
#include "update/VersionCheck.h"

#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace {

constexpr qint64 MaxManifestBytes = 1 << 20;

// One element by its offsets into the scanned text. Tag is a view of what stands between "<" and
// ">", attributes included, so the text must outlive the element. Parent is an index into the same
// vector, SIZE_MAX at the top level.
struct TElement {
    std::string_view Tag;
    std::size_t Open;      // offset of the opening "<"
    std::size_t Close = 0; // offset of the closing tag's "<" (of "<" for <X/>)
    std::size_t End = 0;   // offset after the closing tag's ">"
    std::size_t Parent = SIZE_MAX;
    bool Closed = false;
    bool Empty = false; // written <X/>
};

// The elements of the document as a person reads it: comments "<!-- -->"
// (whatever they hold), declarations "<!...>" and processing instructions
// "<?...?>" are skipped, and <X/> is an element without content. A closing
// tag closes the innermost open element whatever its name, as the program's
// reader does. The result is read back with the program's reader before it
// is written, so any difference between the two readings is caught there.
std::vector<TElement> ScanElements(std::string_view Text) {
    std::vector<TElement> elements;
    // Index of the innermost open element; SIZE_MAX while none is open. Parent links serve as the
    // stack. For "<A><B/></A>" the result is A with Open 0, Close 7, End 11 and B with Open 3,
    // Close 3, End 7, Parent 0.
    std::size_t current = SIZE_MAX;
    for (std::size_t pos = 0;;) {
        const std::size_t open = Text.find('<', pos);
        if (open == std::string_view::npos) break;
        // Tested before looking for ">", because a comment may hold tags and ">" of its own.
        if (Text.substr(open).starts_with("<!--")) {
            const std::size_t end = Text.find("-->", open + 4);
            // An unterminated comment or tag ends the scan; the elements found so far are
            // returned, those still open with Closed false.
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        const std::size_t close = Text.find('>', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view tag = Text.substr(open + 1, close - open - 1);
        pos = close + 1;
        if (tag.empty() || tag.front() == '?' || tag.front() == '!') continue;
        if (tag.front() == '/') {
            // A closing tag with nothing open is ignored.
            if (current == SIZE_MAX) continue;
            elements[current].Close = open;
            elements[current].End = pos;
            elements[current].Closed = true;
            current = elements[current].Parent;
        } else if (tag.back() == '/') {
            // Complete at once, so current does not change. Tag keeps the trailing "/".
            elements.push_back(TElement{tag, open, open, pos, current, true, true});
        } else {
            elements.push_back(TElement{tag, open, 0, 0, current});
            current = elements.size() - 1;
        }
    }
    return elements;
}

// The first line carries no indentation: a replacement starts where the old "<" stood, and the
// other callers put two spaces in front. The values go in unescaped, hence the check by
// PlainValue.
std::string EntryText(const TManifestEntryFields& Entry) {
    return "<PROGRAM NAME=\"" + Entry.Name + "\">\n    <VERSION>" + Entry.Version +
           "</VERSION>\n    <FILENAME>" + Entry.FileName + "</FILENAME>\n    <DATETIME>" +
           Entry.DateTime + "</DATETIME>\n  </PROGRAM>";
}

// A value the reader gives back unchanged: no markup, quotes or line breaks.
bool PlainValue(const std::string& Value) {
    return Value.find_first_of("<>\"\r\n") == std::string::npos;
}

bool ReadDocument(const QString& Path, std::string& Text, std::string& Error) {
    QFile file(Path);
    // A manifest that does not exist yet is no error; Text stays as it was, and an empty one makes
    // WriteManifestEntry start a new document.
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        Error = Path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    // One byte more than allowed is asked for, so that an oversized file shows without being read
    // whole.
    const QByteArray bytes = file.read(MaxManifestBytes + 1);
    if (bytes.size() > MaxManifestBytes) {
        Error = Path.toStdString() + ": larger than the 1 MiB a manifest may have";
        return false;
    }
    Text.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

} // namespace

std::optional<std::string> WriteManifestEntry(std::string_view Document,
                                              const TManifestEntryFields& Entry,
                                              std::string& Error) {
    const std::string entry = EntryText(Entry);
    // Nothing but white space counts as no document, so a complete one is built around the entry.
    if (Document.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<QUENLOR>\n  " + entry +
               "\n</QUENLOR>\n";

    const std::vector<TElement> elements = ScanElements(Document);
    std::size_t root = SIZE_MAX;
    for (std::size_t i = 0; i < elements.size() && root == SIZE_MAX; ++i)
        if (elements[i].Tag.starts_with("QUENLOR")) root = i;
    if (root == SIZE_MAX) {
        Error = "no QUENLOR element";
        return std::nullopt;
    }
    // The program takes the first element after the root's opening tag whose
    // tag begins with the entry's.
    const std::string tag = "PROGRAM NAME=\"" + Entry.Name + '"';
    // A copy with the same offsets as Document; they hold because just one edit is made before
    // returning.
    std::string text(Document);
    for (std::size_t i = root + 1; i < elements.size(); ++i) {
        const TElement& e = elements[i];
        // The tag searched for ends with the closing quote, so an entry named "App" does not match
        // "App2". Attributes after the name are allowed, but a replacement drops them.
        if (!e.Tag.starts_with(tag)) continue;
        // Without a closing tag End is 0, and there is no telling how much to replace.
        if (!e.Closed) {
            Error = "the entry " + tag + " is not closed";
            return std::nullopt;
        }
        // Covers the old entry from its "<" through its closing ">", with everything nested in it.
        return text.replace(e.Open, e.End - e.Open, entry);
    }
    // A new entry goes last in the root, or at the end of a root left open.
    const TElement& r = elements[root];
    // Inserted right before the root's closing tag, which moves down behind the new line.
    if (r.Closed && !r.Empty) return text.insert(r.Close, "  " + entry + "\n");
    if (!text.ends_with('\n')) text += '\n';
    return text + "  " + entry + "\n";
}

int RunManifestCommand(const std::vector<std::string>& Args) {
    const char* usage = "usage: velquist-release manifest [--name NAME] [--date DATE] "
                        "UPDATE.XML PROGRAM URL";
    TManifestEntryFields entry;
    std::optional<std::string> name;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        // An option that comes last, without a value, is counted among the positional arguments.
        if (Args[i] == "--name" && i + 1 < Args.size()) {
            name = Args[++i];
        } else if (Args[i] == "--date" && i + 1 < Args.size()) {
            entry.DateTime = Args[++i];
        } else {
            positional.push_back(Args[i]);
        }
    }
    if (positional.size() != 3) {
        ReleaseError(usage);
        return ExitUsage;
    }
    const std::string& manifestPath = positional[0];
    const std::string& program = positional[1];
    entry.FileName = positional[2];
    // An explicit --name wins, even an empty one, which the check of the values below then
    // refuses.
    entry.Name = name.value_or(ProgramNameOf(program));
    if (entry.DateTime.empty())
        entry.DateTime = QDate::currentDate().toString(Qt::ISODate).toStdString();

    // The version is taken from the program itself and cannot be given by hand, so the manifest
    // and the file agree.
    if (!GetFileVersionText(program, entry.Version)) {
        ReleaseError(program + ": no version data");
        return ExitNoVersionData;
    }
    if (!HasSignatureBlock(program)) {
        ReleaseError(program + ": not signed (velquist-release sign)");
        return ExitBadSignature;
    }
    if (!entry.FileName.starts_with("http://") && !entry.FileName.starts_with("https://")) {
        ReleaseError("the address must begin with http:// or https://");
        return ExitUsage;
    }
    // Version is not in this list; the comparison after reading back covers it together with the
    // others.
    for (const std::string* value : {&entry.Name, &entry.FileName, &entry.DateTime}) {
        if (value->empty() || !PlainValue(*value)) {
            ReleaseError("'" + *value + "': empty, or holds < > \" or a line break");
            return ExitUsage;
        }
    }

    const QString path = QFile::decodeName(manifestPath.c_str());
    std::string document, error;
    if (!ReadDocument(path, document, error)) {
        ReleaseError(error);
        return ExitUsage;
    }
    const auto written = WriteManifestEntry(document, entry, error);
    if (!written) {
        ReleaseError(manifestPath + ": " + error);
        return ExitUsage;
    }
    // Read back as the program reads it.
    TManifestTree tree;
    ParseManifest(*written, tree);
    const TProgramEntry check = FindProgramEntry(tree, entry.Name);
    // Catches edits that look right in the text but that the reader finds elsewhere or not at all.
    // Nothing has been saved at this point, so the old manifest remains.
    if (!check.Found || check.Version != entry.Version || check.FileName != entry.FileName ||
        check.DateTime != entry.DateTime) {
        ReleaseError(manifestPath + ": the entry would not read back as written; not changed");
        return ExitUsage;
    }
    // QSaveFile writes to a temporary file and replaces the manifest on commit; if any of the
    // three steps fails, the old manifest is kept.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(written->data(), qint64(written->size())) != qint64(written->size()) ||
        !out.commit()) {
        ReleaseError(manifestPath + ": " + out.errorString().toStdString());
        return ExitUsage;
    }
    std::printf("%s: %s %s %s (%s)\n", manifestPath.c_str(), entry.Name.c_str(),
                entry.Version.c_str(), entry.FileName.c_str(), entry.DateTime.c_str());
    return ExitOk;
}
