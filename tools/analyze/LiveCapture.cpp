/*
 * Drives the stream logic from local Qt event loops and prints what it reports. Run connects its
 * handlers first, then chooses the devices, opens the input and then the monitor, and stays in the
 * loop until enough buffers have come, a write fails or the watchdog finds no audio. The handlers
 * and the closing steps share the stopping flag: once it is set, buffers still handed back are no
 * longer counted or printed. Results go to the given file, messages to standard error.
 */
#include "tools/analyze/LiveCapture.h"

#include "engine/MeterCallLog.h"
#include "engine/WaveStreams.h"
#include "tools/analyze/AnalysisJson.h"
#include "tools/analyze/RecordingSummary.h"
#include "tools/analyze/ToolError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

int TLiveCapture::ListDevices(std::FILE* Out) {
    const TWaveStreams streams(wave);
    std::vector<std::string> input, output, inputNames, outputNames;
    for (const TDeviceEntry& e : streams.InputEntries()) {
        // Application streams are left out of the input lists, as they get a list of their own
        // below.
        if (e.Application) continue;
        input.push_back(e.Caption);
        inputNames.push_back(e.Name);
    }
    std::string appList;
    for (const TWaveApplication& a : wave.Applications())
        appList += (appList.empty() ? "{\"name\": " : ", {\"name\": ") + JsonString(a.Name) +
                   ", \"media\": " + JsonString(a.Media) + ", \"sink\": " + JsonString(a.Sink) +
                   "}";
    for (const TDeviceEntry& e : streams.OutputEntries()) {
        output.push_back(e.Caption);
        outputNames.push_back(e.Name);
    }
    std::fprintf(Out,
                 "{\"input\": %s, \"output\": %s, \"input_names\": %s, \"output_names\": %s, "
                 "\"applications\": [%s]}\n",
                 JsonStringArray(input).c_str(), JsonStringArray(output).c_str(),
                 JsonStringArray(inputNames).c_str(), JsonStringArray(outputNames).c_str(),
                 appList.c_str());
    // Output is buffered, so a full disk or a closed pipe may show only at the flush.
    return std::fflush(Out) == 0 ? 0 : 1;
}

// Looks at once and then every 20 ms, running an event loop in between so that the lists can
// change. The first available entry that contains the wanted text wins, whatever its case.
std::string TLiveCapture::AwaitApplication(const TWaveStreams& Streams) {
    const QString wanted = QString::fromStdString(options.Application);
    std::string found;
    QEventLoop wait;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // The stream logic takes every change of the lists on the event loop.
    auto look = [&] {
        for (const TDeviceEntry& e : Streams.InputEntries())
            if (e.Application && e.Available &&
                QString::fromStdString(e.Name).contains(wanted, Qt::CaseInsensitive)) {
                found = e.Name;
                break;
            }
        if (!found.empty() || waited.elapsed() > options.ApplicationWaitMs) wait.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, look);
    poll.start(20);
    look();
    // A quit before exec has no effect, so the loop is entered only if the first look found
    // nothing; later looks come from the timer and can end it.
    if (found.empty()) wait.exec();
    return found;
}

