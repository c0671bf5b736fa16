#include "meters/LoudnessStrip.h"

#include "meters/MeterDrawing.h"
#include "platform/canvas/Canvas.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The cells' lines: along the top edge and between the cells.
constexpr TColor LineColor = clGray;

// A cell of a strip W by H: its whole rectangle, the caption's band and the
// figure's band below it (logical pixels, Right and Bottom exclusive).
struct TCell {
    TRectArea Whole, Caption, Figure;
};

TCell CellOf(int Cell, int W, int H) {
    const int x0 = Cell * W / LoudnessItemCount, x1 = (Cell + 1) * W / LoudnessItemCount;
    const int split = 1 + (H - 1) * 2 / 5;
    return {{x0, 0, x1, H}, {x0 + 1, 1, x1, split}, {x0 + 1, split, x1, H}};
}

QRect DeviceRect(const TRectArea& r, double Ratio) {
    const auto d = [Ratio](int v) { return int(Canvas::DeviceCoord(v, Ratio)); };
    return QRect(QPoint(d(r.L), d(r.T)), QPoint(d(r.R) - 1, d(r.B) - 1));
}

// The font of Face at the largest pixel size, up to Band x 4 / 5, at which
// Widest fits into Width with a pixel to spare on each side.
QFont FittedFont(const QFont& Face, int Band, int Width, const QString& Widest) {
    QFont f = Face;
    for (int px = std::max(1, Band * 4 / 5); px >= 1; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(Widest) <= Width - 2) break;
    }
    return f;
}

// The widest figure the font is fitted to; wider ones are cut at the cell's edge.
const QString WidestFigure = QStringLiteral("-88.8");

// A reading rounded to the one decimal shown (halves to even); none for a
// missing or infinite one.
std::optional<double> Shown(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return std::nullopt;
    const double r = std::nearbyint(*v * 10) / 10;
    return r == 0 ? 0.0 : r; // no "-0.0"
}

} // namespace

TLoudnessStrip::TLoudnessStrip(QWidget* Parent) : TBufferedControl(Parent) {
    SetFigures();
    resize(300, 40);
    update();
}

QString TLoudnessStrip::Caption(TLoudnessItem Item) {
    switch (Item) {
    case TLoudnessItem::Momentary:
        return QStringLiteral("M LUFS");
    case TLoudnessItem::ShortTerm:
        return QStringLiteral("S LUFS");
    case TLoudnessItem::Integrated:
        return QStringLiteral("I LUFS");
    case TLoudnessItem::Range:
        return QStringLiteral("LRA LU");
    case TLoudnessItem::TruePeak:
        return QStringLiteral("TP dBTP");
    }
    return {};
}

QString TLoudnessStrip::ReadingText(TLoudnessItem Item) const {
    const auto v = Shown(ReadingOf(FReadings, Item));
    return v ? QString::number(*v, 'f', 1) : QStringLiteral("\u2013");
}

bool TLoudnessStrip::Warning(TLoudnessItem Item) const {
    const auto v = Shown(ReadingOf(FReadings, Item));
    if (!v) return false;
    if (Item == TLoudnessItem::Integrated) return *v > FIntegratedTarget;
    if (Item == TLoudnessItem::TruePeak) return *v > FTruePeakTarget;
    return false;
}

QRect TLoudnessStrip::ReadingRect(TLoudnessItem Item) const {
    const TRectArea r = CellOf(static_cast<int>(Item), width(), height()).Whole;
    return QRect(r.L, r.T, r.R - r.L, r.B - r.T);
}

void TLoudnessStrip::SetReadings(const TLoudnessReadings& Readings) {
    FReadings = Readings;
    // A figure is formatted only when the value it shows changes.
    for (int i = 0; i < LoudnessItemCount; ++i) {
        const auto v = Shown(ReadingOf(FReadings, static_cast<TLoudnessItem>(i)));
        if (v != FFigureValues[std::size_t(i)]) {
            FFigureValues[std::size_t(i)] = v;
            FFigures[std::size_t(i)] = Figure(i);
        }
    }
    RequestChanges([this] { return ChangedFigures(FFigures); });
}

