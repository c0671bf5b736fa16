// TForm1's settings file and logo picture.
#include "mainwindow/Unit1.h"

#include "mainwindow/BuiltinLogo.h"
#include "mainwindow/PictureLoader.h"
#include "mainwindow/SettingsValues.h"
#include "meters/LogoImage.h"
#include "platform/profile/Profile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

// The server's name of a chosen device, after the other keys: written only
// while a named device is chosen, and emptied (never added) otherwise, so
// that a file without named devices keeps exactly the keys it had.
bool WriteDeviceName(TProfile& Ini, const std::string& Section, const char* Key,
                     std::int32_t Number, const std::string& Name) {
    const std::string value = Number >= 0 ? Name : std::string();
    if (value.empty() && Ini.ReadString(Section, Key, "").empty()) return true;
    return Ini.WriteString(Section, Key, value);
}

} // namespace

TSettingsLocation TForm1::SettingsLocation() const {
    return SettingsLocationFor(FProgramFile.toStdString(), UserConfigHome());
}

void TForm1::LoadSettings() {
    const TSettingsLocation where = SettingsToLoadFor(FProgramFile.toStdString(), UserConfigHome());
    const TProfile ini(where.FileName);
    const std::string& s = where.Section;

    HideTitle1->setChecked(ReadBool(ini, s, "HideTitle", HideTitle1->isChecked()));
    ApplyTitleStyle();
    TitleHiddenBeforeFullScreen = HideTitle1->isChecked();
    Lockposition1->setChecked(ReadBool(ini, s, "Lockposition", Lockposition1->isChecked()));
    ApplyTitleStyle();

    // Through the command, which toggles the tick back and applies the view.
    Advenced1->setChecked(!ReadBool(ini, s, "Advenced", Advenced1->isChecked()));
    Advenced1Click();

    // Through the command, which toggles the tick back and tells the window manager.
    AlwaysOnTop1->setChecked(!ReadBool(ini, s, "AlwaysOnTop", AlwaysOnTop1->isChecked()));
    AlwaysOnTop1Click();

    LedCount = ReadInteger(ini, s, "LedsNumbers", LedCount);

    RmsLevel1->setChecked(!ReadBool(ini, s, "RmsLevel", RmsLevel1->isChecked()));
    RmsLevel1Click();

    // The devices: the stored numbers, found again by the server's name of
    // the device where the file keeps one. Ticks follow the device lists.
    ChooseInputDevice(ReadInteger(ini, s, "DeviceInput", -1),
                      ini.ReadString(s, "DeviceInputName", ""));
    ChooseOutputDevice(ReadInteger(ini, s, "DeviceOutput", -2),
                       ini.ReadString(s, "DeviceOutputName", ""));
    UpdateDeviceMenus();

    LoadLogo(QString::fromStdString(ini.ReadString(s, "LogoFilename", "")));

    LogoVisible1->setChecked(ReadBool(ini, s, "LogoVisible", LogoVisible1->isChecked()));
    LogoImage1->setVisible(LogoVisible1->isChecked());

    SetWindowState(0);
    SavedPlacement.Top = ReadInteger(ini, s, "Top", SavedPlacement.Top);
    SavedPlacement.Left = ReadInteger(ini, s, "Left", SavedPlacement.Left);
    SavedPlacement.Width = ReadInteger(ini, s, "Width", SavedPlacement.Width);
    SavedPlacement.Height = ReadInteger(ini, s, "Height", SavedPlacement.Height);
    SetOuterBounds(SavedPlacement.Left, SavedPlacement.Top, SavedPlacement.Width,
                   SavedPlacement.Height);
    SavedPlacement.WindowState = ReadInteger(ini, s, "WindowState", SavedPlacement.WindowState);
    // When the bounds read equal the window's, the resize above lays nothing
    // out; the layout runs once more with the loaded LED count and logo state.
    FormResize();
}

void TForm1::SaveSettings() {
    const TSettingsLocation where = SettingsLocation();
    // An installed program keeps its settings in the user's configuration folder.
    QDir().mkpath(QFileInfo(QString::fromStdString(where.FileName)).absolutePath());
    TProfile ini(where.FileName);
    const std::string& s = where.Section;
    // Stops at the first key that cannot be written; the keys before it stay.
    const bool ok = WriteInteger(ini, s, "Top", SavedPlacement.Top) &&
                    WriteInteger(ini, s, "Left", SavedPlacement.Left) &&
                    WriteInteger(ini, s, "Width", SavedPlacement.Width) &&
                    WriteInteger(ini, s, "Height", SavedPlacement.Height) &&
                    WriteInteger(ini, s, "WindowState", SavedPlacement.WindowState) &&
                    WriteBool(ini, s, "HideTitle", HideTitle1->isChecked()) &&
                    WriteBool(ini, s, "Lockposition", Lockposition1->isChecked()) &&
                    WriteBool(ini, s, "Advenced", Advenced1->isChecked()) &&
                    WriteBool(ini, s, "RmsLevel", RmsLevel1->isChecked()) &&
                    WriteBool(ini, s, "AlwaysOnTop", AlwaysOnTop1->isChecked()) &&
                    WriteInteger(ini, s, "LedsNumbers", LedCount) &&
                    WriteInteger(ini, s, "DeviceInput", InputDevice) &&
                    WriteInteger(ini, s, "DeviceOutput", OutputDevice) &&
                    ini.WriteString(s, "LogoFileName", LogoFileName.toStdString()) &&
                    WriteBool(ini, s, "LogoVisible", LogoVisible1->isChecked()) &&
                    WriteDeviceName(ini, s, "DeviceInputName", InputDevice, InputDeviceName) &&
                    WriteDeviceName(ini, s, "DeviceOutputName", OutputDevice, OutputDeviceName);
    if (!ok)
        ShowSaveError(QStringLiteral("Cannot write the settings file %1: %2")
                          .arg(QString::fromStdString(where.FileName),
                               QString::fromStdString(ini.ErrorText())));
}

void TForm1::LoadLogo(const QString& FileName) {
    LogoFileName = FileName;
    QImage picture;
    if (!FileName.isEmpty() && LoadPictureFile(FileName, picture))
        LogoImage1->SetImage(picture);
    else
        LogoImage1->SetImage(BuiltinLogo());
}
