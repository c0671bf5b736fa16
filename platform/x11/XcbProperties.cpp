/*
 * Reads a property in one request and copies its value out of the reply, which is freed on return;
 * both readers accept only the format they are meant for.
 */
#include "platform/x11/XcbProperties.h"

#include "platform/x11/XcbReply.h"

namespace XcbProperties {

namespace {
TXcbReply<xcb_get_property_reply_t> Get(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                        xcb_atom_t type, std::uint32_t length) {
    // Deletes nothing (the first 0) and starts at the beginning; length counts 32-bit units, so
    // 4096 is 16384 bytes. A longer property is cut.
    return TXcbReply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, length), nullptr));
}
} // namespace

std::vector<std::uint32_t> List(xcb_connection_t* Connection, xcb_window_t Window,
                                xcb_atom_t Property, xcb_atom_t Type) {
    const auto r = Get(Connection, Window, Property, Type, 4096);
    // A missing property comes back as a reply of format 0, not as a failure.
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes: 12 give three values.
    return std::vector<std::uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

std::optional<std::string> Text(xcb_connection_t* Connection, xcb_window_t Window,
                                xcb_atom_t Property, xcb_atom_t Type, std::uint32_t MaxLength) {
    const auto r = Get(Connection, Window, Property, Type, MaxLength);
    if (!r || r->format != 8) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       std::size_t(xcb_get_property_value_length(r.get())));
}

} // namespace XcbProperties
