// velquist-release info FILE: the version data of a program file as one JSON
// object on standard output: the fixed file and product versions, the first
// translation and the ten string keys read through it (null where missing).
// A file without version data: one line on standard error, exit status 2.
#pragma once

#include "platform/versioninfo/VersionData.h"

#include <string>
#include <vector>

std::string VersionInfoJson(const std::string& Path, const VersionData& Data);

int RunInfoCommand(const std::vector<std::string>& Args);
