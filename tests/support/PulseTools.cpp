/*
 * Starts a command on one end of a pipe, ends it again, and builds the argument list of a sound
 * client. Reap takes the number that SpawnOnPipe stored in Pid; closing the returned descriptor is
 * left to the caller.
 */
#include "tests/support/PulseTools.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int SpawnOnPipe(const std::vector<std::string>& Argv, bool Write, pid_t& Pid) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0) return -1;
    Pid = ::fork();
    if (Pid < 0) return -1;
    if (Pid == 0) {
        ::dup2(Write ? fds[0] : fds[1], Write ? 0 : 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, Write ? 1 : 0);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(Write ? fds[0] : fds[1]);
    // A descriptor does not prove that the program runs: if execvp fails, the child exits with 127
    // and the caller only finds the pipe closed.
    return Write ? fds[1] : fds[0];
}

void Reap(pid_t Pid) {
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(Pid, nullptr, WNOHANG) == Pid) return;
        ::usleep(10000);
    }
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
}

std::vector<std::string> PaArgs(const char* Program, const std::string& Device) {
    return {Program,        "--device=" + Device, "--raw", "--format=s16le", "--rate=44100",
            "--channels=2", "--latency-msec=20"};
}
