// velquist-release: the maker's tool for program files before they are
// published. "velquist-release COMMAND ARGS..."; "velquist-release help" lists
// the commands.
#include "tools/release/ReleaseCommand.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void PrintUsage(std::FILE* Out) {
    std::fprintf(Out, "usage: velquist-release COMMAND [ARGS...]\ncommands:\n");
    for (const ReleaseCommand& c : ReleaseCommands())
        std::fprintf(Out, "  %s %s\n      %s\n", c.Name, c.Usage, c.Summary);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return ExitUsage;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintUsage(stdout);
        return ExitOk;
    }
    for (const ReleaseCommand& c : ReleaseCommands())
        if (name == c.Name) return c.Run(std::vector<std::string>(argv + 2, argv + argc));
    ReleaseError("unknown command " + name);
    PrintUsage(stderr);
    return ExitUsage;
}
