// Cost of painting the display controls: each at its size in the main
// window's design, and the ten controls of a 1920 x 1080 advanced view laid out
// as the main window lays them out (LED count 40, logo shown), at a device
// pixel ratio of 1 and of 2 (a high-resolution screen: 3840 x 2160 device
// pixels). Every frame feeds new readings and paints every control; the
// controls redraw what changed. The readings jump over the whole scale at
// every frame (the worst case) or, in the Music runs, wander as a level does.
// FullRedraw runs make every control draw its whole picture at every frame;
// Window runs paint the controls shown in a window, as the program does.
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// A cheap deterministic signal: levels that jump over the whole scale, or
// (Smooth) that wander by a few units from one reading to the next.
struct Signal {
    std::uint32_t state = 12345;
    bool Smooth = false;
    std::int32_t last[16] = {};
    int k = 0;
    std::int32_t Random(std::int32_t Max) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::int32_t>((state >> 8) % std::uint32_t(Max + 1));
    }
    std::int32_t Next(std::int32_t Max) {
        if (!Smooth) return Random(Max);
        std::int32_t& l = last[k++ % 16];
        l = std::clamp(l + Random(2 * (Max / 30)) - Max / 30, 0, Max);
        return l;
    }
};

QImage Logo() {
    QImage img(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
    return img;
}

// The main window's ten controls with their design values.
struct View {
    TPeekMeter PeekMeter1, PeekMeter2, PeekMeter3;
    TPhaseMeter PhaseMeter1;
    TStereoMeter StereoMeter1;
    TLedsMeter LedsMeter1, LedsMeter2, LedsMeter3, LedsMeter4;
    TLogoImage LogoImage1;
    Signal signal;
    double Ratio = 1; // device pixel ratio of the pictures

    View() {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 &PeekMeter1, &PeekMeter2, &PeekMeter3, &PhaseMeter1, &StereoMeter1, &LedsMeter1,
                 &LedsMeter2, &LedsMeter3, &LedsMeter4, &LogoImage1})
            ApplyMainWindowDesign(*w);
        PeekMeter2.SetKind(sbHorizontal);
        PeekMeter2.SetCaption(QStringLiteral("Mono"));
        PeekMeter3.SetKind(sbHorizontal);
        PeekMeter3.SetCaption(QStringLiteral("Surround"));
        LedsMeter2.SetCaption(QStringLiteral("Stereo"));
        LedsMeter3.SetCaption(QStringLiteral("Phase"));
        LedsMeter3.SetOnColor(clRed);
        LedsMeter4.SetCaption(QStringLiteral("Clip"));
        LedsMeter4.SetOnColor(clWhite);
        LogoImage1.SetImage(Logo());
    }

    // Sizes of the design, before any layout.
    void DesignSizes() {
        PeekMeter1.resize(80, 166);
        PeekMeter2.resize(180, 40);
        PeekMeter3.resize(180, 40);
        PhaseMeter1.resize(180, 40);
        StereoMeter1.resize(180, 41);
        for (TLedsMeter* l : {&LedsMeter1, &LedsMeter2, &LedsMeter3, &LedsMeter4})
            l->resize(45, 40);
        LogoImage1.resize(80, 40);
    }

    // The advanced view's layout with the logo shown, for client size W x H.
    void AdvancedLayout(int W, int H, int LedCount) {
        const int u = H / 5, r = W - 2 * u;
        LogoImage1.setGeometry(0, 0, 2 * u, u);
        PeekMeter1.setGeometry(0, u, 2 * u, H - u);
        LedsMeter1.setGeometry(2 * u, 0, r / 4, u);
        LedsMeter2.setGeometry(2 * u + r / 4, 0, r / 4, u);
        LedsMeter3.setGeometry(2 * u + (2 * r) / 4, 0, r / 4, u);
        LedsMeter4.setGeometry(2 * u + (3 * r) / 4, 0, r / 4, u);
        PeekMeter2.setGeometry(2 * u, u, r, u);
        PeekMeter3.setGeometry(2 * u, 2 * u, r, u);
        PhaseMeter1.setGeometry(2 * u, 3 * u, r, u);
        StereoMeter1.setGeometry(2 * u, 4 * u, r, u);
        const int spacing = PeekMeter1.LedSpace();
        const int size = LedCount >= 10 ? (r - spacing * LedCount) / LedCount : LedCount;
        const int space = LedCount >= 10 ? 1 : 0;
        for (auto* m : {&PeekMeter1, &PeekMeter2, &PeekMeter3}) m->SetLedSize(size);
        PhaseMeter1.SetLedSize(size);
        StereoMeter1.SetLedSize(size);
        for (auto* m : {&PeekMeter1, &PeekMeter2, &PeekMeter3}) m->SetLedSpace(space);
        PhaseMeter1.SetLedSpace(space);
        StereoMeter1.SetLedSpace(space);
    }

    void Feed() {
        PeekMeter1.SetLevels(signal.Next(255), signal.Next(255), signal.Next(255),
                             signal.Next(255));
        PeekMeter2.SetLevels(signal.Next(255), 0, signal.Next(255), 0);
        PeekMeter3.SetLevels(signal.Next(255), 0, signal.Next(255), 0);
        StereoMeter1.SetValue(signal.Next(100));
        PhaseMeter1.SetValue(signal.Next(100));
        for (TLedsMeter* l : {&LedsMeter1, &LedsMeter2, &LedsMeter3, &LedsMeter4})
            l->SetValue(signal.Next(255));
    }

    // Makes every control draw its whole picture at the next paint.
    void ChangeEverything() {
        back = back == clBlack ? 0x010101 : clBlack;
        for (auto* m : {&PeekMeter1, &PeekMeter2, &PeekMeter3}) m->SetBackColor(back);
        PhaseMeter1.SetBackColor(back);
        StereoMeter1.SetBackColor(back);
        for (TLedsMeter* l : {&LedsMeter1, &LedsMeter2, &LedsMeter3, &LedsMeter4})
            l->SetBackColor(back);
    }
    TColor back = clBlack;

    // One frame: every control brings its picture up to date. With a target,
    // what each redrew is also copied to it at its place, as to the window.
    void Paint(QPainter* Target) {
        auto put = [&](TGraphicControl& w, const QImage& img) {
            benchmark::DoNotOptimize(img.constBits());
            if (!Target) return;
            const int s = int(Ratio);
            for (const QRect& r : w.ChangedRegion())
                Target->drawImage(r.translated(w.pos()), img, QRect(r.topLeft() * s, r.size() * s));
        };
        put(PeekMeter1, PeekMeter1.PaintToImage(Ratio));
        put(PeekMeter2, PeekMeter2.PaintToImage(Ratio));
        put(PeekMeter3, PeekMeter3.PaintToImage(Ratio));
        put(PhaseMeter1, PhaseMeter1.PaintToImage(Ratio));
        put(StereoMeter1, StereoMeter1.PaintToImage(Ratio));
        for (TLedsMeter* l : {&LedsMeter1, &LedsMeter2, &LedsMeter3, &LedsMeter4})
            put(*l, l->PaintToImage(Ratio));
        put(LogoImage1, LogoImage1.PaintToImage(Ratio));
    }
};

