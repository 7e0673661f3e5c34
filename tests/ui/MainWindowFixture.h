#pragma once

#include "DbFixture.h"
#include "ManualTime.h"
#include "ModalScript.h"
#include "RecordingShell.h"
#include "SeamScope.h"
#include "StartupFolder.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "platform/ScreenArea.h"
#include "ui/SessionTreeDelegate.h"
#include "ui/UnitMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTreeWidget>
#include <memory>
#include <vector>

// Test files that drive widgets with QTest cannot see the display headers (X11 names a type
// "Display"): what they need of the engine is reached through the fixture.

// The ids of the engine's displayed laps, in display order.
std::vector<int> DisplayedLapIds();

// Renders the widget into the build folder's screenshots, for a reviewer to look at.
inline void Shoot(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(TARVEX_SCREENSHOTS_DIR));
    EXPECT_TRUE(widget.grab().save(QStringLiteral(TARVEX_SCREENSHOTS_DIR "/") + name));
}

// The main window on a "data.db" of its own in a temporary start-up folder, with manual
// timers (the splash closes as the constructor's wait advances them), a recording shell and
// manual time, on a desktop screen of 1920 x 1050. The window goes first; its destructor deletes the engine
// and the data manager.
class MainWindowFixture : public ::testing::Test {
protected:
    explicit MainWindowFixture(const QString& startupName = {}) : Folder(startupName) {}
    ~MainWindowFixture() override;

    // Stores a synthetic session and gives its key. Sessions are told apart by their start.
    static int StoreSession(const UnicodeString& track, const UnicodeString& driver, TTimeValue start,
                            int laps = 3, int samplesPerLap = 40) {
        Synthetic::TCircuit circuit;
        circuit.LapCount = laps;
        circuit.SamplesPerLap = samplesPerLap;
        Data::TSession session = circuit.Session();
        session.Track = track;
        session.Driver = driver;
        session.DateTime = start;
        Data::TSessionDownload body = circuit.Download();
        return Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    }
    static TTimeValue At(int day, int hours, int minutes) {
        return TTimeValue::FromDate(2026, 5, day) + TTimeValue::FromTime(hours, minutes, 0, 0);
    }
    static std::vector<int> LapIds(int session) {
        Ry::TList<Data::TLap> laps;
        Data::TManager::Instance()->GetDbSessions()->LoadLaps(session, laps);
        std::vector<int> ids;
        for (int i = 1; i <= laps.Count(); ++i)
            ids.push_back(laps.GetRef(i).Id);
        return ids;
    }

    TMainForm& Start() {
        Form = std::make_unique<TMainForm>();
        return *Form;
    }
    // Started on the seeded store with the window shown, so that rows have their places.
    TMainForm& Shown() {
        TMainForm& form = Start();
        form.resize(1280, 700);
        form.show();
        return form;
    }

    QTreeWidget& Tree() { return *Form->TreeView; }
    // The item of that tag anywhere in the tree.
    // A lap's row is made when its session is first expanded: for a lap not made yet, its day
    // and session are expanded first, as a user opens them to reach it.
    QTreeWidgetItem* Item(int tag) {
        if (QTreeWidgetItem* found = Find(tag))
            return found;
        if (tag <= 0)
            return nullptr;
        const int session =
            Data::TManager::Instance()->GetDbSessions()->Laps()->GetValueAsInt(tag, Data::TDbLaps::fSession);
        QTreeWidgetItem* item = session > 0 ? Find(-session) : nullptr;
        if (!item)
            return nullptr;
        item->parent()->setExpanded(true);
        item->setExpanded(true);
        return Find(tag);
    }
    // The item of that tag among the rows made so far.
    QTreeWidgetItem* Find(int tag) {
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it)
            if (TSessionTreeDelegate::Tag(*it) == tag)
                return *it;
        return nullptr;
    }
    static bool Checked(QTreeWidgetItem* lap) {
        return lap->data(0, TSessionTreeDelegate::CheckedRole).toBool();
    }
    static bool ColourShown(QTreeWidgetItem* lap) {
        return lap->data(0, TSessionTreeDelegate::ColourShownRole).toBool();
    }
    // The ids of the engine's displayed laps, in display order.
    static std::vector<int> Displayed() { return DisplayedLapIds(); }
    // The engine's colour of a displayed lap, 0 when it is not displayed.
    static unsigned DisplayedColour(int lapId);
    static void SetUseMph(bool useMph);
    // Deletes the engine, which stores its settings; the messages of those it could not store.
    static UnicodeString DeleteEngine();
    // A press of the left button on an element of an item's row, as the user clicks it.
    void ClickElement(QTreeWidgetItem* item, TSessionTreeDelegate::TElement element,
                      bool doubleClick = false);

    TStartupFolder Folder;
    TManualTimers Timers;
    TScriptedRandom Random;
    TManualTime Time{1000000};
    TPumpHook Pump{[this] { Timers.Advance(100); }};
    TRecordingShell Shell;
    // A desktop screen, larger than the window's start size, whatever screen the platform under
    // the tests reports; a test of another screen installs its own.
    TSeamValueScope<QRect> Screen{Platform::SetAvailableScreenArea, QRect(0, 0, 1920, 1050)};
    std::unique_ptr<TMainForm> Form;
};
