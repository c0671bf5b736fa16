// velquist-render: draws one display control into a PNG file, exactly as the
// control paints itself, for documentation and for checking pictures.
#include "common/ColorNames.h"
#include "mainwindow/PictureLoader.h"
#include "meters/CentreScaleMeter.h"
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"
#include "platform/canvas/Canvas.h"

#include <QApplication>
#include <QMetaProperty>
#include <QSaveFile>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The side limit alone would allow 16384 x 16384, or 2^28 pixels; MaxPixels stops at 2^26
// (67108864), which 16384 x 4096 just reaches.
constexpr int MaxSide = 16384;
constexpr long long MaxPixels = 1LL << 26;
constexpr long long MaxPaints = 1000000;
constexpr double MaxScale = 16;

// Qt's own diagnostics (such as a missing runtime directory) would break the
// promise of a single line on standard error; the tool reports its own errors.
void QuietMessages(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
    // Other messages are dropped; a fatal one is printed because Qt ends the program after it.
    if (Type == QtFatalMsg) std::fprintf(stderr, "velquist-render: %s\n", qPrintable(Message));
}

int Fail(const std::string& Message) {
    std::fprintf(stderr, "velquist-render: %s\n", Message.c_str());
    return 2;
}

void Usage() {
    std::puts("usage: velquist-render CLASS --size WxH [--form] [--set PROPERTY=VALUE]...\n"
              "                       [--levels L1,L2,P1,P2]... [--paints N] [--scale F]\n"
              "                       -o OUT.png\n"
              "CLASS: TPeekMeter, TPhaseMeter, TStereoMeter, TLedsMeter or TLogoImage.\n"
              "--form    first applies the main window's design values for the class (for\n"
              "          TPeekMeter those of PeekMeter1, for TLedsMeter those of LedsMeter1)\n"
              "--set     writes a published property: integers, colours as clLime-style names\n"
              "          or 0xBBGGRR, enumerations by name (Border=bs3D, Kind=sbVertical),\n"
              "          texts (Caption=Mono), Image=PATH of a BMP or JPEG file\n"
              "--levels  one SetLevels call (TPeekMeter), after every --set, in order\n"
              "--paints  paints N times (default 1); the PNG holds the last picture\n"
              "--scale   draws at device pixel ratio F (default 1, at most 16) as on a\n"
              "          high-resolution screen: the control keeps its size WxH and the PNG\n"
              "          has W x F by H x F pixels");
}

// from_chars takes no leading plus sign, so one is skipped first. The number has to fill the whole
// text: 12px stops at the p and gives nullopt, as does an empty text. A value such as 3000000000
// still fits long long and is then refused by a 32-bit Max instead of wrapping.
std::optional<long long> ParseInteger(const std::string& Text, long long Min, long long Max) {
    long long v = 0;
    const char* first = Text.data();
    const char* last = first + Text.size();
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || first == last || v < Min || v > Max) return {};
    return v;
}

// A decimal number such as 2 or 1.5, greater than 0 and at most MaxScale.
std::optional<double> ParseScale(const std::string& Text) {
    double v = 0;
    const char* first = Text.data();
    const char* last = first + Text.size();
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    if (ec != std::errc() || ptr != last || first == last || !(v > 0 && v <= MaxScale)) return {};
    return v;
}

// Wants exactly four integers: the first three must be followed by a comma and the fourth must
// not, so 1,2,3 and 1,2,3,4,5 both give nullopt.
std::optional<std::array<std::int32_t, 4>> ParseLevels(const std::string& Text) {
    std::array<std::int32_t, 4> v{};
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t comma = Text.find(',', start);
        if ((k < 3) != (comma != std::string::npos)) return {};
        // For the fourth number comma is npos; the count is then huge and substr cuts it to the
        // end of the text.
        const auto n = ParseInteger(Text.substr(start, comma - start), INT32_MIN, INT32_MAX);
        if (!n) return {};
        v[k] = static_cast<std::int32_t>(*n);
        start = comma + 1;
    }
    return v;
}

// Names match exactly, case included; the caller owns the control and gets null for an unknown
// name. A class added here needs a branch in Paint as well, unless it derives from one already
// handled there.
std::unique_ptr<QWidget> MakeControl(const std::string& Class) {
    if (Class == "TPeekMeter") return std::make_unique<TPeekMeter>();
    if (Class == "TPhaseMeter") return std::make_unique<TPhaseMeter>();
    if (Class == "TStereoMeter") return std::make_unique<TStereoMeter>();
    if (Class == "TLedsMeter") return std::make_unique<TLedsMeter>();
    if (Class == "TLogoImage") return std::make_unique<TLogoImage>();
    return nullptr;
}

