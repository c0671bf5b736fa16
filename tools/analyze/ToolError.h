// velquist-analyze's one way to fail: a line on standard error, exit status 2.
#pragma once

#include <string>

// Prints "velquist-analyze: Message" on standard error; returns 2, the exit
// status of a refused or failed run.
int Fail(const std::string& Message);
