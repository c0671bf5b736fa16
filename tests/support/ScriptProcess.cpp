/*
 * Starts a Python module with both its standard streams on pipes and exchanges lines with it. The
 * constructor keeps one end of each pipe; WriteLine sends through the first, and ReadLine collects
 * from the second into pending until a whole line is there. The destructor closes both ends before
 * it waits for the child.
 */
#include "tests/support/ScriptProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

TScriptProcess::TScriptProcess(const std::string& Module, const std::vector<std::string>& Args) {
    // A write to a child that has gone must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args{VQ_PYTHON, "-m", Module};
    args.insert(args.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    // The pointers go into the strings of args, so args must be complete before this loop and must
    // not change until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The process's own environment, with the package in front of PYTHONPATH.
    std::vector<std::string> env;
    // An inherited PYTHONPATH=/a is joined on as PYTHONPATH=<packages>:/a, so the child gets a
    // single entry and finds the package first.
    std::string path = "PYTHONPATH=" VQ_PYTHON_PACKAGES;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "PYTHONPATH=", 11) == 0)
            path += std::string(":") + (*e + 11);
        else
            env.emplace_back(*e);
    }
    env.push_back(path);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = posix_spawn(&pid, VQ_PYTHON, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
    // posix_spawn returns the error number itself. The destructor does not run for an object whose
    // constructor throws, so the pipe ends are closed here.
    if (rc != 0) {
        ::close(input);
        ::close(output);
        throw std::runtime_error("cannot start " + Module + ": " + std::strerror(rc));
    }
}

TScriptProcess::~TScriptProcess() {
    ::close(input);
    ::close(output);
    int status;
    // There is no time limit: the child has to end by itself once its input is closed.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string TScriptProcess::ReadLine() {
    for (;;) {
        // One read can bring several lines or part of one. From "PORT 80\nab" the first call
        // returns "PORT 80" and keeps "ab", which is returned without a newline if the output ends
        // there.
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::exchange(pending, {});
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

bool TScriptProcess::WriteLine(const std::string& Line) {
    const std::string data = Line + '\n';
    for (std::size_t done = 0; done < data.size();) {
        // A pipe may take only part of the data, so the rest is sent from done onwards.
        const ssize_t n = ::write(input, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
