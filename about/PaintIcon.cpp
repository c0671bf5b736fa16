// velquist-paint-icon OUTPUT.png [SIZE] [COLOR]: writes the program icon as a
// PNG file for the build. With COLOR (for test files), a plain square of that
// colour instead of the program icon.
#include "about/AboutPictures.h"

#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: velquist-paint-icon OUTPUT.png [SIZE] [COLOR]\n");
        return 1;
    }
    const int size = argc >= 3 ? std::atoi(argv[2]) : 32;
    if (size < 1 || size > 256) {
        std::fprintf(stderr, "velquist-paint-icon: size from 1 to 256\n");
        return 1;
    }
    QImage image = ProgramIcon(size);
    if (argc == 4) {
        const QColor colour = QColor::fromString(QString::fromUtf8(argv[3]));
        if (!colour.isValid()) {
            std::fprintf(stderr, "velquist-paint-icon: not a colour: %s\n", argv[3]);
            return 1;
        }
        image.fill(colour);
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "velquist-paint-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
