#include "tools/analyze/AnalysisJson.h"

#include <charconv>
#include <cstdio>

namespace {

std::string Number(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "0";
}

} // namespace

std::string ReadingsJson(const TLevelReadings& r) {
    return "{\"PeakLeft\": " + std::to_string(r.PeakLeft) +
           ", \"PeakRight\": " + std::to_string(r.PeakRight) +
           ", \"PeakMono\": " + std::to_string(r.PeakMono) +
           ", \"PeakSurround\": " + std::to_string(r.PeakSurround) +
           ", \"RmsLeft\": " + std::to_string(r.RmsLeft) +
           ", \"RmsRight\": " + std::to_string(r.RmsRight) + ", \"RmsMono\": " + Number(r.RmsMono) +
           ", \"RmsSurround\": " + Number(r.RmsSurround) + "}";
}

std::string BufferJsonLine(long long Index, const TLevelReadings& Readings,
                           const std::string& CallsJson) {
    return "{\"buffer\": " + std::to_string(Index) + ", \"readings\": " + ReadingsJson(Readings) +
           ", \"calls\": " + CallsJson + "}";
}

std::string JsonString(const std::string& Text) {
    std::string out = "\"";
    for (unsigned char c : Text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c); // UTF-8 passes through
        }
    }
    return out + "\"";
}

std::string JsonStringArray(const std::vector<std::string>& Items) {
    std::string out = "[";
    for (std::size_t i = 0; i < Items.size(); ++i) out += (i ? ", " : "") + JsonString(Items[i]);
    return out + "]";
}
