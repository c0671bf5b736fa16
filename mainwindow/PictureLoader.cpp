#include "mainwindow/PictureLoader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libjpeg reports errors through these: a fatal error or a warning (which
// libjpeg gives for corrupt or missing data) jumps back to RunJpegDecoder
// instead of ending the process; no message is printed.
struct TJpegErrors {
    jpeg_error_mgr Pub; // first, so that the library's pointer is ours
    std::jmp_buf Jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TJpegErrors*>(Info->err)->Jump, 1);
}

void JpegEmitMessage(j_common_ptr Info, int Level) {
    if (Level < 0) std::longjmp(reinterpret_cast<TJpegErrors*>(Info->err)->Jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

struct TJpegJob {
    jpeg_decompress_struct Info{};
    TJpegErrors Errors{};
    const QByteArray* Data = nullptr; // the file's bytes
    bool Quantize = false;
    QImage Image;
};

// Largest bitmap the decoder may make, the same budget as Qt's image readers.
std::size_t AllocationLimitBytes() {
    return std::size_t(QImageReader::allocationLimit()) * 1024 * 1024;
}

// Runs the whole decode. All state lives in *Job, owned by the caller, and the
// only frames a jump leaves are libjpeg's and the callbacks above, so nothing
// is skipped that needs destroying. The caller destroys the decompressor.
bool RunJpegDecoder(TJpegJob* Job) {
    if (setjmp(Job->Errors.Jump)) return false;
    jpeg_create_decompress(&Job->Info);
    jpeg_mem_src(&Job->Info, reinterpret_cast<const unsigned char*>(Job->Data->constData()),
                 static_cast<unsigned long>(Job->Data->size()));
    jpeg_read_header(&Job->Info, TRUE);
    Job->Info.out_color_space = JCS_RGB; // in colour, also from a greyscale file
    Job->Info.scale_num = Job->Info.scale_denom = 1;
    if (Job->Quantize) {
        Job->Info.quantize_colors = TRUE;
        Job->Info.desired_number_of_colors = 256;
    }
    jpeg_calc_output_dimensions(&Job->Info);
    const std::size_t limit = AllocationLimitBytes();
    const std::size_t bytes =
        std::size_t(Job->Info.output_width) * Job->Info.output_height * (Job->Quantize ? 1 : 3);
    if (bytes > limit) return false;
    Job->Info.mem->max_memory_to_use = long(limit);

    jpeg_start_decompress(&Job->Info);
    Job->Image = QImage(int(Job->Info.output_width), int(Job->Info.output_height),
                        Job->Quantize ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (Job->Image.isNull()) return false;
    while (Job->Info.output_scanline < Job->Info.output_height) {
        JSAMPROW row = Job->Image.scanLine(int(Job->Info.output_scanline));
        jpeg_read_scanlines(&Job->Info, &row, 1);
    }
    if (Job->Quantize) {
        QList<QRgb> colours;
        for (int i = 0; i < Job->Info.actual_number_of_colors; ++i)
            colours.append(
                qRgb(Job->Info.colormap[0][i], Job->Info.colormap[1][i], Job->Info.colormap[2][i]));
        Job->Image.setColorTable(colours);
    }
    jpeg_finish_decompress(&Job->Info);
    return true;
}

bool DecodeJpeg(const QByteArray* Data, QImage& Bitmap, int ScreenDepth) {
    TJpegJob job;
    job.Data = Data;
    job.Quantize = ScreenDepth <= 8;
    job.Info.err = jpeg_std_error(&job.Errors.Pub);
    job.Errors.Pub.error_exit = JpegErrorExit;
    job.Errors.Pub.emit_message = JpegEmitMessage;
    job.Errors.Pub.output_message = JpegOutputMessage;
    const bool ok = RunJpegDecoder(&job);
    jpeg_destroy_decompress(&job.Info);
    if (ok) Bitmap = job.Image;
    return ok;
}

std::uint32_t LittleEndian(const QByteArray& Bytes, int At, int Size) {
    std::uint32_t value = 0;
    for (int i = Size - 1; i >= 0; --i) value = value << 8 | std::uint8_t(Bytes[At + i]);
    return value;
}

// Qt's bitmap reader takes a file cut short in its pixels as a picture with
// rows missing. For uncompressed bitmaps, whose pixel block has a known size,
// such a file is refused here; the reader judges everything else.
bool PixelsComplete(QIODevice* Device) {
    const QByteArray header = Device->peek(34);
    if (header.size() < 30 || !header.startsWith("BM")) return true; // the reader refuses it
    const std::uint32_t pixelsAt = LittleEndian(header, 10, 4);
    const std::uint32_t infoSize = LittleEndian(header, 14, 4);
    std::int64_t width, height, bits, compression = 0;
    if (infoSize == 12) { // OS/2 core header
        width = LittleEndian(header, 18, 2);
        height = LittleEndian(header, 20, 2);
        bits = LittleEndian(header, 24, 2);
    } else {
        if (header.size() < 34) return true;
        width = std::int32_t(LittleEndian(header, 18, 4));
        height = std::int32_t(LittleEndian(header, 22, 4));
        bits = LittleEndian(header, 28, 2);
        compression = LittleEndian(header, 30, 4);
    }
    constexpr std::int64_t rgb = 0, bitFields = 3, alphaBitFields = 6;
    if (compression != rgb && compression != bitFields && compression != alphaBitFields)
        return true;
    if (width <= 0 || height == 0 || bits <= 0 || bits > 32) return true;
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    const std::int64_t available = Device->size() - std::int64_t(pixelsAt);
    return available >= 0 && std::abs(height) <= available / stride;
}

bool ReadBmp(QIODevice* Device, QImage& Bitmap) {
    if (!PixelsComplete(Device)) return false;
    QImageReader reader(Device, "bmp");
    reader.setAutoDetectImageFormat(false); // the bitmap reader only, whatever the content
    QImage image;
    if (!reader.read(&image)) return false;
    Bitmap = image;
    return true;
}

} // namespace

int PrimaryScreenDepth() {
    if (!qGuiApp) return 32;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 32;
}

bool DecodeJpegData(const QByteArray& Data, QImage& Bitmap, int ScreenDepth) {
    return DecodeJpeg(&Data, Bitmap, ScreenDepth);
}

bool DecodeBmpData(const QByteArray& Data, QImage& Bitmap) {
    QBuffer buffer;
    buffer.setData(Data);
    return buffer.open(QIODevice::ReadOnly) && ReadBmp(&buffer, Bitmap);
}

bool ReadPictureFile(const QString& FileName, QByteArray& Bytes) {
    // Non-blocking, so that a FIFO at the path does not wait for a writer.
    const int fd = ::open(QFile::encodeName(FileName).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size <= off_t(MaxPictureFileSize);
    if (ok) Bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        Bytes.append(buffer, qsizetype(n));
        if (std::size_t(Bytes.size()) > MaxPictureFileSize) ok = false; // grew while being read
    }
    ::close(fd);
    return ok;
}

bool LoadPictureFile(const QString& FileName, QImage& Bitmap, int ScreenDepth) {
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot);

    const bool bmp = extension.compare(u".bmp", Qt::CaseInsensitive) == 0;
    const bool jpeg = extension.compare(u".jpg", Qt::CaseInsensitive) == 0 ||
                      extension.compare(u".jpeg", Qt::CaseInsensitive) == 0;
    if (!bmp && !jpeg) return false;
    QByteArray bytes;
    if (!ReadPictureFile(FileName, bytes)) return false;
    return bmp ? DecodeBmpData(bytes, Bitmap) : DecodeJpegData(bytes, Bitmap, ScreenDepth);
}