template <class Paint> void Run(benchmark::State& state, Paint paint) {
    for (auto _ : state) paint();
}

void BM_PeekMeter1_80x166(benchmark::State& state) {
    View v;
    v.DesignSizes();
    v.PeekMeter1.SetKind(sbVertical);
    Run(state, [&] {
        v.Feed();
        v.PeekMeter1.PaintToImage();
    });
}
void BM_PeekMeter2_180x40(benchmark::State& state) {
    View v;
    v.DesignSizes();
    Run(state, [&] {
        v.Feed();
        v.PeekMeter2.PaintToImage();
    });
}
void BM_PhaseMeter1_180x40(benchmark::State& state) {
    View v;
    v.DesignSizes();
    Run(state, [&] {
        v.Feed();
        v.PhaseMeter1.PaintToImage();
    });
}
void BM_StereoMeter1_180x41(benchmark::State& state) {
    View v;
    v.DesignSizes();
    Run(state, [&] {
        v.Feed();
        v.StereoMeter1.PaintToImage();
    });
}
void BM_LedsMeter1_45x40(benchmark::State& state) {
    View v;
    v.DesignSizes();
    Run(state, [&] {
        v.Feed();
        v.LedsMeter1.PaintToImage();
    });
}
void BM_LogoImage1_80x40(benchmark::State& state) {
    View v;
    v.DesignSizes();
    Run(state, [&] { benchmark::DoNotOptimize(v.LogoImage1.PaintToImage().constBits()); });
}

