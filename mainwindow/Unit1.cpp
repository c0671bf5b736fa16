#include "mainwindow/Unit1.h"

#include "about/APropos.h"
#include "about/AboutDlg.h"
#include "mainwindow/DeviceCaption.h"
#include "mainwindow/PictureDialog.h"
#include "mainwindow/ScreenFit.h"
#include "mainwindow/SettingsValues.h"
#include "mainwindow/WindowLog.h"
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/LoudnessStrip.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"
#include "platform/x11/WindowHints.h"
#include "platform/x11/WindowServices.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

namespace {

// The volume control that stands for the system mixer, and how long closing it may take.
const QString MixerProgram = QStringLiteral("pavucontrol");
constexpr int MixerCloseTimeoutMs = 3000;
// How long the first placement waits for a window manager to frame the window.
constexpr int FrameWaitMs = 1500;
// How long a window manager takes at most to carry out a state change it reported.
constexpr int ManagerAnswerMs = 250;
// The loudness strip takes the readings every this many capture buffers: ten
// times a second, as loudness meters show them (every buffer is measured).
constexpr int LoudnessShowEvery = 10;

const char* WindowStateName(TWindowState State) {
    switch (State) {
    case TWindowState::Normal:
        return "normal";
    case TWindowState::Minimized:
        return "minimised";
    case TWindowState::Maximized:
        return "maximised";
    }
    return "normal"; // another number from the settings file
}

void SetBounds(QWidget* w, const TBounds& b) {
    // Zero and negative sizes are kept as zero-sized widgets: Qt cannot hold
    // negative sizes, and the controls draw nothing there either way.
    w->setGeometry(b.Left, b.Top, std::max(b.Width, 0), std::max(b.Height, 0));
}

} // namespace

TForm1::TForm1(TWaveBackend& Wave, const QString& ProgramFile, QWidget* Parent)
    : QWidget(Parent), FProgramFile(ProgramFile), FStreams(Wave), FHints(new TWindowHints(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velquist"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setFocus(); // the window, not a meter: Tab moves to the first meter
    resize(300, 200);
    // Qt keeps every resize, the window manager's included, at this size or above.
    setMinimumSize(MinimumClientSize);
    CreateControls();
    CreateMenu();
    APropos1 = new TAPropos(this);
    APropos1->setObjectName(QStringLiteral("APropos1"));
    APropos1->SetCanUpdate(true);

    AskLedsNumber = [this](QString& text) {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(this, QStringLiteral("Velquist"), QStringLiteral("Leds number"),
                                  QLineEdit::Normal, text, &ok);
        if (ok) text = answer;
        return ok;
    };
    StartWindowDrag = [this] { WindowServices::StartSystemMove(this); };
    ChoosePicture = [this](QString& fileName) { return OpenPictureDialog1(this, fileName); };
    ShowSaveError = [this](const QString& text) {
        QMessageBox::critical(this, QStringLiteral("Velquist"), text);
    };
    ShowLedsRefusal = [this](const QString& text) {
        QMessageBox::information(this, QStringLiteral("Velquist"), text);
    };

    // The streams' side of the window.
    connect(&FStreams, &TWaveStreams::DevicesChanged, this, &TForm1::UpdateDeviceMenus);
    FStreams.Meters = {PeekMeter1, PeekMeter2, PeekMeter3, StereoMeter1, PhaseMeter1,
                       LedsMeter1, LedsMeter2, LedsMeter3, LedsMeter4};
    FStreams.RmsLevelChecked = [this] { return RmsLevel1->isChecked(); };
    connect(&FStreams, &TWaveStreams::ErrorRaised, this,
            [this](const QString& text, const QString& caption) {
                QMessageBox::warning(this, caption, text, QMessageBox::Ok);
            });
    // Paints what a notification changed now rather than in another pass of
    // the event loop, 100 times a second.
    connect(&FStreams, &TWaveStreams::WaveEventHandled, this,
            [this] { QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest); });

    connect(FHints, &TWindowHints::FrameChanged, this, [this] {
        if (FPlacing && WindowServices::FrameExtents(this) && WindowServices::IsShown(this)) {
            FinishPlacement();
            return;
        }
        // Before the lock withdraws the resize that the bounds need.
        // Shown normal after the manager maximised it when mapped: the bounds
        // once its own answer to the return (mutter: a size of its own,
        // which can come after this) has come.
        if (!FPendingOuterBounds.isNull() && !WindowServices::ShownMaximised(this))
            QTimer::singleShot(ManagerAnswerMs, this, &TForm1::ApplyFirstBounds);
        RestoreNormalBounds();
        if (Lockposition1->isChecked()) {
            ApplyTitleStyle();
            // Rolled up into the title by the frame (xfwm4 moves its shade
            // button where the withdrawn ones were): rolled down again.
            WindowServices::Unshade(this);
        }
        HandlePosChanged();
    });
    connect(FHints, &TWindowHints::TakenIn, this, &TForm1::ReassertWindowState);
    WatchScreens();

    FormCreate();
}