void TLoudnessStrip::SetFont(const QFont& v) {
    setFont(v);
    update();
}

void TLoudnessStrip::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        TBufferedControl::mousePressEvent(Event);
        return;
    }
    FPressAt = Event->position().toPoint();
    FPressShift = Event->modifiers();
    Event->accept();
}

void TLoudnessStrip::mouseMoveEvent(QMouseEvent* Event) {
    if (FPressAt && (Event->buttons() & Qt::LeftButton) &&
        (Event->position().toPoint() - *FPressAt).manhattanLength() >=
            QApplication::startDragDistance()) {
        const QPoint at = *FPressAt;
        FPressAt.reset();
        emit MouseDown(Qt::LeftButton, FPressShift, at.x(), at.y());
    }
    Event->accept();
}

void TLoudnessStrip::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) FPressAt.reset();
    TBufferedControl::mouseReleaseEvent(Event);
}

void TLoudnessStrip::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Not a press: the second press of a double click starts no drag.
    FPressAt.reset();
    if (Event->button() == Qt::LeftButton) emit DoubleClicked();
    Event->accept();
}

TLoudnessStripKey TLoudnessStrip::PictureKey(double Ratio) const {
    return {width(),    height(),          Ratio,           FBackColor, FFontColor, FValueColor,
            FWarnColor, FIntegratedTarget, FTruePeakTarget, font()};
}

TLoudnessStrip::TFigure TLoudnessStrip::Figure(int Cell) const {
    const auto item = static_cast<TLoudnessItem>(Cell);
    return {ReadingText(item), Warning(item) ? FWarnColor : FValueColor};
}

void TLoudnessStrip::SetFigures() {
    for (int i = 0; i < LoudnessItemCount; ++i) {
        FFigureValues[std::size_t(i)] = Shown(ReadingOf(FReadings, static_cast<TLoudnessItem>(i)));
        FFigures[std::size_t(i)] = Figure(i);
    }
}

std::vector<QRect>
TLoudnessStrip::ChangedFigures(const std::array<TFigure, LoudnessItemCount>& Figures) const {
    std::vector<QRect> changes;
    const double ratio = FBitmap.devicePixelRatio();
    for (int i = 0; i < LoudnessItemCount; ++i)
        if (!(Figures[std::size_t(i)] == FDrawn[std::size_t(i)]))
            changes.push_back(DeviceRect(CellOf(i, width(), height()).Figure, ratio));
    return changes;
}

int TLoudnessStrip::FigureWidth(Canvas& C, const QString& Text) {
    // The figures repeat: measured once each while the font stays.
    if (FFigureWidths.size() > MaxFigureWidths) FFigureWidths.clear();
    const auto found = FFigureWidths.constFind(Text);
    if (found != FFigureWidths.constEnd()) return *found;
    return *FFigureWidths.insert(Text, C.TextWidth(Text));
}

// The figure's band is its own: refilled and drawn within it, it comes out as
// the full drawing draws it.
void TLoudnessStrip::DrawFigure(Canvas& C, int Cell, const TFigure& f) {
    const TRectArea r = CellOf(Cell, width(), height()).Figure;
    C.SetClip(DeviceRect(r, C.Scale()));
    C.SetBrushColor(FBackColor);
    C.FillRect(r.L, r.T, r.R, r.B);
    C.SetFont(FFigureFont);
    C.SetFontColor(f.Color);
    C.SetBrushStyle(Canvas::BrushStyle::Clear);
    C.TextOut(r.L + (r.R - r.L - FigureWidth(C, f.Text)) / 2,
              r.T + (r.B - r.T - C.TextHeight(f.Text)) / 2, f.Text);
    C.ClearClip();
    FDrawn[std::size_t(Cell)] = f;
}

