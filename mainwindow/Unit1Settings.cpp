// TForm1's settings file and logo picture.
#include "mainwindow/Unit1.h"

#include "mainwindow/BuiltinLogo.h"
#include "mainwindow/PictureLoader.h"
#include "mainwindow/SettingsValues.h"
#include "mainwindow/WindowLog.h"
#include "meters/LogoImage.h"
#include "platform/profile/Profile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace {

using TIni = const TProfile&;
using TSection = const std::string&;
using TKey = const char*;

// The server's name of a chosen device, after the other keys, in the form
// that reads back as the same name (DeviceNameValueText): written only
// while a named device is chosen, and emptied (never added) otherwise, so
// that a file without named devices keeps exactly the keys it had.
bool WriteDeviceName(TProfile& Ini, TSection Section, TKey Key, bool Chosen,
                     const std::string& Name) {
    const std::string value = Chosen ? DeviceNameValueText(Name) : std::string();
    if (value.empty() && Ini.ReadString(Section, Key, "").empty()) return true;
    return Ini.WriteString(Section, Key, value);
}

constexpr TKey InputNameKey = "DeviceInputName";
constexpr TKey OutputNameKey = "DeviceOutputName";
// The application metered instead of the input device, by its name.
constexpr TKey InputApplicationKey = "InputApplicationName";

} // namespace

std::vector<TForm1::TSettingsKey> TForm1::SettingsKeys() {
    // A number of the window; a missing key keeps it.
    auto number = [](TKey Name, int Step, std::int32_t& Value) -> TSettingsKey {
        return {
            Name, Step,
            [&Value](TIni Ini, TSection S, TKey K) { Value = ReadInteger(Ini, S, K, Value); },
            [&Value](TProfile& Ini, TSection S, TKey K) { return WriteInteger(Ini, S, K, Value); }};
    };
    // A check item, applied through its setter; a missing key keeps the tick.
    auto option = [this](TKey Name, int Step, QAction* Item,
                         void (TForm1::*Set)(bool)) -> TSettingsKey {
        return {Name, Step,
                [this, Item, Set](TIni Ini, TSection S, TKey K) {
                    (this->*Set)(ReadBool(Ini, S, K, Item->isChecked()));
                },
                [Item](TProfile& Ini, TSection S, TKey K) {
                    return WriteBool(Ini, S, K, Item->isChecked());
                }};
    };
    // A device number, read with the server's name of the device (NameKey)
    // and chosen by both.
    auto device =
        [this](TKey Name, int Step, TKey NameKey, std::int32_t Default,
               std::int32_t TWaveStreams::*Number,
               void (TWaveStreams::*Choose)(std::int32_t, const std::string&)) -> TSettingsKey {
        return {Name, Step,
                [this, NameKey, Default, Choose](TIni Ini, TSection S, TKey K) {
                    (FStreams.*Choose)(ReadInteger(Ini, S, K, Default),
                                       ReadDeviceNameValue(Ini.ReadString(S, NameKey, "")));
                },
                [this, Number](TProfile& Ini, TSection S, TKey K) {
                    return WriteInteger(Ini, S, K, FStreams.*Number);
                }};
    };
    // The server's name of a device, read with its number.
    auto deviceName = [this](TKey Name, std::int32_t TWaveStreams::*Number,
                             std::string TWaveStreams::*DeviceName) -> TSettingsKey {
        return {Name, NoReadStep, nullptr,
                [this, Number, DeviceName](TProfile& Ini, TSection S, TKey K) {
                    return WriteDeviceName(Ini, S, K, FStreams.*Number >= 0, FStreams.*DeviceName);
                }};
    };
    TSavedPlacement& p = SavedPlacement;
    // Written in this order; read in the order of the steps: the title and
    // the lock, the view, "on top", the LED count, RMS, the devices, the
    // logo, the placement.
    return {
        number("Top", 11, p.Top),
        number("Left", 12, p.Left),
        number("Width", 13, p.Width),
        number("Height", 14, p.Height),
        {"WindowState", 15,
         [&p](TIni Ini, TSection S, TKey K) {
             p.WindowState = static_cast<TWindowState>(
                 ReadInteger(Ini, S, K, static_cast<std::int32_t>(p.WindowState)));
         },
         [&p](TProfile& Ini, TSection S, TKey K) {
             return WriteInteger(Ini, S, K, static_cast<std::int32_t>(p.WindowState));
         }},
        option("HideTitle", 1, HideTitle1, &TForm1::SetHideTitle),
        option("Lockposition", 2, Lockposition1, &TForm1::SetLockposition),
        option("Advenced", 3, Advenced1, &TForm1::SetAdvenced),
        option("RmsLevel", 6, RmsLevel1, &TForm1::SetRmsLevel),
        option("AlwaysOnTop", 4, AlwaysOnTop1, &TForm1::SetAlwaysOnTop),
        number("LedsNumbers", 5, LedCount),
        device("DeviceInput", 7, InputNameKey, WaveDefaultDevice, &TWaveStreams::InputDevice,
               &TWaveStreams::ChooseInputDevice),
        device("DeviceOutput", 8, OutputNameKey, NoOutputDevice, &TWaveStreams::OutputDevice,
               &TWaveStreams::ChooseOutputDevice),
        // Key names match without regard to case: a file that spells it
        // "LogoFilename" is read the same.
        {"LogoFileName", 9,
         [this](TIni Ini, TSection S, TKey K) {
             LoadLogo(QString::fromStdString(Ini.ReadString(S, K, "")));
         },
         [this](TProfile& Ini, TSection S, TKey K) {
             return Ini.WriteString(S, K, LogoFileName.toStdString());
         }},
        option("LogoVisible", 10, LogoVisible1, &TForm1::SetLogoVisible),
        option("Loudness", 10, Loudness1, &TForm1::SetLoudness),
        deviceName(InputNameKey, &TWaveStreams::InputDevice, &TWaveStreams::InputDeviceName),
        deviceName(OutputNameKey, &TWaveStreams::OutputDevice, &TWaveStreams::OutputDeviceName),
        // Read after the input device (same step, later in the table), which
        // it overrides while it names an application.
        {InputApplicationKey, 7,
         [this](TIni Ini, TSection S, TKey K) {
             FStreams.ChooseInputApplication(ReadDeviceNameValue(Ini.ReadString(S, K, "")));
         },
         [this](TProfile& Ini, TSection S, TKey K) {
             return WriteDeviceName(Ini, S, K, !FStreams.InputApplication.empty(),
                                    FStreams.InputApplication);
         }},
    };
}

