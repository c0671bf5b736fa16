// The check of a downloaded program file before it may replace the running
// one: signed by the maker, a program file of the product, of the version the
// manifest offered, and newer than the running program.
#pragma once

#include "update/UpdateSignature.h"

#include <optional>
#include <string>
#include <string_view>

struct TUpdateFileFacts {
    std::optional<TPublicKey> Key; // the maker's key; none: no file is accepted
    std::string_view Product;      // ProductName the file must carry
    std::string_view Offered;      // the version the manifest offered
    std::string_view Running;      // the running program's version ("" when unknown: 0)
};

// Empty when the file at Path may be installed; otherwise why not, in plain
// words for the user ("the file is not signed by the maker"). The reason
// names versions but no key, path or file contents.
std::string UpdateFileRefusal(const std::string& Path, const TUpdateFileFacts& Facts);