int TLiveCapture::Run(std::FILE* Out) {
    // The log and the totals are declared before the streams and so outlive them, as the streams
    // report into them.
    TMeterCallLog log;
    TRecordingSummary totals;
    TWaveStreams streams(wave);
    QEventLoop loop;
    // Checks now and then that buffers still come (cheaper than restarting a
    // timer for every buffer).
    QTimer watchdog;
    // With a StallMs of 3000 it looks every 750 ms, so a stall is noticed after about 3 to 3.75
    // seconds; 10 ms is the shortest interval.
    watchdog.setInterval(std::max(options.StallMs / 4, 10));
    QElapsedTimer sinceBuffer;

    long long printed = 0;
    bool stopping = false, stalled = false, writeFailed = false;
    streams.Meters = log.Meters();
    streams.RmsLevelChecked = [this] { return options.Rms; };
    QObject::connect(
        &streams, &TWaveStreams::ErrorRaised, [](const QString& Text, const QString& Caption) {
            std::fprintf(stderr, "velquist-analyze: %s: %s\n", Caption.toLocal8Bit().constData(),
                         Text.toLocal8Bit().constData());
        });
    QObject::connect(&streams, &TWaveStreams::BufferAnalyzed, [&](const TLevelReadings& Readings) {
        if (!stopping) {
            if (options.Summary) {
                totals.Add(Readings, log.Calls, CaptureBufferBytes);
            } else {
                const std::string line = BufferJsonLine(printed, Readings, log.CallsJson());
                // Flushed line by line, so that a reader at the other end of a pipe gets each
                // buffer as it comes.
                writeFailed |= std::fprintf(Out, "%s\n", line.c_str()) < 0 || std::fflush(Out) != 0;
            }
            sinceBuffer.start();
            // Counts buffers in summary mode too. For 100 buffers the lines carry the indexes 0 to
            // 99, and the hundredth ends the loop.
            if (++printed == options.Buffers || writeFailed) {
                stopping = true;
                loop.quit();
            }
        }
        // Cleared for ignored buffers as well, so that the calls of one buffer never count towards
        // the next.
        log.Calls.clear();
    });
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (sinceBuffer.elapsed() < options.StallMs) return;
        stalled = stopping = true;
        loop.quit();
    });

    streams.WaveFormat = CaptureWaveFormat();
    std::string inputText =
        "input device " + (options.InputName.empty() ? std::to_string(options.InputDevice)
                                                     : "'" + options.InputName + "'");
    const std::string outputText = options.OutputName.empty() ? std::to_string(options.OutputDevice)
                                                              : "'" + options.OutputName + "'";
    // A given name takes precedence; the number passed beside it is then just 0.
    streams.ChooseInputDevice(options.InputName.empty() ? options.InputDevice : 0,
                              options.InputName);
    streams.ChooseOutputDevice(options.OutputName.empty() ? options.OutputDevice : 0,
                               options.OutputName);
    if (!options.Application.empty()) {
        const std::string name = AwaitApplication(streams);
        if (name.empty())
            return Fail("no application playing whose name contains '" + options.Application +
                        "' (waited " + std::to_string(options.ApplicationWaitMs / 1000) + " s)");
        streams.ChooseInputApplication(name);
        inputText = "application '" + name + "'";
    }
    streams.SetInputActive(true);
    if (!streams.InputActive) return Fail("cannot open " + inputText);
    streams.SetOutputActive(true);
    // Without a monitor (-2) an inactive output is no error.
    if (streams.OutputDevice >= WaveDefaultDevice && !streams.OutputActive) {
        // The input is already running here, so it is closed as at the normal end, with stopping
        // set first to keep its buffers from being printed.
        stopping = true;
        streams.SetInputActive(false);
        QCoreApplication::sendPostedEvents(&streams);
        return Fail("cannot open output device " + outputText);
    }

    // Started before the watchdog, which reads it; the wait for an application thus does not count
    // as a stall.
    sinceBuffer.start();
    watchdog.start();
    loop.exec();

    // As the program closes: capture, then the monitor; the buffers they hand
    // back are handled before the streams go.
    stopping = true;
    streams.SetInputActive(false);
    streams.SetOutputActive(false);
    // No event loop runs any more, so events still queued for the streams are delivered by hand.
    QCoreApplication::sendPostedEvents(&streams);
    // A failed write returns without a message, and after a stall no summary is printed.
    if (writeFailed) return 1;
    if (stalled)
        return Fail("capture stopped: no audio from " + inputText + " for " +
                    std::to_string(options.StallMs) + " ms");
    if (!options.Summary) return 0;
    std::fprintf(Out, "%s\n", SummaryJson(totals, CaptureBufferBytes).c_str());
    return std::fflush(Out) == 0 ? 0 : 1;
}
