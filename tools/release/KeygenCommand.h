// velquist-release keygen SECRET-KEY-FILE PUBLIC-KEY-FILE: a new Ed25519 key
// pair for signing program files. The secret key file must not exist yet; it
// is created readable and writable by its owner only (0600), and the secret
// key is never printed. The public key is printed, for the build setting
// VELQUIST_UPDATE_PUBLIC_KEY.
#pragma once

#include <string>
#include <vector>

int RunKeygenCommand(const std::vector<std::string>& Args);
