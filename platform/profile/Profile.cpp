/*
 * Treats INI text as byte ranges instead of building a model of it, so that a change can copy
 * everything around it untouched. SplitLines cuts the text, Classify judges each line, and
 * FindValue and SetValue walk the results with the same rules. ReadString and WriteString add the
 * file access around those two. Nothing is cached: each call loads the file again, and a write
 * resolves links, checks the names, fills a temporary file and renames it, in that order.
 */
#include "platform/profile/Profile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// No '\n' here, since lines are split at it first. A name passed in with a trailing '\r' is
// trimmed, while one with a trailing '\n' keeps it and SetValue refuses it.
constexpr std::string_view Blanks = " \t\r\v\f";
constexpr std::string_view Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(Blanks);
    // Text of blanks only ends here; substr would throw for a start of npos.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(Blanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, independent of the locale. Bytes of UTF-8 letters outside
        // ASCII must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One line of the file: [Begin, ContentEnd) is its text, [ContentEnd, End) its
// line ending ("\n", "\r\n" or nothing on an unterminated last line).
struct TLine {
    std::size_t Begin, ContentEnd, End;
};

std::vector<TLine> SplitLines(std::string_view Text) {
    std::vector<TLine> lines;
    std::size_t pos = 0;
    while (pos < Text.size()) {
        const auto nl = Text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back({pos, Text.size(), Text.size()});
            break;
        }
        // For "a=1\r\n" at the start, nl is 4, so the text ends at 3 and the line at 5. Testing nl
        // > pos first keeps nl - 1 from wrapping when the file begins with an empty line.
        const std::size_t contentEnd = nl > pos && Text[nl - 1] == '\r' ? nl - 1 : nl;
        lines.push_back({pos, contentEnd, nl + 1});
        pos = nl + 1;
    }
    return lines;
}

// Other covers comments, unclosed headers and lines without a key. SetValue needs it apart from
// Blank to find where a section's content ends.
enum class TKind { Blank, Other, Section, Key };

// The views point into the text given to Classify and are valid only as long as that text.
struct TEntry {
    TKind Kind = TKind::Other;
    std::string_view Name;  // section or key name, trimmed
    std::string_view Value; // key value, trimmed
};

// "[ Net ] x" is the section "Net", the rest being ignored, and "a = b=c" is the key "a" with the
// value "b=c". The bracket test comes first, so "[a=b" without a closing bracket is Other and not
// a key.
TEntry Classify(std::string_view Content) {
    const auto t = Trim(Content);
    if (t.empty()) return {TKind::Blank, {}, {}};
    if (t.front() == '[') {
        const auto close = t.find(']');
        if (close == std::string_view::npos) return {};
        return {TKind::Section, Trim(t.substr(1, close - 1)), {}};
    }
    if (t.front() == ';' || t.front() == '#') return {};
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    const auto name = Trim(t.substr(0, eq));
    if (name.empty()) return {};
    return {TKind::Key, name, Trim(t.substr(eq + 1))};
}

std::string_view ContentOf(std::string_view Text, const TLine& Line) {
    auto content = Text.substr(Line.Begin, Line.ContentEnd - Line.Begin);
    // With the mark left on, a "[Main]" in the first line would not begin with '[' and its section
    // would be missed. The offsets in Line still include the mark, so copied text keeps it.
    if (Line.Begin == 0 && content.starts_with(Bom)) content.remove_prefix(Bom.size());
    return content;
}

