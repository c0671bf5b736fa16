// TProfile: one INI file read and written key by key, in the manner of the
// classic private-profile functions.
//
// Reading: a line whose first non-blank character is '[' and that holds a ']'
// starts a section named by the trimmed text between them. Inside a section, a
// line holding '=' is a key: the trimmed text before the first '=' is its name,
// the trimmed text after it its value. Lines starting with ';' or '#', lines
// without '=', and lines before the first section are never keys. Section and
// key names match without regard to ASCII case; the first section of a name
// and the first key of a name in it count. A value enclosed in a matching pair
// of single or double quotes loses the pair. Values are cut to MaxValueLength
// bytes. There are no inline comments: "a=1 ; x" has the value "1 ; x".
// Lines end in "\n" or "\r\n"; a UTF-8 byte order mark at the start is skipped.
// Only a regular file of at most MaxFileSize bytes is read; anything else at
// the path (a FIFO, a device, a folder, a larger file) reads as a file that
// cannot be read, and is not replaced by a write.
//
// Writing: an existing key's line becomes "Name=Value" (the name as the file
// spells it, the line's own line ending); a new key goes after the last
// non-blank line of its section; a new section goes at the end of the file,
// after a blank line when the file has content. Every other byte of the file
// stays as it was. New lines use the file's line ending ("\n" for a new file).
// The file is replaced atomically: a temporary file beside it is written,
// flushed to disk and renamed over it, with the old file's permissions. A
// failed write returns false and leaves the old file as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class TProfile {
public:
    static constexpr std::size_t MaxValueLength = 1023;
    static constexpr std::size_t MaxFileSize = 1024 * 1024;

    explicit TProfile(std::string FileName);

    const std::string& FileName() const { return FFileName; }

    // The value of Key in Section, or Default (cut to MaxValueLength) when the
    // file, the section or the key is missing or the file cannot be read.
    std::string ReadString(std::string_view Section, std::string_view Key,
                           std::string_view Default) const;

    // Sets Key in Section to Value, creating the file, the section and the key
    // as needed. Returns false when the file could not be replaced, or when a
    // name or the value cannot be stored (an empty name, a line break in any of
    // them, '=' in the key, ']' in the section); ErrorText() then says why.
    bool WriteString(std::string_view Section, std::string_view Key, std::string_view Value);

    // Why the last WriteString failed (empty after a success).
    const std::string& ErrorText() const { return FErrorText; }

    // The same rules on the file's text, without the file.
    static std::optional<std::string> FindValue(std::string_view Text, std::string_view Section,
                                                std::string_view Key);
    // The text with Key set; nothing when a name or the value cannot be stored.
    static std::optional<std::string> SetValue(std::string_view Text, std::string_view Section,
                                               std::string_view Key, std::string_view Value);

private:
    std::string FFileName;
    std::string FErrorText;
};
