// A main window on a simulated sound service, its program file in a folder
// of its own, so that each test has its own settings file.
#pragma once

#include "mainwindow/Unit1.h"
#include "tests/support/SimulatedWave.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A main window on a simulated sound service, its program file in a folder of its own.
struct MainWindow : ::testing::Test {
    QTemporaryDir dir;
    TSimulatedWave wave{{"Microphone"}, {"Speakers"}};
    std::unique_ptr<TForm1> window;
    TForm1* form = nullptr;
    int drags = 0;
    QStringList saveErrors;
    // start: false leaves the window to Start(), after a test has written its settings file.
    explicit MainWindow(bool start = true) {
        if (start) Start();
    }
    ~MainWindow() override {
        if (window) window->close();
    }
    QString ProgramFile() const { return dir.filePath("velquist"); }
    // The settings file beside the program file.
    QString IniFile() const { return dir.filePath("velquist.ini"); }
    void WriteIni(const QByteArray& Text) {
        QFile f(IniFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    }
    QByteArray ReadIni() const {
        QFile f(IniFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // KeepLoadedBounds: leave the window where the settings put it.
    void Start(bool KeepLoadedBounds = false) {
        window = std::make_unique<TForm1>(wave, ProgramFile());
        form = window.get();
        form->StartWindowDrag = [this] { ++drags; };
        form->ShowSaveError = [this](const QString& text) { saveErrors << text; };
        if (!KeepLoadedBounds) form->resize(300, 173);
        form->show();
        QApplication::processEvents();
    }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form, &press);
    }
};
