// Value types of the wave audio layer: the PCM format record, the buffer
// header that travels with every buffer, stream handles and result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// PCM format of a stream.
struct TWaveFormat {
    std::uint16_t FormatTag = 0; // 1 = PCM
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t ExtraSize = 0;
};

inline constexpr std::uint16_t WaveFormatPcm = 1;

// Header of one buffer. The owner allocates it and the data block; the layer
// only reads and writes the fields while the buffer is queued on a stream.
struct TWaveHeader {
    char* Data = nullptr;            // the data block
    std::uint32_t BufferLength = 0;  // bytes of the data block in use
    std::uint32_t BytesRecorded = 0; // capture: bytes filled so far
    std::uintptr_t User = 0;         // free for the owner
    std::uint32_t Flags = 0;         // WaveHeader* bits below
    std::uint32_t Loops = 0;
    TWaveHeader* Next = nullptr; // reserved for the layer
    std::uintptr_t Reserved = 0; // reserved for the layer
};

// Header flag bits.
inline constexpr std::uint32_t WaveHeaderDone = 0x01;      // handed back by a stream
inline constexpr std::uint32_t WaveHeaderPrepared = 0x02;  // prepared for a stream
inline constexpr std::uint32_t WaveHeaderBeginLoop = 0x04; // first buffer of a loop
inline constexpr std::uint32_t WaveHeaderInQueue = 0x08;   // queued on a stream

// A stream handle. 0 is never a valid handle; a closed handle stays invalid
// for good (handles are never reused), so calls through it fail safely.
using TWaveHandle = std::uint32_t;

// A device as the sound server knows it. Name is its identity, stable while
// it exists and across server restarts; Description is what the user sees.
// The empty Name stands for the server's default device.
struct TWaveDevice {
    std::string Name;
    std::string Description;
    bool operator==(const TWaveDevice&) const = default;
};

// A stream an application plays on a sink, as the server lists it. Index is
// the server's number of the stream, valid while it plays; a stream that
// moves to another sink keeps it. Name is the application's name, Media the
// stream's own (a track, a call), Sink the server's name of its sink.
struct TWaveApplication {
    std::uint32_t Index = 0;
    std::string Name;
    std::string Media;
    std::string Sink;
    bool operator==(const TWaveApplication&) const = default;
};

// Written playback buffers a stream keeps waiting for its device: a write
// beyond them hands the oldest back unplayed, so a device that stalls (or
// runs slower than capture) never adds more latency or memory than this.
inline constexpr std::size_t WaveOutQueueLimit = 4;

// Results: 0 is success, anything else a failure.
enum TWaveResult : int {
    WaveOk = 0,
    WaveError = 1,         // unspecified failure
    WaveBadDevice = 2,     // no device of that number
    WaveInvalidHandle = 3, // not an open stream
    WaveNoServer = 4,      // the sound server cannot be reached
    WaveBadFormat = 5,     // format not supported
    WaveStillQueued = 6,   // the buffer is still queued on a stream
    WaveUnprepared = 7,    // the buffer is not prepared
    WaveDeviceFailed = 8,  // the stream's device or server has gone away
};
