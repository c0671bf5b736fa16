// Enumerations the meters publish as properties.
#pragma once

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