TSettingsLocation TForm1::SettingsLocation() const {
    return SettingsLocationFor(FProgramFile.toStdString(), UserConfigHome());
}

void TForm1::LoadSettings() {
    const TSettingsLocation where = SettingsToLoadFor(FProgramFile.toStdString(), UserConfigHome());
    const TProfile ini(where.FileName);
    const QString file = QString::fromStdString(where.FileName);
    if (QFileInfo::exists(file))
        qCInfo(lcWindow).noquote() << "settings read from" << file;
    else
        qCInfo(lcWindow).noquote() << "no settings file at" << file << "- the defaults apply";

    std::vector<TSettingsKey> keys = SettingsKeys();
    std::erase_if(keys, [](const TSettingsKey& k) { return k.ReadStep == NoReadStep; });
    std::stable_sort(keys.begin(), keys.end(), [](const TSettingsKey& a, const TSettingsKey& b) {
        return a.ReadStep < b.ReadStep;
    });
    for (const TSettingsKey& k : keys) k.Load(ini, where.Section, k.Name);
    if (LedCount > LedCountLimit()) {
        qCInfo(lcWindow) << "LED count" << LedCount << "cut to the" << LedCountLimit()
                         << "the screen can show";
        LedCount = LedCountLimit();
    }

    TitleHiddenBeforeFullScreen = HideTitle1->isChecked();
    // The device ticks follow the lists.
    UpdateDeviceMenus();
    // The saved state is applied once the window is shown; the bounds now.
    SetWindowState(TWindowState::Normal);
    SetOuterBounds(SavedPlacement.Left, SavedPlacement.Top, SavedPlacement.Width,
                   SavedPlacement.Height);
    // When the bounds read equal the window's, the resize above lays nothing
    // out; the layout runs once more with the loaded LED count and logo state.
    FormResize();
}

void TForm1::SaveSettings() {
    const TSettingsLocation where = SettingsLocation();
    // An installed program keeps its settings in the user's configuration folder.
    QDir().mkpath(QFileInfo(QString::fromStdString(where.FileName)).absolutePath());
    TProfile ini(where.FileName);
    // Stops at the first key that cannot be written; the keys before it stay.
    const std::vector<TSettingsKey> keys = SettingsKeys();
    const bool ok = std::all_of(keys.begin(), keys.end(), [&](const TSettingsKey& k) {
        return k.Save(ini, where.Section, k.Name);
    });
    const QString file = QString::fromStdString(where.FileName);
    if (ok) {
        qCInfo(lcWindow).noquote() << "settings written to" << file;
        return;
    }
    const QString text = QStringLiteral("Cannot write the settings file %1: %2")
                             .arg(file, QString::fromStdString(ini.ErrorText()));
    qCInfo(lcWindow).noquote() << text;
    ShowSaveError(text);
}

void TForm1::LoadLogo(const QString& FileName) {
    LogoFileName = FileName;
    QImage picture;
    if (!FileName.isEmpty() && LoadPictureFile(FileName, picture))
        LogoImage1->SetImage(picture);
    else
        LogoImage1->SetImage(BuiltinLogo());
}
