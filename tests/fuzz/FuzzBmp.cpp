// Fuzz target: the bitmap path of the logo picture loader.
#include "mainwindow/PictureLoader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    QImage bitmap;
    if (DecodeBmpData(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)), bitmap) &&
        bitmap.isNull())
        std::abort();
    return 0;
}
