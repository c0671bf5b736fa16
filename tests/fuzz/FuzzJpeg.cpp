// Fuzz target: the JPEG path of the logo picture loader, in true colour and
// with the 256-colour palette.
#include "mainwindow/PictureLoader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    for (int depth : {32, 8}) {
        QImage bitmap;
        if (DecodeJpegData(bytes, bitmap, depth)) {
            const auto expected = depth > 8 ? QImage::Format_RGB888 : QImage::Format_Indexed8;
            if (bitmap.isNull() || bitmap.format() != expected) std::abort();
            if (depth <= 8 && (bitmap.colorCount() < 1 || bitmap.colorCount() > 256)) std::abort();
        }
    }
    return 0;
}
