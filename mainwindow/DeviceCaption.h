// How the names the sound server gives its devices are shown: always as
// plain text on one line, never as a menu mnemonic, and no wider than a
// menu should be.
#pragma once

#include <QString>

#include <string>

// Characters of a name shown before it is elided in the middle.
inline constexpr int MaxShownNameLength = 60;

// Name (UTF-8) with every control or line-separator character replaced by
// U+FFFD, so that it stays on one line and shows where it held one.
QString PrintableName(const std::string& Name);
// PrintableName, its middle replaced by "…" when longer than
// MaxShownNameLength characters.
QString ShortName(const std::string& Name);
// True when ShortName(Name) is not the whole name.
bool NameElided(const std::string& Name);
// ShortName for a menu item's text: '&' doubled, so that it shows as itself
// and makes no shortcut.
QString MenuCaption(const std::string& Name);