void TForm1::FormCreate() {
    FStreams.WaveFormat = CaptureWaveFormat();
    UpdateDeviceMenus();
    APropos1->SetFilename(FProgramFile);
    LoadSettings();
    SetWindowState(SavedPlacement.WindowState);
    FStreams.SetInputActive(true);
    FStreams.SetOutputActive(true);
}

// The submenus are made again when their entries change; a device item
// carries the server's name of its device, and the click opens that one.
// Device names are shown as plain text (MenuCaption).
void TForm1::BuildDeviceMenu(QMenu* Menu, const std::vector<TDeviceEntry>& Entries, bool Input) {
    for (QAction* old : Menu->actions()) delete old;
    for (QActionGroup* old : Menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly))
        delete old;
    auto* group = new QActionGroup(Menu);
    group->setExclusive(true);
    Menu->setToolTipsVisible(true);
    for (const TDeviceEntry& entry : Entries) {
        QAction* item = Menu->addAction(MenuCaption(entry.Caption));
        item->setCheckable(true);
        item->setData(QString::fromStdString(entry.Name));
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, item, Input] {
            if (Input)
                Inputdevice1Click(item);
            else
                OutputDevice1Click(item);
        });
    }
}

void TForm1::UpdateDeviceMenus() {
    const std::vector<TDeviceEntry> inputs = FStreams.InputEntries();
    const std::vector<TDeviceEntry> outputs = FStreams.OutputEntries();
    if (!FMenusBuilt || inputs != FInputEntries) BuildDeviceMenu(Inputdevice1, inputs, true);
    if (!FMenusBuilt || outputs != FOutputEntries) BuildDeviceMenu(OutputDevice1, outputs, false);
    FMenusBuilt = true;
    FInputEntries = inputs;
    FOutputEntries = outputs;
    const QString gone = QStringLiteral("Not available: waiting for this device");
    const QString noServer = QStringLiteral("Not available: waiting for the sound server");
    const bool server = FStreams.InputState() != TStreamState::NoServer &&
                        FStreams.OutputState() != TStreamState::NoServer;
    auto mark = [&](QMenu* menu, const std::vector<TDeviceEntry>& entries, int fixed) {
        const QList<QAction*> items = menu->actions();
        for (int i = 0; i < items.size() && i < static_cast<int>(entries.size()); ++i) {
            const TDeviceEntry& e = entries[static_cast<std::size_t>(i)];
            QAction* item = items[i];
            if (e.Chosen) item->setChecked(true);
            item->setEnabled(e.Available);
            // "[Wave mapper]" needs the server; "[None]" needs nothing. An
            // elided name is shown whole in the tooltip.
            const bool mapper = i == fixed - 1;
            QStringList tip;
            if (NameElided(e.Caption)) tip << PrintableName(e.Caption);
            if (!e.Available) tip << gone;
            if (e.Available && mapper && !server) tip << noServer;
            item->setToolTip(tip.join('\n'));
        }
        if (std::none_of(entries.begin(), entries.end(),
                         [](const TDeviceEntry& e) { return e.Chosen; }))
            for (QAction* item : items) item->setChecked(false);
    };
    mark(Inputdevice1, inputs, 1);
    mark(OutputDevice1, outputs, 2);
    const QString status = AudioStatusText();
    QStringList tip{status, DevicesText()};
    tip.removeAll(QString());
    const QString text = tip.join('\n');
    if (!status.isEmpty() && text != PeekMeter1->toolTip())
        qCInfo(lcWindow).noquote() << QString(status).replace(u'\n', QStringLiteral("; "));
    for (TGraphicControl* c : DisplayControls()) c->setToolTip(text);
}