// Writes one published property (one declared by the control's own classes,
// not by QWidget) from its text. Returns an error message, empty on success.
std::string SetProperty(QWidget& Control, const std::string& Name, const std::string& Value) {
    const QMetaObject* meta = Control.metaObject();
    const int index = meta->indexOfProperty(Name.c_str());
    // Meta-object indexes count inherited properties first, so QWidget's own lie below its
    // propertyCount. This one test refuses those, such as windowTitle, and also the -1 for a name
    // not found.
    if (index < QWidget::staticMetaObject.propertyCount())
        return "unknown property '" + Name + "' of " + meta->className();
    const QMetaProperty property = meta->property(index);
    const auto bad = [&](const char* what) {
        return "malformed value '" + Value + "' for " + Name + ": expected " + what;
    };
    QVariant v;
    if (property.isEnumType()) {
        bool ok = false;
        const int e = property.enumerator().keyToValue(Value.c_str(), &ok);
        if (!ok) return bad("a name of its enumeration");
        v = QVariant(property.metaType(), &e);
    } else if (property.metaType().id() == QMetaType::Int) {
        const auto n = ParseInteger(Value, INT32_MIN, INT32_MAX);
        if (!n) return bad("a 32-bit integer");
        v = static_cast<int>(*n);
    } else if (property.metaType().id() == QMetaType::UInt) {
        const auto colour = ParseColor(Value);
        if (!colour) return bad("a colour (clLime or 0xBBGGRR)");
        v = static_cast<quint32>(*colour);
    } else if (property.metaType().id() == QMetaType::QString) {
        v = QString::fromUtf8(Value.data(), qsizetype(Value.size()));
    } else if (property.metaType().id() == QMetaType::QImage) {
        // The logo loader of the program: BMP, or JPEG through libjpeg, by extension.
        QImage image;
        if (!LoadPictureFile(QString::fromLocal8Bit(Value.c_str()), image))
            return "cannot read image '" + Value + "' (a .bmp, .jpg or .jpeg picture)";
        v = image;
    } else {
        return "property '" + Name + "' cannot be set from the command line";
    }
    if (!property.write(&Control, v)) return "cannot write property '" + Name + "'";
    return {};
}

// QWidget has no PaintToImage, so the concrete type is looked up first. A control that matches no
// cast gives a null image, whose 0 by 0 size main then refuses.
QImage Paint(QWidget& Control, double Scale) {
    if (auto* m = qobject_cast<TPeekMeter*>(&Control)) return m->PaintToImage(Scale);
    if (auto* m = qobject_cast<TCentreScaleMeter*>(&Control)) return m->PaintToImage(Scale);
    if (auto* m = qobject_cast<TLedsMeter*>(&Control)) return m->PaintToImage(Scale);
    if (auto* m = qobject_cast<TLogoImage*>(&Control)) return m->PaintToImage(Scale);
    return {};
}

// Filled by ParseArguments and read by main. Sizes of -1 and empty texts mean not given and are
// tested after the loop; Sets and Levels keep command-line order, in which main applies them.
struct TOptions {
    std::string Class;
    int Width = -1, Height = -1;
    bool Form = false;
    std::vector<std::pair<std::string, std::string>> Sets;
    std::vector<std::array<std::int32_t, 4>> Levels;
    long long Paints = 1;
    double Scale = 1;
    // The scale as typed, for the error message, so 1.5 is not shown as 1.500000.
    std::string ScaleText = "1";
    std::string Output;
};