// state.range(0): the device pixel ratio.
void BM_AdvancedView_1920x1080(benchmark::State& state) {
    View v;
    v.Ratio = double(state.range(0));
    v.AdvancedLayout(1920, 1080, 40);
    Run(state, [&] {
        v.Feed();
        v.Paint(nullptr);
    });
    state.counters["LedSize"] = v.PeekMeter2.LedSize();
}

void BM_AdvancedView_1920x1080_Music(benchmark::State& state) {
    View v;
    v.Ratio = double(state.range(0));
    v.signal.Smooth = true;
    v.AdvancedLayout(1920, 1080, 40);
    Run(state, [&] {
        v.Feed();
        v.Paint(nullptr);
    });
}

void BM_AdvancedView_1920x1080_FullRedraw(benchmark::State& state) {
    View v;
    v.Ratio = double(state.range(0));
    v.AdvancedLayout(1920, 1080, 40);
    Run(state, [&] {
        v.Feed();
        v.ChangeEverything();
        v.Paint(nullptr);
    });
}

// state.range(1): 1 for the Music signal.
void BM_AdvancedView_1920x1080_CopiedToWindow(benchmark::State& state) {
    View v;
    v.Ratio = double(state.range(0));
    v.signal.Smooth = state.range(1) != 0;
    v.AdvancedLayout(1920, 1080, 40);
    QImage window(QSize(1920, 1080) * v.Ratio, QImage::Format_RGB32);
    window.setDevicePixelRatio(v.Ratio);
    QPainter p(&window);
    Run(state, [&] {
        v.Feed();
        v.Paint(&p);
    });
}

// The controls shown in a 1920 x 1080 window of the platform (offscreen unless
// QT_QPA_PLATFORM says otherwise): each frame feeds the readings and lets the
// window paint what they changed. state.range(0): 1 for the Music signal.
void BM_AdvancedView_1920x1080_Window(benchmark::State& state) {
    View v;
    v.signal.Smooth = state.range(0) != 0;
    QWidget window;
    window.resize(1920, 1080);
    for (QWidget* w : std::initializer_list<QWidget*>{
             &v.PeekMeter1, &v.PeekMeter2, &v.PeekMeter3, &v.PhaseMeter1, &v.StereoMeter1,
             &v.LedsMeter1, &v.LedsMeter2, &v.LedsMeter3, &v.LedsMeter4, &v.LogoImage1})
        w->setParent(&window);
    v.AdvancedLayout(1920, 1080, 40);
    window.show();
    QApplication::processEvents();
    Run(state, [&] {
        v.Feed();
        QApplication::processEvents();
    });
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setParent(nullptr); // the view owns them
}

} // namespace

BENCHMARK(BM_PeekMeter1_80x166)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeekMeter2_180x40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhaseMeter1_180x40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StereoMeter1_180x41)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LedsMeter1_45x40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogoImage1_80x40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancedView_1920x1080)
    ->ArgName("ratio")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancedView_1920x1080_Music)
    ->ArgName("ratio")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancedView_1920x1080_FullRedraw)
    ->ArgName("ratio")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancedView_1920x1080_CopiedToWindow)
    ->ArgNames({"ratio", "music"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancedView_1920x1080_Window)
    ->ArgName("music")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