QString TForm1::AudioStatusText() const {
    QStringList lines;
    const TStreamState in = FStreams.InputState(), out = FStreams.OutputState();
    if (in == TStreamState::NoServer || out == TStreamState::NoServer)
        lines << QStringLiteral("Waiting for the sound server");
    if (in == TStreamState::NoDevice)
        lines << QStringLiteral("Waiting for the input device: %1").arg(ChosenName(FInputEntries));
    if (in == TStreamState::NoSignal) lines << QStringLiteral("No audio from the input device");
    if (out == TStreamState::NoDevice)
        lines
            << QStringLiteral("Waiting for the output device: %1").arg(ChosenName(FOutputEntries));
    return lines.join('\n');
}

QString TForm1::DevicesText() const {
    auto line = [](const char* Role, TStreamState State, const std::vector<TDeviceEntry>& Entries) {
        return QStringLiteral("%1: %2%3")
            .arg(QLatin1String(Role), ChosenName(Entries),
                 State == TStreamState::NoDevice ? QStringLiteral(" (device gone)") : QString());
    };
    QStringList lines;
    const TStreamState in = FStreams.InputState(), out = FStreams.OutputState();
    if (in != TStreamState::Off) lines << line("Metering", in, FInputEntries);
    if (out != TStreamState::Off) lines << line("Monitor", out, FOutputEntries);
    return lines.join('\n');
}

QString TForm1::ChosenName(const std::vector<TDeviceEntry>& Entries) {
    for (const TDeviceEntry& e : Entries) {
        if (!e.Chosen) continue;
        if (!e.Name.empty()) return ShortName(e.Caption);
        if (e.Caption == "[Wave mapper]")
            return QStringLiteral("[Wave mapper] (the server's default device)");
        return QString::fromStdString(e.Caption);
    }
    return QStringLiteral("the chosen device");
}

void TForm1::Inputdevice1Click(QObject* Sender) {
    auto* item = qobject_cast<QAction*>(Sender);
    if (!item) return;
    item->setChecked(true);
    FStreams.Inputdevice1Click(static_cast<int>(Inputdevice1->actions().indexOf(item)));
    ResetLoudness1Click(); // another source: its loudness is measured from the start
}

void TForm1::OutputDevice1Click(QObject* Sender) {
    auto* item = qobject_cast<QAction*>(Sender);
    if (!item) return;
    item->setChecked(true);
    FStreams.OutputDevice1Click(static_cast<int>(OutputDevice1->actions().indexOf(item)));
}

void TForm1::FormClose() {
    FStreams.SetInputActive(false);
    FStreams.SetOutputActive(false);
    if (const std::uint32_t w = WindowServices::FindWindowByClass(MixerProgram))
        WindowServices::CloseWindowAndWait(w, MixerCloseTimeoutMs);
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
    auto design = [](auto* control, const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        ApplyMainWindowDesign(*control);
        return control;
    };
    PeekMeter1 = design(new TPeekMeter(this), "PeekMeter1");
    PeekMeter2 = design(new TPeekMeter(this), "PeekMeter2");
    PeekMeter2->SetKind(sbHorizontal);
    PeekMeter2->SetCaption(QStringLiteral("Mono"));
    PeekMeter3 = design(new TPeekMeter(this), "PeekMeter3");
    PeekMeter3->SetKind(sbHorizontal);
    PeekMeter3->SetCaption(QStringLiteral("Surround"));

    PhaseMeter1 = design(new TPhaseMeter(this), "PhaseMeter1");
    PhaseMeter1->resize(180, 40);
    StereoMeter1 = design(new TStereoMeter(this), "StereoMeter1");
    StereoMeter1->resize(180, 41);

    auto lamp = [&](const char* name, const QString& caption, TColor on) {
        TLedsMeter* m = design(new TLedsMeter(this), name);
        m->SetOnColor(on);
        m->SetCaption(caption);
        m->resize(45, 40);
        return m;
    };
    LedsMeter1 = lamp("LedsMeter1", QStringLiteral("Mono"), clLime);
    LedsMeter2 = lamp("LedsMeter2", QStringLiteral("Stereo"), clLime);
    LedsMeter3 = lamp("LedsMeter3", QStringLiteral("Phase"), clRed);
    LedsMeter4 = lamp("LedsMeter4", QStringLiteral("Clip"), clWhite);

    LogoImage1 = design(new TLogoImage(this), "LogoImage1");
    LogoImage1->setGeometry(0, 0, 80, 40);
    // Hidden until "Loudness" is ticked.
    LoudnessStrip1 = design(new TLoudnessStrip(this), "LoudnessStrip1");
    LoudnessStrip1->setVisible(false);
    connect(LoudnessStrip1, &TLoudnessStrip::DoubleClicked, this, &TForm1::ResetLoudness1Click);

    // The advanced view's controls start hidden: "Advenced" is not ticked.
    for (QWidget* w :
         std::initializer_list<QWidget*>{LedsMeter1, LedsMeter2, LedsMeter3, LedsMeter4, PeekMeter2,
                                         PeekMeter3, PhaseMeter1, StereoMeter1})
        w->setVisible(false);

    for (TGraphicControl* c : DisplayControls()) {
        c->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(c, &QWidget::customContextMenuRequested, this,
                [this, c](const QPoint& p) { PopupMenu1->popup(c->mapToGlobal(p)); });
        connect(c, &TGraphicControl::MouseDown, this, &TForm1::PeekMeterMouseDown);
    }
    DescribeMeters();
}

