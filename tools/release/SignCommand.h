// velquist-release sign SECRET-KEY-FILE PROGRAM: appends the maker's signature
// to a program file (update/UpdateSignature.h), which stays runnable. The file
// must carry version data naming Velquist and must not be signed already.
// velquist-release verify PUBLIC-KEY-FILE PROGRAM: checks that signature.
#pragma once

#include <string>
#include <vector>

int RunSignCommand(const std::vector<std::string>& Args);
int RunVerifyCommand(const std::vector<std::string>& Args);
