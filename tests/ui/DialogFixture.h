#pragma once

#include "FakeBluetoothStack.h"
#include "FakeSecretStore.h"
#include "ManualTime.h"
#include "ManualTimers.h"
#include "SessionGenerator.h"
#include "Simulator.h"
#include "StartupDirectory.h"
#include "data/Manager.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#ifndef TARVEX_SCREENSHOTS_DIR
#define TARVEX_SCREENSHOTS_DIR "."
#endif

// A generated session of three laps started on that day of June 2024 at that time, as the
// logger of the ui tests holds it: driver "ANNA" on "LEDENON", best lap 61.23 s.
inline LoggerSim::TSessionDescription MadeSession(int day, int hour, int minute, std::uint32_t seed,
                                                  int samples = 120) {
    LoggerSim::TGeneratedShape shape;
    shape.Samples = samples;
    shape.Laps = 3;
    shape.Seed = seed;
    LoggerSim::TSessionDescription s = LoggerSim::GenerateSession(shape);
    s.Day = static_cast<std::uint8_t>(day);
    s.Month = 6;
    s.Year = 24;
    s.Hour = static_cast<std::uint8_t>(hour);
    s.Minute = static_cast<std::uint8_t>(minute);
    s.Second = 0;
    s.Driver = "ANNA";
    s.Track = "LEDENON";
    s.TrackNumber = 0xFF;
    s.LapCount = 3;
    s.BestMs = 61'230;
    return s;
}

// A fresh "data.db" per test, every timer on the manual clock, the protocol's sleeps moving
// that clock, no radio and no keyring: a fake Bluetooth stack and an in-memory secret store.
class TDialogFixture : public ::testing::Test {
protected:
    TDialogFixture() {
        RemoveFiles();
        Time.OnSleep = [this](int ms) {
            Timers.Advance(ms);
            if (Simulator)
                // The logger answers on its own thread over a real pty: give it the moment the
                // line needs; the manual tick still decides every time-out.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (OnWait)
                OnWait();
        };
    }
    ~TDialogFixture() override {
        Data::TManager::DeleteInstance();
        Simulator.reset();
        RemoveFiles();
    }

    static void RemoveFiles() {
        for (const QString& name : QDir(StartupPath(QString())).entryList(QDir::Files | QDir::System))
            QFile::remove(StartupPath(name));
    }

    // A simulated logger on a pseudo-terminal that the user linked as COM 7.
    LoggerSim::TSimulator& StartLogger(LoggerSim::TLoggerImage image, const std::string& code = "1234") {
        Simulator = std::make_unique<LoggerSim::TSimulator>(std::move(image));
        Simulator->SetPersonalCode(code);
        const QString path = QString::fromStdString(Simulator->StartPty());
        EXPECT_TRUE(QFile::link(path, StartupPath(QStringLiteral("com7"))));
        return *Simulator;
    }

    // Renders a window into the build folder for review.
    static void Screenshot(QWidget& window, const QString& name) {
        QDir().mkpath(QStringLiteral(TARVEX_SCREENSHOTS_DIR));
        EXPECT_TRUE(
            window.grab().save(QStringLiteral(TARVEX_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png")));
    }

    TManualTimers Timers;
    TManualTime Time{1'000'000};
    TPumpHook Pump;
    TFakeBluetoothStack Stack;
    TFakeSecretStore Secrets;
    std::unique_ptr<LoggerSim::TSimulator> Simulator;
    // Runs at every sleep of a device wait: what the user does while the dialog waits.
    std::function<void()> OnWait;
};
