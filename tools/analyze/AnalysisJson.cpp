#include "tools/analyze/AnalysisJson.h"

#include <charconv>
#include <cstdio>

namespace {

void Append(std::string& out, double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}

void Append(std::string& out, long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

void AppendReadings(std::string& out, const TLevelReadings& r) {
    out += "{\"PeakLeft\": ";
    Append(out, static_cast<long long>(r.PeakLeft));
    out += ", \"PeakRight\": ";
    Append(out, static_cast<long long>(r.PeakRight));
    out += ", \"PeakMono\": ";
    Append(out, static_cast<long long>(r.PeakMono));
    out += ", \"PeakSurround\": ";
    Append(out, static_cast<long long>(r.PeakSurround));
    out += ", \"RmsLeft\": ";
    Append(out, static_cast<long long>(r.RmsLeft));
    out += ", \"RmsRight\": ";
    Append(out, static_cast<long long>(r.RmsRight));
    out += ", \"RmsMono\": ";
    Append(out, r.RmsMono);
    out += ", \"RmsSurround\": ";
    Append(out, r.RmsSurround);
    out += "}";
}

} // namespace

std::string BufferJsonLine(long long Index, const TLevelReadings& Readings,
                           const std::string& CallsJson) {
    std::string out;
    out.reserve(256 + CallsJson.size());
    out += "{\"buffer\": ";
    Append(out, Index);
    out += ", \"readings\": ";
    AppendReadings(out, Readings);
    out += ", \"calls\": ";
    out += CallsJson;
    out += "}";
    return out;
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
