/*
 * Runs a sound client as a child process and drives its pipe from a thread of the object's own.
 * That thread starts the child, stores its number in child, passes the pipe to the caller's loop,
 * then closes the pipe and reaps the child. Stop works from the other side through the two atomics
 * and joins the thread.
 */
#include "tests/support/PulseTool.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Starts Argv with its standard input (Write) or output (!Write) on a pipe;
// returns the parent's end, or -1. Pid: the child's.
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
    return Write ? fds[1] : fds[0];
}

// Ends the child (SIGTERM, then SIGKILL after 2 s) and waits for it.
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

} // namespace

TPulseTool::TPulseTool(TDirection Direction, const std::string& Device, TLoop Loop)
    : thread([this, Direction, Device, Loop = std::move(Loop)] {
          const bool play = Direction == Play;
          pid_t pid = 0;
          const int fd =
              SpawnOnPipe({play ? "pacat" : "parec", "--device=" + Device, "--raw",
                           "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=20"},
                          play, pid);
          // A failed start is silent: the loop is never called and the thread just ends.
          if (fd < 0) return;
          child = pid;
          Loop(fd, stop);
          ::close(fd);
          // Cleared before Reap, because a number that has been waited for may go to another
          // process, which Stop must not signal.
          child = 0;
          Reap(pid);
      }) {}

TPulseTool::~TPulseTool() {
    Stop();
}

void TPulseTool::Stop() {
    stop = true;
    // The signal frees a loop blocked on the pipe, which the flag alone would not wake. While
    // child is still 0, the loop starts with the flag already set.
    if (const pid_t pid = child) ::kill(pid, SIGTERM);
    if (thread.joinable()) thread.join();
}
