// Enumerations the meters publish as properties, and colour conversion.
#pragma once

#include "common/Types.h"

#include <QColor>
#include <QObject>

namespace Meters {
Q_NAMESPACE

// The meters' frame choice: none, or a sunken one-pixel frame.
enum TBorder { bsNone, bs3D };
Q_ENUM_NS(TBorder)

// The level bar meter's layout.
enum TScrollBarKind { sbHorizontal, sbVertical };
Q_ENUM_NS(TScrollBarKind)

} // namespace Meters

using Meters::bs3D;
using Meters::bsNone;
using Meters::sbHorizontal;
using Meters::sbVertical;
using Meters::TBorder;
using Meters::TScrollBarKind;

inline QColor ToQColor(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
inline TColor FromQColor(const QColor& c) {
    return RGBColor(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}
