/*
 * Reports a failure and returns its status, so callers can return it directly.
 */
#include "tools/analyze/ToolError.h"

#include <cstdio>

int Fail(const std::string& Message) {
    std::fprintf(stderr, "velquist-analyze: %s\n", Message.c_str());
    return 2;
}