QList<TGraphicControl*> TForm1::DisplayControls() const {
    return {PeekMeter1, StereoMeter1, PhaseMeter1, PeekMeter3, PeekMeter2,    LedsMeter1,
            LedsMeter2, LedsMeter3,   LedsMeter4,  LogoImage1, LoudnessStrip1};
}

void TForm1::CreateMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto command = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // Check items: a click ticks or unticks the item, and its setter gets the new state.
    auto check = [&](QMenu* menu, const char* name, const QString& caption,
                     void (TForm1::*setter)(bool), bool ticked) {
        QAction* a = command(menu, name, caption, setter);
        a->setCheckable(true);
        a->setChecked(ticked);
        return a;
    };

    ShowMixer1 =
        command(PopupMenu1, "ShowMixer1", QStringLiteral("Show Mixer"), &TForm1::ShowMixer1Click);
    Inputdevice1 = PopupMenu1->addMenu(QStringLiteral("Input device"));
    Inputdevice1->setObjectName(QStringLiteral("Inputdevice1"));
    OutputDevice1 = PopupMenu1->addMenu(QStringLiteral("Output device"));
    OutputDevice1->setObjectName(QStringLiteral("OutputDevice1"));
    PopupMenu1->addSeparator();
    Ledsnumber1 = command(PopupMenu1, "Ledsnumber1", QStringLiteral("Leds number"),
                          &TForm1::Ledsnumber1Click);
    RmsLevel1 =
        check(PopupMenu1, "RmsLevel1", QStringLiteral("Rms Level"), &TForm1::SetRmsLevel, false);
    Advenced1 =
        check(PopupMenu1, "Advenced1", QStringLiteral("Advenced"), &TForm1::SetAdvenced, false);
    Loudness1 =
        check(PopupMenu1, "Loudness1", QStringLiteral("Loudness"), &TForm1::SetLoudness, false);
    ResetLoudness1 = command(PopupMenu1, "ResetLoudness1", QStringLiteral("Reset loudness"),
                             &TForm1::ResetLoudness1Click);
    Logo1 = PopupMenu1->addMenu(QStringLiteral("Logo"));
    Logo1->setObjectName(QStringLiteral("Logo1"));
    LogoVisible1 =
        check(Logo1, "LogoVisible1", QStringLiteral("Visible"), &TForm1::SetLogoVisible, true);
    Loadimage1 =
        command(Logo1, "Loadimage1", QStringLiteral("Load image"), &TForm1::Loadimage1Click);
    PopupMenu1->addSeparator();
    AlwaysOnTop1 = check(PopupMenu1, "AlwaysOnTop1", QStringLiteral("Always on top"),
                         &TForm1::SetAlwaysOnTop, false);
    HideTitle1 =
        check(PopupMenu1, "HideTitle1", QStringLiteral("Hide Title"), &TForm1::SetHideTitle, false);
    Lockposition1 =
        check(PopupMenu1, "Lockposition1", QStringLiteral("Lock"), &TForm1::SetLockposition, false);
    PopupMenu1->addSeparator();
    Fullscreen1 = command(PopupMenu1, "Fullscreen1", QStringLiteral("Full screen"),
                          &TForm1::Fullscreen1Click);
    // Shown as the item's shortcut text; the key itself is handled by FormKeyDown.
    Fullscreen1->setShortcut(QKeySequence(Qt::Key_F11));
    Fullscreen1->setShortcutContext(Qt::WidgetShortcut);
    Restore1 = command(PopupMenu1, "Restore1", QStringLiteral("Restore"), &TForm1::Restore1Click);
    PopupMenu1->addSeparator();
    About1 = command(PopupMenu1, "About1", QStringLiteral("About"), &TForm1::About1Click);
    PopupMenu1->addSeparator();
    Saveconfig1 = command(PopupMenu1, "Saveconfig1", QStringLiteral("Save config"),
                          &TForm1::Saveconfig1Click);
    Close1 = command(PopupMenu1, "Close1", QStringLiteral("Close"), &TForm1::Close1Click);
}