// Parses the command line into Options; returns an error message, empty on success.
std::string ParseArguments(int argc, char** argv, TOptions& o, bool& Help) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following word as the option's value and moves i past it. The word is not
        // looked at, so --set --form fails as a malformed value, not as a missing one.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string value;
        if (a == "--help" || a == "-h") {
            // Ends the parsing at once: later words go unread and the required options are not
            // asked for, but an error in an earlier word still wins.
            Help = true;
            return {};
        } else if (a == "--form") {
            o.Form = true;
        } else if (a == "--size") {
            if (!next(value)) return "--size needs WxH";
            // Splits at the first x; in 300x20x5 the height text 20x5 is not a whole number and is
            // refused.
            const auto x = value.find('x');
            const auto w = x == std::string::npos ? std::nullopt
                                                  : ParseInteger(value.substr(0, x), 1, MaxSide);
            const auto h = x == std::string::npos ? std::nullopt
                                                  : ParseInteger(value.substr(x + 1), 1, MaxSide);
            // Both factors are long long and at most 16384, so the product cannot overflow.
            if (!w || !h || *w * *h > MaxPixels)
                return "malformed size '" + value + "': expected WxH, each from 1 to " +
                       std::to_string(MaxSide) + ", at most " + std::to_string(MaxPixels) +
                       " pixels";
            o.Width = int(*w);
            o.Height = int(*h);
        } else if (a == "--set") {
            if (!next(value)) return "--set needs PROPERTY=VALUE";
            // Only the first equals sign splits, so a value may hold more of them or be empty, as
            // in Caption= for an empty text.
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return "malformed --set '" + value + "': expected PROPERTY=VALUE";
            o.Sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (a == "--levels") {
            if (!next(value)) return "--levels needs L1,L2,P1,P2";
            const auto levels = ParseLevels(value);
            if (!levels)
                return "malformed levels '" + value +
                       "': expected four 32-bit integers L1,L2,P1,P2";
            o.Levels.push_back(*levels);
        } else if (a == "--paints") {
            if (!next(value)) return "--paints needs a number";
            const auto n = ParseInteger(value, 1, MaxPaints);
            if (!n)
                return "malformed paint count '" + value + "': expected 1 to " +
                       std::to_string(MaxPaints);
            o.Paints = *n;
        } else if (a == "--scale") {
            if (!next(value)) return "--scale needs a number";
            const auto f = ParseScale(value);
            if (!f)
                return "malformed scale '" + value + "': expected a number above 0, at most " +
                       std::to_string(int(MaxScale));
            o.Scale = *f;
            o.ScaleText = value;
        } else if (a == "-o") {
            if (!next(value) || value.empty()) return "-o needs an output file";
            o.Output = value;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.Class.empty()) {
            o.Class = a;
        } else {
            return "more than one class given";
        }
    }
    if (o.Class.empty()) return "no class given (try --help)";
    if (o.Width < 0) return "--size WxH is required";
    if (o.Output.empty()) return "-o OUT.png is required";
    // Checked after the loop, since --scale may come before or after --size. A size that fits at
    // scale 1 can be too large here: 8192 x 8192 at scale 2 would be 16384 x 16384 pixels.
    const QSize device = Canvas::DeviceSize(o.Width, o.Height, o.Scale);
    if (device.isEmpty() || (long long)device.width() * device.height() > MaxPixels)
        return "size " + std::to_string(o.Width) + "x" + std::to_string(o.Height) + " at scale " +
               o.ScaleText + " gives " + std::to_string(device.width()) + "x" +
               std::to_string(device.height()) + " pixels: at most " + std::to_string(MaxPixels) +
               ", at least 1 by 1";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    TOptions o;
    bool help = false;
    // Runs before QApplication exists, so help and argument errors need no Qt platform;
    // QApplication also takes the options it knows out of argv.
    if (const std::string error = ParseArguments(argc, argv, o, help); !error.empty())
        return Fail(error);
    if (help) {
        Usage();
        return 0;
    }

    // This and the message handler must come before QApplication, which picks its platform and may
    // print messages as it starts. A platform already set in the environment is kept; offscreen
    // needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    QApplication app(argc, argv);

    // Declared after app, so the widget is destroyed before the application object it depends on.
    std::unique_ptr<QWidget> control = MakeControl(o.Class);
    if (!control) return Fail("unknown class '" + o.Class + "'");
    control->resize(o.Width, o.Height);
    // The design values go first so that a --set can override them.
    if (o.Form) ApplyMainWindowDesign(*control);
    for (const auto& [name, value] : o.Sets)
        if (const std::string error = SetProperty(*control, name, value); !error.empty())
            return Fail(error);
    auto* peek = qobject_cast<TPeekMeter*>(control.get());
    // Past this line peek is null only when there are no levels, so the loop below never uses a
    // null pointer.
    if (!o.Levels.empty() && !peek) return Fail("--levels applies to TPeekMeter only");
    for (const auto& l : o.Levels) peek->SetLevels(l[0], l[1], l[2], l[3]);

    QImage picture;
    for (long long k = 0; k < o.Paints; ++k) picture = Paint(*control, o.Scale);
    if (picture.size() != Canvas::DeviceSize(o.Width, o.Height, o.Scale))
        return Fail("the control was not drawn at the requested size");

    // QSaveFile writes to a temporary file and commit renames it over the output, so a failed
    // write leaves an earlier picture as it was.
    QSaveFile file(QString::fromLocal8Bit(o.Output.c_str()));
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        return Fail("cannot write '" + o.Output + "': " + file.errorString().toStdString());
    return 0;
}
