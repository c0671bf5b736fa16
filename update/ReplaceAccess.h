// Whether the running user may put a new program file in place of the program
// file P, asked before anything is downloaded: P's folder must let the user
// create and rename files, and P itself must be replaceable there.
#pragma once

#include <string>

// Empty when P can be replaced; otherwise one line in plain words saying why
// not ("no write access to /usr/bin"). Leaves no file behind.
std::string ProgramReplaceProblem(const std::string& P);
