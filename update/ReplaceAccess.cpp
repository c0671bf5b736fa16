#include "update/ReplaceAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& Path) {
    const std::size_t slash = Path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

// What an errno of creating or renaming in Folder means to the user.
std::string FolderProblem(const std::string& Folder, int Error) {
    switch (Error) {
    case EACCES:
    case EPERM:
        return "no write access to " + Folder;
    case EROFS:
        return Folder + " is on a read-only file system";
    default:
        return "cannot create files in " + Folder + " (" + std::strerror(Error) + ")";
    }
}

// Whether the process may rename files of other users in a sticky folder.
bool HasFileOwnerCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1;
}

// The immutable and append-only marks, which forbid renaming the file.
bool MarkedUnchangeable(const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    int flags = 0;
    const bool marked =
        ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    ::close(fd);
    return marked;
}

} // namespace

std::string ProgramReplaceProblem(const std::string& P) {
    const std::string folder = FolderOf(P);
    struct stat program, dir;
    if (::stat(P.c_str(), &program) != 0 || !S_ISREG(program.st_mode))
        return P + " is not a file that can be replaced";
    if (::stat(folder.c_str(), &dir) != 0) return FolderProblem(folder, errno);

    // A file of our own, created and renamed where the new program file will be.
    std::string probe = folder + "/.velquist-write-check.XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return FolderProblem(folder, errno);
    ::close(fd);
    const std::string renamed = probe + ".renamed";
    const int renameError = std::rename(probe.c_str(), renamed.c_str()) == 0 ? 0 : errno;
    ::unlink(renameError ? probe.c_str() : renamed.c_str());
    if (renameError) return FolderProblem(folder, renameError);

    // In a folder with the sticky bit only the owners (or a privileged user)
    // may rename the program file.
    const uid_t user = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && user != program.st_uid && user != dir.st_uid &&
        !HasFileOwnerCapability())
        return P + " belongs to another user";
    if (MarkedUnchangeable(P)) return P + " is marked as unchangeable";
    return {};
}
