// Key files of velquist-release: one line of lower-case hexadecimal, the
// secret key (128 digits) readable by its owner only, the public key (64).
#pragma once

#include "update/UpdateSignature.h"

#include <optional>
#include <string>

// The key in the file; nullopt, with Error set, when it cannot be read or is
// not a key. The file's contents never go into Error.
std::optional<TSecretKey> ReadSecretKeyFile(const std::string& Path, std::string& Error);
std::optional<TPublicKey> ReadPublicKeyFile(const std::string& Path, std::string& Error);
