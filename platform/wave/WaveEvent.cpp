#include "platform/wave/WaveEvent.h"

#include <QCoreApplication>

QEvent::Type TWaveEvent::InDataType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type TWaveEvent::OutDoneType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TWaveEvent::Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
                      TWaveHeader* Header) {
    QCoreApplication::postEvent(Receiver, new TWaveEvent(Type, Handle, Header));
}
