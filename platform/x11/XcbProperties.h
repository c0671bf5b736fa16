// Reading window properties on an xcb connection: one round trip each.
// Thread: the thread that uses the connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace XcbProperties {

// The values of a 32-bit list property of the given type (at most 4096);
// empty when the window has none, or the property is of another format.
std::vector<std::uint32_t> List(xcb_connection_t* Connection, xcb_window_t Window,
                                xcb_atom_t Property, xcb_atom_t Type);

// The bytes of an 8-bit property of the given type, at most MaxLength 32-bit
// units of them; nothing when the window has none, or the property is of
// another format.
std::optional<std::string> Text(xcb_connection_t* Connection, xcb_window_t Window,
                                xcb_atom_t Property, xcb_atom_t Type, std::uint32_t MaxLength);

} // namespace XcbProperties