void TForm1::FormResize() {
    TLayoutInput in;
    in.ClientWidth = width();
    in.ClientHeight = height();
    in.Advanced = Advenced1->isChecked();
    in.LogoVisible = LogoVisible1->isChecked();
    in.LedCount = LedCount;
    in.CurrentLedSpace = PeekMeter1->LedSpace();
    in.Loudness = Loudness1->isChecked();
    const TLayout l = ComputeLayout(in);
    if (l.LogoImage1) SetBounds(LogoImage1, *l.LogoImage1);
    if (l.LoudnessStrip1) SetBounds(LoudnessStrip1, *l.LoudnessStrip1);
    SetBounds(PeekMeter1, l.PeekMeter1);
    TLedsMeter* lamps[4] = {LedsMeter1, LedsMeter2, LedsMeter3, LedsMeter4};
    for (int i = 0; i < 4; ++i)
        if (l.LedsMeter[i]) SetBounds(lamps[i], *l.LedsMeter[i]);
    if (l.PeekMeter2) SetBounds(PeekMeter2, *l.PeekMeter2);
    if (l.PeekMeter3) SetBounds(PeekMeter3, *l.PeekMeter3);
    if (l.PhaseMeter1) SetBounds(PhaseMeter1, *l.PhaseMeter1);
    if (l.StereoMeter1) SetBounds(StereoMeter1, *l.StereoMeter1);
    PeekMeter1->SetLedSize(l.LedSize);
    PeekMeter2->SetLedSize(l.LedSize);
    PeekMeter3->SetLedSize(l.LedSize);
    PhaseMeter1->SetLedSize(l.LedSize);
    StereoMeter1->SetLedSize(l.LedSize);
    PeekMeter1->SetLedSpace(l.LedSpace);
    PeekMeter2->SetLedSpace(l.LedSpace);
    PeekMeter3->SetLedSpace(l.LedSpace);
    PhaseMeter1->SetLedSpace(l.LedSpace);
    StereoMeter1->SetLedSpace(l.LedSpace);
}

void TForm1::ApplyTitleStyle() {
    // While locked the window manager keeps only the maximise of full screen,
    // until it has shown the window normal again at its normal bounds (its
    // unmaximise and the resize back need it too).
    FHints->SetFrameStyle(HideTitle1->isChecked(), Lockposition1->isChecked(),
                          FRequestedState == TWindowState::Maximized ||
                              CurrentWindowState() == TWindowState::Maximized || FRestorePending ||
                              WindowServices::ShownMaximised(this));
}

void TForm1::PeekMeterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    if (CurrentWindowState() != TWindowState::Normal || Lockposition1->isChecked() ||
        Button != Qt::LeftButton)
        return;
    StartWindowDrag();
}

TWindowState TForm1::CurrentWindowState() const {
    const Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized) return TWindowState::Minimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return TWindowState::Maximized;
    return TWindowState::Normal;
}

void TForm1::SetWindowState(TWindowState State) {
    FRequestedState = State;
    if (FPlacing) {
        qCDebug(lcWindow) << "window state" << WindowStateName(State)
                          << "asked for: waits for the first frame";
        FPendingState = State;
        return;
    }
    qCDebug(lcWindow) << "window state" << WindowStateName(State) << "asked for";
    // The client area, not the outer bounds: the frame may still change
    // (the title, the lock's resize handle) after the bounds are given back,
    // and the manager keeps the client size when it does.
    if (State == TWindowState::Normal)
        FRestorePending = FNormalBounds.has_value();
    else if (!FNormalBounds && CurrentWindowState() == TWindowState::Normal)
        FNormalBounds = geometry();
    const Qt::WindowState s = State == TWindowState::Minimized   ? Qt::WindowMinimized
                              : State == TWindowState::Maximized ? Qt::WindowMaximized
                                                                 : Qt::WindowNoState;
    // The frame of the new state is laid out by the hints the manager has read.
    FHints->RunWhenHintsRead([this, s] { setWindowState(s); });
}