// Takes off one pair at most. The size test keeps a lone quote character, which is its own front
// and back, as it is.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The first line ending decides for the whole text, even when later lines differ.
std::string LineEndingOf(std::string_view Text) {
    const auto nl = Text.find('\n');
    if (nl != std::string_view::npos && nl > 0 && Text[nl - 1] == '\r') return "\r\n";
    return "\n";
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Reads errno, so call it before another system call can change it.
std::string ErrnoText(const char* What) {
    return std::string(What) + ": " + std::strerror(errno);
}

// Reads the whole file. Missing file: empty text, Existed false. Only a
// regular file of at most MaxFileSize bytes is read: a FIFO, a device or a
// folder at the path fails at once instead of blocking or reading forever.
bool ReadWholeFile(const std::string& Path, std::string& Text, bool& Existed, struct stat& Info,
                   std::string& Error) {
    Text.clear();
    Existed = false;
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A missing file counts as success, which lets WriteString go on from empty text and
        // create it.
        if (errno == ENOENT) return true;
        Error = ErrnoText("cannot open");
        return false;
    }
    Existed = true;
    bool ok = ::fstat(fd, &Info) == 0;
    if (!ok) Error = ErrnoText("cannot read");
    if (ok && !S_ISREG(Info.st_mode)) {
        ok = false;
        Error = "not a regular file";
    }
    if (ok && Info.st_size > off_t(TProfile::MaxFileSize)) {
        ok = false;
        Error = "larger than " + std::to_string(TProfile::MaxFileSize) + " bytes";
    }
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            Error = ErrnoText("cannot read");
        }
        if (n <= 0) break;
        Text.append(buffer, std::size_t(n));
        if (Text.size() > TProfile::MaxFileSize) { // grew while being read
            ok = false;
            Error = "larger than " + std::to_string(TProfile::MaxFileSize) + " bytes";
        }
    }
    ::close(fd);
    // No partly read text leaves this function, so a caller cannot mistake it for the whole file.
    if (!ok) Text.clear();
    return ok;
}

// One write may take fewer bytes than asked for; the loop goes on with the remainder until none is
// left.
bool WriteAll(int fd, std::string_view Data) {
    while (!Data.empty()) {
        const ssize_t n = ::write(fd, Data.data(), Data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Data.remove_prefix(std::size_t(n));
    }
    return true;
}

// The file the path names: a symbolic link is followed, so that the link stays.
std::string TargetOf(const std::string& Path) {
    struct stat info;
    if (::lstat(Path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(Path.c_str(), nullptr)) {
            std::string target = real;
            ::free(real);
            return target;
        }
    }
    return Path;
}

// Gives each temporary file of this process its own name, across objects and threads; the process
// id in the name separates processes.
std::atomic<unsigned> TempCounter{0};

} // namespace

TProfile::TProfile(std::string FileName) : FFileName(std::move(FileName)) {}

std::optional<std::string> TProfile::FindValue(std::string_view Text, std::string_view Section,
                                               std::string_view Key) {
    Section = Trim(Section);
    Key = Trim(Key);
    bool inSection = false;
    for (const auto& line : SplitLines(Text)) {
        const auto entry = Classify(ContentOf(Text, line));
        if (entry.Kind == TKind::Section) {
            // Reaching the next header ends the search, even when it repeats the same name.
            if (inSection) return std::nullopt; // only the first section of the name counts
            inSection = SameName(entry.Name, Section);
        } else if (inSection && entry.Kind == TKind::Key && SameName(entry.Name, Key)) {
            // Unquoting comes before the cut: a quoted value of 1023 bytes is returned whole,
            // whereas cutting first would drop its closing quote and leave the opening one.
            return std::string(Unquote(entry.Value).substr(0, MaxValueLength));
        }
    }
    return std::nullopt;
}

