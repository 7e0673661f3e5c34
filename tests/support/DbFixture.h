#pragma once

#include "DebugCapture.h"
#include "ManualTime.h"
#include "ManualTimers.h"
#include "PeerConnection.h"
#include "QtPrinters.h"
#include "ScriptedRandom.h"
#include "StatementRecorder.h"
#include "file/DbSqlite.h"
#include "file/FileException.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// A temporary folder, a manual clock for the watch timers and the busy wait, scripted random
// draws (all 0 unless a test lists others: batches are named "TR0", the watch ticks every
// 10000 ms) and the statement trace.
class DbFixture : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return Folder.filePath(name); }

    // A connected database on a new file of the folder.
    void Open(RyFile::TDbSqlite& db, const QString& name = QStringLiteral("data.db")) {
        db.Connect(PathOf(name), true);
        ASSERT_TRUE(db.IsConnected());
    }

    // The message of the RyFile::Exception the action throws, "" when it throws none.
    static QString ErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const RyFile::Exception& e) {
            return e.Message();
        }
        return {};
    }

    QTemporaryDir Folder;
    TManualTime BusyTime;
    TManualTimers Clock;
    TScriptedRandom Random;
    TStatementRecorder Trace;
};
