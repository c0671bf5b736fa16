// The subcommands of velquist-release. Each is one function taking the words
// after its name; a new subcommand is a new file pair and one entry in
// ReleaseCommands() (ReleaseCommand.cpp).
#pragma once

#include <span>
#include <string>
#include <vector>

// Exit statuses shared by the subcommands.
inline constexpr int ExitOk = 0;
inline constexpr int ExitUsage = 1;
inline constexpr int ExitNoVersionData = 2;
inline constexpr int ExitBadSignature = 3;

struct ReleaseCommand {
    const char* Name;
    const char* Usage;   // arguments, as shown after the name
    const char* Summary; // one line
    int (*Run)(const std::vector<std::string>& Args);
};

std::span<const ReleaseCommand> ReleaseCommands();

// Prints "velquist-release: " and the message on standard error.
void ReleaseError(const std::string& Message);
