/*
 * Writes a file whole or not at all, and swaps a program file for a new one by renames, so that a
 * failing step can be undone. ReplaceProgramFile moves P aside to O, moves N to P, then compares
 * file identities to see that P is now the file N was. Its deletions and renames go through
 * TFileOps, while file modes are read and set by direct system calls.
 */
#include "update/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(int Error) {
    return std::strerror(Error);
}

// lstat does not follow links, so a symbolic link counts as a file here even when its target is
// missing.
bool FileExists(const std::string& Path) {
    struct stat st;
    return ::lstat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Quoted(const std::string& Path) {
    return '"' + Path + '"';
}

} // namespace

const TFileOps& SystemFileOps() {
    static const TFileOps ops{
        [](const std::string& From, const std::string& To) {
            return std::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
        },
        [](const std::string& Path) { return ::unlink(Path.c_str()) == 0 ? 0 : errno; }};
    return ops;
}

std::string WriteNewFile(const std::string& N, std::string_view Data) {
    // The temporary file lies in N's own directory because rename cannot cross file systems.
    std::string temporary = N + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return "Cannot write " + N + ": " + Reason(errno);
    int error = 0;
    // A write may take part of the data; the next one then says why not all.
    for (std::size_t done = 0; done < Data.size() && error == 0;) {
        const ssize_t n = ::write(fd, Data.data() + done, Data.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    // Synced before the rename; otherwise a crash could leave the name N on data that never
    // reached the disk.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), N.c_str()) != 0) error = errno;
    if (error == 0) return {};
    ::unlink(temporary.c_str());
    return "Cannot write " + N + ": " + Reason(error);
}

TReplaceResult ReplaceProgramFile(const std::string& P, const std::string& N, const std::string& O,
                                  const TFileOps& Ops) {
    TReplaceResult result;
    // Callers build What, with errno already turned into text, before this body runs, so the
    // removal of N cannot disturb the reason reported.
    const auto fail = [&](std::string What) {
        Ops.Remove(N);
        result.Message = std::move(What);
        return result;
    };
    const std::string unchanged = " The program file was not changed.";

    struct stat program, fresh;
    if (::stat(P.c_str(), &program) != 0)
        return fail("Cannot read the program file " + Quoted(P) + ": " + Reason(errno) + ".");
    // The mask keeps the permission bits and drops the file type: 0100755 becomes 0755. fresh
    // records N's identity for the check at the end.
    if (::chmod(N.c_str(), program.st_mode & 07777) != 0 || ::stat(N.c_str(), &fresh) != 0)
        return fail("Cannot prepare " + Quoted(N) + ": " + Reason(errno) + "." + unchanged);

    if (FileExists(O))
        if (const int e = Ops.Remove(O))
            return fail("Cannot delete " + Quoted(O) + ": " + Reason(e) + "." + unchanged);
    if (const int e = Ops.Rename(P, O))
        return fail("Cannot rename " + Quoted(P) + " to " + Quoted(O) + ": " + Reason(e) + "." +
                    unchanged);

    // From here on P has been moved to O: every failure puts it back.
    const auto putBack = [&](std::string What) {
        if (const int e = Ops.Rename(O, P))
            What += " The program file could not be put back (" + Reason(e) + "); it is kept as " +
                    Quoted(O) + ".";
        else
            What += unchanged;
        return fail(std::move(What));
    };
    if (FileExists(P))
        if (const int e = Ops.Remove(P))
            return putBack("Cannot delete " + Quoted(P) + ": " + Reason(e) + ".");
    if (const int e = Ops.Rename(N, P))
        return putBack("Cannot rename " + Quoted(N) + " to " + Quoted(P) + ": " + Reason(e) + ".");

    // A rename keeps a file's device and inode numbers, so equal pairs mean that P is the very
    // file that was N.
    struct stat now;
    if (::stat(P.c_str(), &now) != 0 || now.st_dev != fresh.st_dev || now.st_ino != fresh.st_ino) {
        result.Message = Quoted(P) + " is not the new program file after the update.";
        return result;
    }
    result.Ok = true;
    return result;
}
