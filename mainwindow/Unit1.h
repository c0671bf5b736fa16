// TForm1: the main window. Holds the display controls, the context menu
// with every option of the program, the window modes, and owns the stream
// logic that feeds the meters, and, while the loudness strip is shown, the
// loudness measurement of the captured audio.
//
// Thread: the GUI thread only. The window owns its streams (created in the
// constructor on the backend it is given, destroyed with it), and its child
// widgets; the backend must outlive the window.
#pragma once

#include "engine/WaveStreams.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/SettingsLocation.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TPeekMeter;
class TPhaseMeter;
class TStereoMeter;
class TLedsMeter;
class TLogoImage;
class TLoudnessStrip;
class TLoudnessMeter;
class TGraphicControl;
class TAPropos;
class TWindowHints;
class TProfile;
struct TWideBounds;

// The window states the program asks for and the settings file keeps, with
// the numbers the file stores for them. A number the file holds besides
// these is kept as read and acts as Normal.
enum class TWindowState : std::int32_t { Normal = 0, Minimized = 1, Maximized = 2 };

// The window's last placement in the normal state, as the settings file keeps it.
struct TSavedPlacement {
    std::int32_t Top = 200, Left = 200, Width = 300, Height = 200;
    TWindowState WindowState = TWindowState::Normal;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Wave: the audio service the streams run on. ProgramFile: the program
    // file's full path, for the about box and the settings file.
    TForm1(TWaveBackend& Wave, const QString& ProgramFile, QWidget* Parent = nullptr);
    ~TForm1() override;

    // The capture and monitor streams the meters show.
    TWaveStreams& Streams() { return FStreams; }

    // Display controls.
    TPeekMeter* PeekMeter1;
    TPeekMeter* PeekMeter2;
    TPeekMeter* PeekMeter3;
    TPhaseMeter* PhaseMeter1;
    TStereoMeter* StereoMeter1;
    TLedsMeter* LedsMeter1;
    TLedsMeter* LedsMeter2;
    TLedsMeter* LedsMeter3;
    TLedsMeter* LedsMeter4;
    TLogoImage* LogoImage1;
    TLoudnessStrip* LoudnessStrip1;

    // The context menu and its items.
    QMenu* PopupMenu1;
    QAction* ShowMixer1;
    QMenu* Inputdevice1;
    QMenu* OutputDevice1;
    QAction* Ledsnumber1;
    QAction* RmsLevel1;
    QAction* Advenced1;
    QAction* Loudness1;
    QAction* ResetLoudness1;
    QMenu* Logo1;
    QAction* LogoVisible1;
    QAction* Loadimage1;
    QAction* AlwaysOnTop1;
    QAction* HideTitle1;
    QAction* Lockposition1;
    QAction* Fullscreen1;
    QAction* Restore1;
    QAction* About1;
    QAction* Saveconfig1;
    QAction* Close1;

    // The about box component.
    TAPropos* APropos1;

    // Option state besides the ticks.
    QString LogoFileName; // the path last given to LoadLogo; empty: the built-in picture
    bool TitleHiddenBeforeFullScreen = false;
    TSavedPlacement SavedPlacement;
    std::int32_t LedCount = 40;

    // Start-up: device menus, settings, streams. Run by the constructor.
    void FormCreate();
    // Shutdown: both streams closed, the volume control closed.
    void FormClose();

    // Settings file: read once at start-up, written only by "Save config".
    TSettingsLocation SettingsLocation() const;
    void LoadSettings();
    void SaveSettings();
    // Shows the picture of FileName, or the built-in one when it is empty or
    // cannot be loaded; remembers FileName either way.
    void LoadLogo(const QString& FileName);

    // The device submenus as the streams list them now, with the chosen
    // items ticked, gone devices shown unavailable, and on the meters a
    // tooltip that says what the program waits for. Run whenever the
    // devices or the streams change.
    void UpdateDeviceMenus();
    // What the streams wait for, one line each; empty while all is well. The
    // meters' tooltip shows it above DevicesText().
    QString AudioStatusText() const;
    // The devices metered and monitored, each marked when it is gone.
    QString DevicesText() const;

    // A device menu item was picked.
    void Inputdevice1Click(QObject* Sender);
    void OutputDevice1Click(QObject* Sender);

    // Layout of the controls for the current client size and options.
    void FormResize();
    // The title bar and the lock as the ticks say.
    void ApplyTitleStyle();
    // Window dragging by any control.
    void PeekMeterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Keeps SavedPlacement up to date after every move, resize or state change.
    void HandlePosChanged();

    // The check items: each ticks its item as On says and applies the
    // option; run by the menu with the item's new state and by the settings
    // load with the stored one.
    void SetRmsLevel(bool On);
    void SetAdvenced(bool On);
    void SetLogoVisible(bool On);
    void SetAlwaysOnTop(bool On);
    void SetHideTitle(bool On);
    void SetLockposition(bool On);
    // Shows the loudness strip and measures the captured audio from now on;
    // off, the measurement ends and nothing is measured.
    void SetLoudness(bool On);

