// A plain receiver for the streams' notifications, for owners that are not
// themselves a QObject (the command-line tools, the tests): every event it
// gets goes to TWaveStreams::HandleWaveEvent.
#pragma once

#include <QObject>

class TWaveStreams;

class TWaveEventTarget : public QObject {
public:
    explicit TWaveEventTarget(TWaveStreams& Streams) : streams(Streams) {}
    bool event(QEvent* Event) override;

private:
    TWaveStreams& streams;
};
