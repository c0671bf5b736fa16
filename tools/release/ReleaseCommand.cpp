#include "tools/release/ReleaseCommand.h"

#include "tools/release/InfoCommand.h"

#include <cstdio>

std::span<const ReleaseCommand> ReleaseCommands() {
    static const ReleaseCommand commands[] = {
        {"info", "FILE", "print the version data of a program file as JSON", RunInfoCommand},
    };
    return commands;
}

void ReleaseError(const std::string& Message) {
    std::fprintf(stderr, "velquist-release: %s\n", Message.c_str());
}