    // Menu commands.
    void ShowMixer1Click();
    void Ledsnumber1Click();
    // Starts the loudness measurement anew (also a double click on the strip
    // and a change of input device).
    void ResetLoudness1Click();
    void Loadimage1Click();
    void Fullscreen1Click();
    void Restore1Click();
    void About1Click();
    void Saveconfig1Click();
    void Close1Click();

    // The window's state now; full screen counts as maximised.
    TWindowState CurrentWindowState() const;
    // Until the window manager has framed the window for the first time, the
    // state waits, so that the manager sees the normal bounds first and gives
    // them back when the window is restored. Leaving the normal state, the
    // window keeps its normal client area itself, and gives it back on the
    // way to the normal state once the manager shows it so: a manager that
    // took the window in meanwhile (started anew) knows only the maximised one.
    void SetWindowState(TWindowState State);
    // Outer bounds (frame included), in screen coordinates, fitted to the
    // screens (ScreenFit.h): whatever is asked, the window can be seen and used.
    void SetOuterBounds(std::int32_t Left, std::int32_t Top, std::int32_t Width,
                        std::int32_t Height);
    // The width alone, outer or client, at most the available width of the
    // window's screen and at least the minimum client width.
    void SetOuterWidth(std::int64_t Width);
    void SetClientWidth(std::int64_t Width);
    // Brings a normal window that has no usable part on any screen any more
    // back onto the primary screen; run whenever the screens or their sizes change.
    void KeepOnScreen();
    // The largest LED count the window's screen can show.
    std::int32_t LedCountLimit() const;

    // The controls the context menu and the drag belong to.
    QList<TGraphicControl*> DisplayControls() const;

    // "Leds number": asks for the text; a hook so tests can answer for the user.
    std::function<bool(QString& Text)> AskLedsNumber;
    // Starts the window manager's interactive move; a hook so tests can see it.
    std::function<void()> StartWindowDrag;
    // "Load image": asks for a picture file; a hook so tests can answer.
    std::function<bool(QString& FileName)> ChoosePicture;
    // The error box of a failed "Save config"; a hook so tests can see it.
    std::function<void(const QString& Text)> ShowSaveError;
    // The box that says why "Leds number" refused a value; a hook so tests can see it.
    std::function<void(const QString& Text)> ShowLedsRefusal;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // One key of the settings file: its name, its place in the reading order
    // (NoReadStep: read with another key) and what it binds: how the window
    // takes the value read, keeping its own (or the key's default) when the
    // key is missing, and how the value is written.
    struct TSettingsKey {
        const char* Name;
        int ReadStep;
        std::function<void(const TProfile& Ini, const std::string& Section, const char* Key)> Load;
        std::function<bool(TProfile& Ini, const std::string& Section, const char* Key)> Save;
    };
    static constexpr int NoReadStep = 0;
    // Every key, in the order the file's keys are written.
    std::vector<TSettingsKey> SettingsKeys();

    void CreateControls();
    // The meters as assistive technology reads them (Unit1Access.cpp).
    void DescribeMeters();
    // The context menu at the meter that has the keyboard focus (at the
    // window's centre when none has).
    void PopupAtFocus();
    void BuildDeviceMenu(QMenu* Menu, const std::vector<TDeviceEntry>& Entries, bool Input);
    // How the tooltip names the ticked entry of a submenu.
    static QString ChosenName(const std::vector<TDeviceEntry>& Entries);
    void FinishPlacement();
    // The bounds the first placement keeps (FPendingOuterBounds), applied once.
    void ApplyFirstBounds();
    // Outer bounds fitted to the screens there are now, for a window in this frame.
    QRect FittedOuterBounds(const TWideBounds& Outer, const QMargins& Frame) const;
    void WatchScreens();
    void CreateMenu();
    void FormKeyDown(int Key);
    void WindowStateChanged();
    void RestoreNormalBounds();
    void ReassertWindowState();
    QMargins FrameMargins() const;
    QRect OuterBounds() const;

    QString FProgramFile;
    // Destroyed before the meters it feeds (child widgets, freed by ~QWidget).
    TWaveStreams FStreams;
    // The measurement the loudness strip shows: there while "Loudness" is ticked.
    std::unique_ptr<TLoudnessMeter> FLoudness;
    std::int64_t FLoudnessBuffers = 0; // capture buffers taken since the start or the last reset
    std::vector<std::int16_t> FLoudnessPending;              // their frames not measured yet
    std::vector<TDeviceEntry> FInputEntries, FOutputEntries; // as the submenus show them
    bool FMenusBuilt = false;
    TWindowHints* FHints;
    // The first placement: from the settings load until the window manager
    // has framed the window, the bounds and the state asked for wait here and
    // the placement record keeps what the settings gave.
    bool FPlacing = true;
    QRect FPendingOuterBounds;
    TWindowState FPendingState = TWindowState::Normal;
    // The window state the program last asked for. While locked, a state the
    // window manager imposes (its minimise or maximise, where it ignores the
    // withdrawn functions) is undone back to it.
    TWindowState FRequestedState = TWindowState::Normal;
    // The client area of the normal state the program left for another state
    // it asked for (none once the manager changed the state on its own), and
    // whether it is to be given back when the manager shows the window normal.
    std::optional<QRect> FNormalBounds;
    bool FRestorePending = false;
};
