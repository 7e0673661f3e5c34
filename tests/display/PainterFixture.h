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
            QFile::copy(images.filePath(name), Circuits.Folder.PathOf(name));
    }

    // Stores the circuit, after edit changed its records (track points left out, say), and
    // gives its lap ids in lap order.
    std::vector<int> Store(const Synthetic::TCircuit& circuit,
                           const std::function<void(Data::TSessionDownload&)>& edit = {}) {
        if (!edit)
            return Circuits.LapIds(Circuits.Store(circuit));
        Data::TSession session = circuit.Session();
        Data::TSessionDownload body = circuit.Download();
        edit(body);
        return Circuits.LapIds(Circuits.Sessions().InsertSession(session, body));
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
