// TTestHttpServer: the local HTTP server of the update tests
// (tests/update/http_server.py) on 127.0.0.1, started for one test and
// stopped with it. Paths: VQ_PYTHON, VQ_HTTP_SERVER.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable. It is passed on so the server inherits
// the test's environment.
extern char** environ;

class TTestHttpServer {
public:
    explicit TTestHttpServer(const std::string& Root) : FLog(Root + "/requests.log") {
        int out[2], in[2];
        // Close-on-exec keeps the pipe ends themselves out of the server; only the copies made on
        // descriptors 0 and 1 stay open there. Otherwise the server would hold the writing end of
        // its own input and could not see it close.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args{VQ_PYTHON, VQ_HTTP_SERVER, Root, "--log", FLog};
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must stay unchanged until the spawn
        // call returns.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The error comes back as the return value, not through errno.
        const int rc = posix_spawn(&FPid, VQ_PYTHON, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FStdin = in[1];
        if (rc != 0) throw std::runtime_error("cannot start the HTTP server");
        // "PORT n\n"
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        // The read loop above waits for the server's first line, so the port is known once
        // construction succeeds: "PORT 40123" gives 40123. If the server exits first, the pipe
        // ends and the incomplete line lands in the message.
        if (std::sscanf(line.c_str(), "PORT %d", &FPort) != 1)
            throw std::runtime_error("the HTTP server did not start: " + line);
    }

    ~TTestHttpServer() {
        ::close(FStdin);
        ::kill(FPid, SIGTERM);
        // Waiting collects the ended process, so it does not linger as a zombie. A signal may
        // interrupt the wait, hence the repeat on EINTR.
        int status;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    int Port() const { return FPort; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    std::string Url(const std::string& Path) const { return "http://" + Host() + "/" + Path; }

    // The paths requested so far, in order.
    std::vector<std::string> Requests() const {
        // The log is read anew at each call, so later calls see later requests. A log that does
        // not exist yet gives an empty list.
        std::vector<std::string> paths;
        std::ifstream log(FLog);
        for (std::string line; std::getline(log, line);) paths.push_back(line);
        return paths;
    }

private:
    std::string FLog;
    pid_t FPid = -1;
    // The writing end of the server's standard input, held open until the destructor.
    int FStdin = -1;
    int FPort = 0;
};