QMargins TForm1::FrameMargins() const {
    // The manager's own word on its frame; Qt's estimate where it gives none.
    if (const auto m = WindowServices::FrameExtents(const_cast<TForm1*>(this))) return *m;
    const QRect outer = frameGeometry(), inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

QRect TForm1::OuterBounds() const {
    return geometry().marginsAdded(FrameMargins());
}

QRect TForm1::FittedOuterBounds(const TWideBounds& Outer, const QMargins& Frame) const {
    TScreenAreas screens;
    for (const QScreen* s : QGuiApplication::screens()) screens.Areas << s->availableGeometry();
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens.Primary = primary->availableGeometry();
    const TSavedPlacement design;
    return FitOuterBounds(Outer, MinimumClientSize.grownBy(Frame),
                          QSize(design.Width, design.Height), screens);
}

void TForm1::SetOuterBounds(std::int32_t Left, std::int32_t Top, std::int32_t Width,
                            std::int32_t Height) {
    const QMargins m = FrameMargins();
    const QRect outer = FittedOuterBounds({Left, Top, Width, Height}, m);
    if (outer.left() != Left || outer.top() != Top || outer.width() != Width ||
        outer.height() != Height)
        qCInfo(lcWindow) << "bounds" << Left << Top << Width << Height
                         << "do not fit the screens: the window goes to" << outer;
    // The client area inside the frame the manager draws, asked for in one
    // request: the manager places client areas exactly, whatever it does
    // with a frame position.
    setGeometry(outer.marginsRemoved(m));
    // Until the window manager has framed the window its frame counts as
    // nothing; the bounds are fitted and applied again once the frame is
    // known, so that the outer size stays what was asked where it fits.
    if (FPlacing) FPendingOuterBounds = outer;
}

void TForm1::WatchScreens() {
    // Queued: a screen being removed is still listed while its signal runs.
    auto watch = [this](QScreen* s) {
        connect(s, &QScreen::availableGeometryChanged, this, &TForm1::KeepOnScreen,
                Qt::QueuedConnection);
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
    for (auto changed : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                         &QGuiApplication::primaryScreenChanged})
        connect(qApp, changed, this, &TForm1::KeepOnScreen, Qt::QueuedConnection);
}

void TForm1::KeepOnScreen() {
    // A minimised or maximised window is the manager's to place; the first
    // placement fits the bounds itself.
    if (FPlacing || CurrentWindowState() != TWindowState::Normal) return;
    const QRect outer = OuterBounds();
    if (FittedOuterBounds({outer.left(), outer.top(), outer.width(), outer.height()},
                          FrameMargins()) != outer)
        SetOuterBounds(outer.left(), outer.top(), outer.width(), outer.height());
}

void TForm1::FinishPlacement() {
    if (!FPlacing) return;
    FPlacing = false;
    // The window was mapped before its frame was known, its client area as
    // large as the outer bounds: a manager maximises a window mapped at about
    // the work area's size (xfwm4, mutter), and its maximised frame is not
    // the normal one. Shown normal again first; the bounds follow once it is.
    if (FPendingState == TWindowState::Normal && WindowServices::ShownMaximised(this)) {
        qCDebug(lcWindow) << "maximised by the window manager when mapped: shown normal again";
        WindowServices::SetMaximised(this, false);
    } else {
        ApplyFirstBounds();
    }
    // The manager has the normal bounds now; the saved state follows them.
    if (FPendingState != TWindowState::Normal) SetWindowState(FPendingState);
    ApplyTitleStyle();
    // Told again to the mapped window: not every manager reads the band from
    // the state a window carries when it is mapped.
    FHints->SetAlwaysOnTop(AlwaysOnTop1->isChecked());
}

void TForm1::ApplyFirstBounds() {
    const QRect b = std::exchange(FPendingOuterBounds, QRect());
    if (!b.isNull()) SetOuterBounds(b.left(), b.top(), b.width(), b.height());
}

void TForm1::RestoreNormalBounds() {
    if (!FRestorePending || CurrentWindowState() != TWindowState::Normal ||
        WindowServices::ShownMaximised(this))
        return;
    qCDebug(lcWindow) << "normal client area given back:" << *FNormalBounds;
    setGeometry(*FNormalBounds);
    FRestorePending = false;
    FNormalBounds.reset();
}

void TForm1::ReassertWindowState() {
    // A manager that starts reads the state from the window's properties,
    // which requests made while none ran never reached.
    if (FPlacing || FRequestedState == TWindowState::Minimized) return;
    const bool maximised = FRequestedState == TWindowState::Maximized;
    if (WindowServices::ShownMaximised(this) == maximised) return;
    qCDebug(lcWindow) << "window state" << WindowStateName(FRequestedState)
                      << "asked for again of the window manager that took the window in";
    WindowServices::SetMaximised(this, maximised);
}

void TForm1::SetOuterWidth(std::int64_t Width) {
    const QMargins m = FrameMargins();
    SetClientWidth(Width - m.left() - m.right());
}

void TForm1::SetClientWidth(std::int64_t Width) {
    const QMargins m = FrameMargins();
    const std::int64_t most = screen()->availableGeometry().width() - m.left() - m.right();
    // resize() raises it to the minimum size.
    resize(static_cast<int>(std::clamp<std::int64_t>(Width, 0, std::max<std::int64_t>(most, 0))),
           height());
}

std::int32_t TForm1::LedCountLimit() const {
    return MaxLedCount(screen()->availableGeometry());
}

void TForm1::HandlePosChanged() {
    if (FPlacing) return; // the record keeps what the settings gave until then
    SavedPlacement.WindowState = CurrentWindowState();
    if (SavedPlacement.WindowState == TWindowState::Normal) {
        const QRect outer = OuterBounds();
        SavedPlacement.Top = outer.top();
        SavedPlacement.Left = outer.left();
        SavedPlacement.Width = outer.width();
        SavedPlacement.Height = outer.height();
    }
}

void TForm1::ShowMixer1Click() {
    if (const std::uint32_t w = WindowServices::FindWindowByClass(MixerProgram)) {
        WindowServices::RaiseWindow(w);
        return;
    }
    if (QStandardPaths::findExecutable(MixerProgram).isEmpty() ||
        !WindowServices::StartProgram(MixerProgram)) {
        QMessageBox::information(this, QStringLiteral("Velquist"),
                                 QStringLiteral("The volume control could not be started. "
                                                "Install the package \"pavucontrol\" to use "
                                                "Show Mixer."));
    }
}

void TForm1::Ledsnumber1Click() {
    QString text = QString::number(LedCount);
    if (!AskLedsNumber(text)) return; // Cancel changes nothing
    if (const auto value = ParseLedsNumber(text.toStdString())) {
        const std::int32_t most = LedCountLimit();
        if (*value <= most)
            LedCount = *value;
        else
            ShowLedsRefusal(QStringLiteral("At most %1 LEDs fit on this screen; "
                                           "the LED count stays %2.")
                                .arg(most)
                                .arg(LedCount));
    }
    FormResize();
}

void TForm1::SetRmsLevel(bool On) {
    RmsLevel1->setChecked(On); // the streams ask for the tick at every buffer
}

void TForm1::SetAdvenced(bool On) {
    Advenced1->setChecked(On);
    for (QWidget* w :
         std::initializer_list<QWidget*>{LedsMeter1, LedsMeter2, LedsMeter3, LedsMeter4, PeekMeter2,
                                         PeekMeter3, PhaseMeter1, StereoMeter1})
        w->setVisible(On);
    if (On)
        SetClientWidth(AdvancedClientWidth(MeterAreaHeight(height(), Loudness1->isChecked()),
                                           LedCount, PeekMeter1->LedSize(), PeekMeter1->LedSpace(),
                                           PeekMeter1->width()));
    else
        SetOuterWidth(PeekMeter1->width() + 6);
    FormResize();
}

void TForm1::SetLogoVisible(bool On) {
    LogoVisible1->setChecked(On);
    LogoImage1->setVisible(On);
    FormResize();
}

void TForm1::SetLoudness(bool On) {
    Loudness1->setChecked(On);
    if (On && !FLoudness) {
        FLoudness = std::make_unique<TLoudnessMeter>(FStreams.WaveFormat.Channels,
                                                     FStreams.WaveFormat.SamplesPerSec);
        // The buffers between two readings are gathered and measured together,
        // just before the reading: the same readings at about a third less
        // cost than measuring each buffer as it comes, between two paints of
        // the meters.
        const std::size_t channels = FStreams.WaveFormat.Channels;
        FLoudnessPending.reserve(std::size_t(LoudnessShowEvery) * channels *
                                 FStreams.WaveFormat.SamplesPerSec / 100);
        FStreams.CaptureTap = [this, channels](const std::int16_t* Samples, std::size_t Frames) {
            FLoudnessPending.insert(FLoudnessPending.end(), Samples, Samples + Frames * channels);
            if (++FLoudnessBuffers % LoudnessShowEvery != 0) return;
            FLoudness->AddFrames(FLoudnessPending.data(), FLoudnessPending.size() / channels);
            FLoudnessPending.clear();
            LoudnessStrip1->SetReadings(FLoudness->Readings());
        };
        FLoudnessBuffers = 0;
    } else if (!On) {
        FStreams.CaptureTap = nullptr;
        FLoudness.reset();
        FLoudnessPending = {};
    }
    LoudnessStrip1->SetReadings(FLoudness ? FLoudness->Readings() : TLoudnessReadings{});
    LoudnessStrip1->setVisible(On);
    FormResize();
}

void TForm1::ResetLoudness1Click() {
    if (!FLoudness) return;
    qCInfo(lcWindow) << "loudness measurement started anew";
    FLoudness->Reset();
    FLoudnessPending.clear();
    FLoudnessBuffers = 0;
    LoudnessStrip1->SetReadings(FLoudness->Readings());
}

void TForm1::Loadimage1Click() {
    QString fileName;
    if (ChoosePicture(fileName)) LoadLogo(fileName);
}

void TForm1::SetAlwaysOnTop(bool On) {
    AlwaysOnTop1->setChecked(On);
    FHints->SetAlwaysOnTop(On);
}

void TForm1::SetHideTitle(bool On) {
    HideTitle1->setChecked(On);
    ApplyTitleStyle();
}

void TForm1::SetLockposition(bool On) {
    Lockposition1->setChecked(On);
    ApplyTitleStyle(); // the window manager withdraws or gives back its frame actions
}

void TForm1::Fullscreen1Click() {
    TitleHiddenBeforeFullScreen = HideTitle1->isChecked();
    HideTitle1->setChecked(true);
    FRequestedState = TWindowState::Maximized; // a locked window keeps the maximise asked for here
    ApplyTitleStyle();
    SetWindowState(TWindowState::Maximized);
}

void TForm1::Restore1Click() {
    HideTitle1->setChecked(TitleHiddenBeforeFullScreen);
    ApplyTitleStyle();
    SetWindowState(TWindowState::Normal);
}

void TForm1::About1Click() {
    APropos1->OpenDlg();
}

void TForm1::Saveconfig1Click() {
    SaveSettings();
}

void TForm1::Close1Click() {
    close(); // not spontaneous: the lock lets it through
}

void TForm1::FormKeyDown(int Key) {
    if (Key == Qt::Key_Escape) Restore1Click();
    if (Key == Qt::Key_F11) Fullscreen1Click();
    if (Key == Qt::Key_F1) About1Click();
}

void TForm1::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F10 && Event->modifiers() == Qt::ShiftModifier) PopupAtFocus();
    FormKeyDown(Event->key());
    QWidget::keyPressEvent(Event);
}