std::optional<std::string> TProfile::SetValue(std::string_view Text, std::string_view Section,
                                              std::string_view Key, std::string_view Value) {
    Section = Trim(Section);
    Key = Trim(Key);
    // Refuses what would not read back as written. A line break would start another line, and the
    // Classify test catches keys such as ";x" or "[x", which would be read as a comment or a
    // header. Only Kind is used from that result, because its views point into a temporary string.
    if (Section.empty() || Key.empty() || HasLineBreak(Section) || HasLineBreak(Key) ||
        HasLineBreak(Value) || Section.find(']') != std::string_view::npos ||
        Key.find('=') != std::string_view::npos ||
        Classify(std::string(Key) + "=").Kind != TKind::Key)
        return std::nullopt;

    const std::string eol = LineEndingOf(Text);
    const auto lines = SplitLines(Text);
    std::size_t header = 0;
    while (header < lines.size()) {
        const auto entry = Classify(ContentOf(Text, lines[header]));
        if (entry.Kind == TKind::Section && SameName(entry.Name, Section)) break;
        ++header;
    }

    std::string out;
    // Adding k=2 in section B to "[A]\nx=1" gives "[A]\nx=1\n\n[B]\nk=2\n": one line ending closes
    // the last line and another makes the blank line. A last line that is already blank gets no
    // second one.
    if (header == lines.size()) { // new section at the end of the file
        out = Text;
        if (!out.empty() && out.back() != '\n') out += eol;
        if (!lines.empty() && Classify(ContentOf(Text, lines.back())).Kind != TKind::Blank)
            out += eol;
        out.append("[").append(Section).append("]").append(eol);
        out.append(Key).append("=").append(Value).append(eol);
        return out;
    }

    // Starts at the header, so a section without content gets its key directly below it. In
    // "[A]\nx=1\n\n[B]\n" a new key of A goes after x=1, and the blank line stays before [B].
    std::size_t lastFilled = header;
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
        const auto entry = Classify(ContentOf(Text, lines[i]));
        if (entry.Kind == TKind::Section) break;
        // The first match is the one FindValue reads. The whole line is rebuilt, so "  Port = 80"
        // set to 81 becomes "Port=81", without its indent and inner blanks.
        if (entry.Kind == TKind::Key && SameName(entry.Name, Key)) { // replace the value
            out.append(Text.substr(0, lines[i].Begin));
            out.append(entry.Name).append("=").append(Value);
            out.append(Text.substr(lines[i].ContentEnd));
            return out;
        }
        if (entry.Kind != TKind::Blank) lastFilled = i;
    }

    // A new key after the last non-blank line of the section.
    const TLine& after = lines[lastFilled];
    out.append(Text.substr(0, after.End));
    // Equal ends mean an unterminated last line; without this the new key would be glued to it.
    if (after.ContentEnd == after.End) out += eol;
    out.append(Key).append("=").append(Value).append(eol);
    out.append(Text.substr(after.End));
    return out;
}

std::string TProfile::ReadString(std::string_view Section, std::string_view Key,
                                 std::string_view Default) const {
    std::string text, error;
    bool existed = false;
    struct stat info;
    if (ReadWholeFile(FFileName, text, existed, info, error) && existed) {
        if (auto value = FindValue(text, Section, Key)) return *value;
    }
    return std::string(Default.substr(0, MaxValueLength));
}

bool TProfile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
    FErrorText.clear();
    const std::string target = TargetOf(FFileName);
    std::string text;
    bool existed = false;
    struct stat info {};
    if (!ReadWholeFile(target, text, existed, info, FErrorText)) return false;
    // A file the user made read-only is not replaced behind their back.
    if (existed && ::access(target.c_str(), W_OK) != 0) {
        FErrorText = ErrnoText("not writable");
        return false;
    }
    // Done before any file is created, so a refused name or value leaves nothing to clean up.
    const auto updated = SetValue(text, Section, Key, Value);
    if (!updated) {
        FErrorText = "invalid section name, key name or value";
        return false;
    }

    // Temporary file beside the target, so that the rename stays on one file system.
    const auto slash = target.rfind('/');
    // "/etc/app.ini" gives the folder "/etc/" and a temporary name like
    // "/etc/.app.ini.1234.0.tmp"; a bare "app.ini" gives "." and "./.app.ini.1234.0.tmp".
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + (slash == std::string::npos ? "/." : ".") + base + "." +
               std::to_string(::getpid()) + "." + std::to_string(TempCounter++) + ".tmp";
        // O_EXCL makes the open fail when the name is taken, so an existing file is not
        // overwritten. Only that failure is retried, with the next counter value.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        FErrorText = ErrnoText("cannot create a temporary file");
        return false;
    }
    bool ok = true;
    // The mode given to open is narrowed by the umask, so the old permissions are set explicitly;
    // the mask drops the file type bits.
    if (existed && ::fchmod(fd, info.st_mode & 07777) != 0) ok = false;
    if (ok && !WriteAll(fd, *updated)) ok = false;
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (!ok) FErrorText = ErrnoText("cannot write");
    // Closing can report a delayed write error. It runs after a failure too, but then the first
    // message is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        FErrorText = ErrnoText("cannot write");
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        FErrorText = ErrnoText("cannot replace");
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the file is already complete either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
