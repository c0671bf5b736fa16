// Named colours as text: "clLime" and friends, or "0xBBGGRR" for any other.
#pragma once

#include "common/Types.h"

#include <optional>
#include <string>
#include <string_view>

std::string ColorName(TColor Color);
// Accepts a colour name ("clLime") or a hexadecimal 0xBBGGRR value.
std::optional<TColor> ParseColor(std::string_view Text);
