// TTestHttpServer: the local HTTP server of the update and internet tests
// (scripts/vqtest/http_server.py) on 127.0.0.1, started for one test and
// stopped with it (it ends when its standard input closes).
#pragma once

#include "tests/support/ScriptProcess.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class TTestHttpServer {
public:
    explicit TTestHttpServer(const std::string& Root)
        : FLog(Root + "/requests.log"), FProcess("vqtest.http_server", {Root, "--log", FLog}) {
        // "PORT n"
        const std::string line = FProcess.ReadLine();
        if (std::sscanf(line.c_str(), "PORT %d", &FPort) != 1)
            throw std::runtime_error("the HTTP server did not start: " + line);
    }

    int Port() const { return FPort; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    std::string Url(const std::string& Path) const { return "http://" + Host() + "/" + Path; }

    // The paths requested so far, in order.
    std::vector<std::string> Requests() const {
        std::vector<std::string> paths;
        std::ifstream log(FLog);
        for (std::string line; std::getline(log, line);) paths.push_back(line);
        return paths;
    }

private:
    std::string FLog;
    TScriptProcess FProcess;
    int FPort = 0;
};
