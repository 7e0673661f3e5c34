#pragma once

#include "EngineFixture.h"
#include "GoldenImage.h"
#include "RecordingCanvas.h"
#include "RecordingChart.h"

#include <QDir>
#include <QFile>
#include <functional>

// The engine with synthetic laps on display, the marker images beside the program, and a
// recording canvas to paint on.
class PainterFixture : public EngineFixture {
protected:
    PainterFixture() {
        const QDir images(GoldenPath(QStringLiteral("../tools/markers/images")));
        for (const QString& name : images.entryList({QStringLiteral("*.png")}))
            QFile::copy(images.filePath(name), Folder.PathOf(name));
    }

    // Stores the circuit (after edit changes its records) and gives its lap ids in lap order.
    static std::vector<int> Store(const Synthetic::TCircuit& circuit,
                                  const std::function<void(Data::TSessionDownload&)>& edit = {}) {
        Data::TDbSessions& sessions = *Data::TManager::Instance()->GetDbSessions();
        Data::TSession session = circuit.Session();
        session.DateTime += TTimeValue(sessions.Count() * TTimeValue::OneDay);
        Data::TSessionDownload body = circuit.Download();
        if (edit)
            edit(body);
        const int key = sessions.InsertSession(session, body);
        Ry::TList<Data::TLap> stored;
        sessions.LoadLaps(key, stored);
        std::vector<int> ids;
        for (int i = 1; i <= stored.Count(); ++i)
            ids.push_back(stored.GetRef(i).Id);
        return ids;
    }

    // count laps of the default circuit on display, compared or as all laps of the session.
    void Show(int count, bool allLaps = false, int samplesPerLap = 60, bool gforce = false) {
        const std::vector<int> ids = StoreCircuit("Circle", count, samplesPerLap, gforce);
        for (int id : ids)
            ASSERT_NE(Engine().AddLap(id, allLaps), nullptr);
    }

    Display::TDisplayLap& Lap(int i) { return *Engine().GetLaps().GetRef(i); }

    TRecordingCanvas Canvas;
};
