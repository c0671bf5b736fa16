/*
 * Builds the JSON by appending to a single string, with numbers written by std::to_chars, so the
 * locale never matters. AppendFields picks an Append overload by the type of each value, and the
 * object and reading helpers are built on it. The public functions join these pieces into whole
 * objects or bare member lists. They return text without a line end, which is left to the caller.
 */
#include "tools/analyze/AnalysisJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

// Writes the shortest text that reads back as the same double: 2.5 gives "2.5" and 250.0 gives
// "250".
void Append(std::string& out, double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}

// To two decimals (JSON has no locale), or null.
void Append(std::string& out, const std::optional<double>& v) {
    if (!v) {
        out += "null";
        return;
    }
    char buf[64];
    // Rounded to 0.00, a small negative value would read "-0.00".
    const double value = std::fabs(*v) < 0.005 ? 0.0 : *v;
    // Examples: -23.014 gives "-23.01", and -0.004, set to 0.0 above, gives "0.00". The limit of
    // 0.005 is half a unit of the last decimal printed.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    out.append(buf, ec == std::errc() ? end : buf);
}

// The longest 64-bit value takes 20 characters with its sign, so the buffer always suffices and
// the error code needs no check.
void Append(std::string& out, long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

// Appends Fields, {name, value} pairs, as JSON members in order with ", "
// between them: a reading (std::optional<double>) to two decimals or null, any
// other floating-point value in full, anything else as an integer.
template <typename... TFields> void AppendFields(std::string& out, const TFields&... Fields) {
    // Empty before the first field and ", " from then on, so there is no comma at either end, and
    // no fields at all append nothing.
    const char* separator = "";
    auto field = [&](const auto& f) {
        using TValue = std::decay_t<decltype(f.second)>;
        out += separator;
        out += '"';
        // The name goes in without escaping, so it must be plain text with no quotes, backslashes
        // or control characters.
        out += f.first;
        out += "\": ";
        // The casts below settle the overload: a plain int would convert equally well to double
        // and to long long, and the call would be ambiguous.
        if constexpr (std::is_same_v<TValue, std::optional<double>>)
            Append(out, f.second);
        else if constexpr (std::is_floating_point_v<TValue>)
            Append(out, static_cast<double>(f.second));
        else
            Append(out, static_cast<long long>(f.second));
        separator = ", ";
    };
    (field(Fields), ...);
}

// Appends a JSON object of Fields.
template <typename... TFields> void AppendObject(std::string& out, const TFields&... Fields) {
    out += "{";
    AppendFields(out, Fields...);
    out += "}";
}

void AppendReadings(std::string& out, const TLevelReadings& r) {
    AppendObject(out, std::pair{"PeakLeft", r.PeakLeft}, std::pair{"PeakRight", r.PeakRight},
                 std::pair{"PeakMono", r.PeakMono}, std::pair{"PeakSurround", r.PeakSurround},
                 std::pair{"RmsLeft", r.RmsLeft}, std::pair{"RmsRight", r.RmsRight},
                 std::pair{"RmsMono", r.RmsMono}, std::pair{"RmsSurround", r.RmsSurround});
}

void AppendBars(std::string& out, const TBarReadings& b) {
    AppendObject(out, std::pair{"left", b.Left}, std::pair{"right", b.Right},
                 std::pair{"mono", b.Mono}, std::pair{"surround", b.Surround});
}

} // namespace

// CallsJson is inserted as it stands and must already be a complete JSON value. The reserve leaves
// room for the readings besides it, to spare the string from growing step by step.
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
            // An escape is six characters and the terminator, which fits in eight.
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

// Gives members without braces, so that callers can place them in an object of their own; the
// comma before them is the caller's too.
std::string LoudnessFields(const TLoudnessReadings& R) {
    std::string out;
    AppendFields(
        out, std::pair{"integrated_lufs", R.Integrated}, std::pair{"loudness_range_lu", R.Range},
        std::pair{"max_momentary_lufs", R.MaxMomentary},
        std::pair{"max_short_term_lufs", R.MaxShortTerm}, std::pair{"true_peak_dbtp", R.TruePeak},
        std::pair{"sample_peak_dbfs", R.SamplePeak});
    return out;
}

std::string LoudnessJsonLine(const std::string& File, int Channels, int Rate, double Seconds,
                             const TLoudnessReadings& Readings) {
    std::string out = "{\"file\": " + JsonString(File) + ", \"channels\": ";
    Append(out, static_cast<long long>(Channels));
    out += ", \"rate\": ";
    Append(out, static_cast<long long>(Rate));
    out += ", \"seconds\": ";
    Append(out, Seconds);
    out += ", " + LoudnessFields(Readings);
    return out + "}";
}

// The "album" member tells this line from the lines of single files, which begin with "file".
std::string AlbumJsonLine(const TLoudnessReadings& Album) {
    std::string out = "{\"album\": true, ";
    AppendFields(out, std::pair{"integrated_lufs", Album.Integrated},
                 std::pair{"loudness_range_lu", Album.Range},
                 std::pair{"true_peak_dbtp", Album.TruePeak});
    return out + "}";
}

std::string SummaryJson(const TRecordingSummary& Summary, std::size_t BufferBytes,
                        const TLoudnessReadings* Loudness) {
    constexpr double BytesPerSecond = 44100.0 * FrameBytes;
    // Without buffers the share is 0 rather than a division by zero, which would put a non-number
    // into the JSON. 225 of 250 buffers give 0.9.
    const auto share = [&](long long count) {
        return Summary.Buffers ? double(count) / double(Summary.Buffers) : 0.0;
    };
    std::string out = "{\"seconds\": ";
    // With frames of 4 bytes a second is 176400 bytes, so 441000 bytes give 2.5.
    Append(out, double(Summary.Bytes) / BytesPerSecond);
    out += ", \"buffers\": ";
    Append(out, Summary.Buffers);
    out += ", \"peak\": ";
    AppendBars(out, Summary.Peak);
    out += ", \"rms\": ";
    AppendBars(out, Summary.Rms);
    out += ", \"clip\": {\"buffers\": ";
    Append(out, Summary.ClipBuffers);
    // A negative FirstClip stands for no clipped buffer; 0 is a real position, the first buffer.
    if (Summary.FirstClip < 0) {
        out += ", \"first_buffer\": null, \"first_seconds\": null}";
    } else {
        out += ", \"first_buffer\": ";
        Append(out, Summary.FirstClip);
        out += ", \"first_seconds\": ";
        // The time at which that buffer starts, not ends: buffer 120 of 1764 bytes each starts at
        // 211680 / 176400 = 1.2 seconds.
        Append(out, double(Summary.FirstClip) * double(BufferBytes) / BytesPerSecond);
        out += "}";
    }
    out += ", \"share\": {\"mono\": ";
    Append(out, share(Summary.MonoBuffers));
    out += ", \"stereo\": ";
    Append(out, share(Summary.StereoBuffers));
    out += ", \"out_of_phase\": ";
    Append(out, share(Summary.OutOfPhaseBuffers));
    out += ", \"silent\": ";
    Append(out, share(Summary.SilentBuffers));
    out += "}";
    if (Loudness) out += ", " + LoudnessFields(*Loudness);
    return out + "}";
}