void TForm1::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FormResize();
    HandlePosChanged();
}

void TForm1::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    HandlePosChanged();
}

void TForm1::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange) WindowStateChanged();
}

void TForm1::WindowStateChanged() {
    const TWindowState now = CurrentWindowState();
    if (!FPlacing && now != FRequestedState) {
        // Coming back from minimised (the task bar, a pager) is the user's
        // own; any other change the program did not ask for came from the
        // frame, which the lock withdraws: it is undone.
        if (Lockposition1->isChecked() && FRequestedState != TWindowState::Minimized) {
            QTimer::singleShot(0, this, [this] {
                if (Lockposition1->isChecked() && CurrentWindowState() != FRequestedState)
                    SetWindowState(FRequestedState);
            });
        } else {
            FRequestedState = now;
            FNormalBounds.reset(); // the manager's own change: it keeps the bounds
            FRestorePending = false;
        }
    }
    if (Lockposition1->isChecked()) ApplyTitleStyle(); // full screen's maximise given or taken
    HandlePosChanged();
}

void TForm1::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // An X11 window manager reports its frame (and a manager that never does
    // holds the placement up only for a while); elsewhere the frame is known
    // once the window is shown.
    if (FPlacing)
        QTimer::singleShot(WindowServices::HaveX11() ? FrameWaitMs : 0, this,
                           &TForm1::FinishPlacement);
}

void TForm1::closeEvent(QCloseEvent* Event) {
    // The frame's close button (a close request from the window manager) does
    // nothing while locked; "Close" from the menu and a quit of the
    // application are not spontaneous and always close.
    if (Event->spontaneous() && Lockposition1->isChecked()) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}
