// Readable GoogleTest output for Qt strings.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// GoogleTest finds these overloads by argument type and prints texts in quotes.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

// An empty list prints as [""], just like a list holding one empty string.
inline void PrintTo(const QStringList& L, std::ostream* Os) {
    *Os << '[' << L.join(QStringLiteral("\", \"")).prepend(u'"').append(u'"').toStdString() << ']';
}
