/*
 * Holds the table that turns a command word into the function that runs it, plus the shared error
 * printer. main walks the same table to list the commands and to pick one.
 */
#include "tools/release/ReleaseCommand.h"

#include "tools/release/InfoCommand.h"
#include "tools/release/KeygenCommand.h"
#include "tools/release/ManifestCommand.h"
#include "tools/release/SignCommand.h"

#include <cstdio>

std::span<const ReleaseCommand> ReleaseCommands() {
    // Static, because the returned span only points at the array and must outlive the call.
    static const ReleaseCommand commands[] = {
        {"info", "FILE", "print the version data of a program file as JSON", RunInfoCommand},
        {"keygen", "SECRET-KEY-FILE PUBLIC-KEY-FILE",
         "make a signing key pair (the secret key file readable by its owner only)",
         RunKeygenCommand},
        {"sign", "SECRET-KEY-FILE PROGRAM", "append the maker's signature to a program file",
         RunSignCommand},
        {"verify", "PUBLIC-KEY-FILE PROGRAM", "check the signature of a program file",
         RunVerifyCommand},
        {"manifest", "[--name NAME] [--date DATE] UPDATE.XML PROGRAM URL",
         "write a signed program file's entry into an update manifest", RunManifestCommand},
    };
    return commands;
}

// Adds the newline itself, so messages come without one.
void ReleaseError(const std::string& Message) {
    std::fprintf(stderr, "velquist-release: %s\n", Message.c_str());
}
