// TXcbReply: owns a reply that xcb allocated for the caller (an xcb_*_reply
// result, or the error of a checked request) and frees it when it goes out of
// scope. Null when the request failed.
#pragma once

#include <cstdlib>
#include <memory>

struct TXcbFree {
    void operator()(void* Block) const { std::free(Block); }
};

template <typename T> using TXcbReply = std::unique_ptr<T, TXcbFree>;