std::optional<std::vector<QRect>> TLoudnessStrip::DrawChanges(const TLoudnessStripKey&) {
    // The picture's key holds the colours and targets: with it unchanged, the
    // figures are still those SetReadings made.
    std::vector<QRect> changes = ChangedFigures(FFigures);
    if (changes.empty()) return changes;
    std::optional<Canvas> c;
    for (int i = 0; i < LoudnessItemCount; ++i)
        if (!(FFigures[std::size_t(i)] == FDrawn[std::size_t(i)]))
            ShowFigure(c, i, FFigures[std::size_t(i)]);
    return changes;
}

void TLoudnessStrip::ShowFigure(std::optional<Canvas>& C, int Cell, const TFigure& f) {
    const QRect band =
        DeviceRect(CellOf(Cell, width(), height()).Figure, FBitmap.devicePixelRatio()) &
        FBitmap.rect();
    auto key = std::make_tuple(Cell, f.Color, f.Text);
    if (const auto found = FBands.find(key); found != FBands.end()) {
        // The rows of 32-bit pixels, copied as they were drawn.
        const auto bytes = std::size_t(band.width()) * 4;
        for (int y = 0; y < band.height(); ++y)
            std::memcpy(FBitmap.scanLine(band.top() + y) + std::size_t(band.left()) * 4,
                        found->second.constScanLine(y), bytes);
        FDrawn[std::size_t(Cell)] = f;
        return;
    }
    if (!C) C.emplace(FBitmap);
    DrawFigure(*C, Cell, f);
    if (band.isEmpty()) return;
    if (FBandBytes > MaxBandBytes) {
        FBands.clear();
        FBandBytes = 0;
    }
    const QImage& drawn = FBands.emplace(std::move(key), FBitmap.copy(band)).first->second;
    FBandBytes += drawn.sizeInBytes();
}

void TLoudnessStrip::DrawFull(const TLoudnessStripKey& Key) {
    const int W = Key.W, H = Key.H;
    Canvas c(FBitmap);
    c.SetBrushColor(FBackColor);
    c.FillRect(0, 0, W, H);
    c.SetBrushColor(LineColor);
    c.FillRect(0, 0, W, 1);

    const TCell first = CellOf(0, W, H);
    const int cellWidth = first.Whole.R - first.Whole.L;
    QString widestCaption;
    for (int i = 0; i < LoudnessItemCount; ++i) {
        const QString t = Caption(static_cast<TLoudnessItem>(i));
        if (QFontMetrics(Key.Font).horizontalAdvance(t) >
            QFontMetrics(Key.Font).horizontalAdvance(widestCaption))
            widestCaption = t;
    }
    const QFont captionFont =
        FittedFont(Key.Font, first.Caption.B - first.Caption.T, cellWidth, widestCaption);
    FFigureFont = FittedFont(Key.Font, first.Figure.B - first.Figure.T, cellWidth, WidestFigure);
    FFigureWidths.clear();
    FBands.clear();
    FBandBytes = 0;

    c.SetFont(captionFont);
    c.SetFontColor(FFontColor);
    c.SetBrushStyle(Canvas::BrushStyle::Clear);
    for (int i = 0; i < LoudnessItemCount; ++i) {
        const TCell cell = CellOf(i, W, H);
        if (i > 0) {
            c.SetBrushColor(LineColor);
            c.FillRect(cell.Whole.L, 0, cell.Whole.L + 1, H);
        }
        const QString t = Caption(static_cast<TLoudnessItem>(i));
        const TRectArea& r = cell.Caption;
        c.SetClip(DeviceRect(r, c.Scale()));
        c.TextOut(r.L + (r.R - r.L - c.TextWidth(t)) / 2, r.T + (r.B - r.T - c.TextHeight(t)) / 2,
                  t);
        c.ClearClip();
    }
    SetFigures();
    for (int i = 0; i < LoudnessItemCount; ++i) DrawFigure(c, i, FFigures[std::size_t(i)]);
}
