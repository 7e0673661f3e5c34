#pragma once

#include "EngineFixture.h"
#include "GoldenImage.h"
#include "RecordingCanvas.h"
#include "RecordingChart.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <functional>
#include <map>

// A disc as a panel shows it (a position marker, a g-force dot or peak): drawn once on a bitmap,
// copied.
struct TCopiedDisc {
    QPointF Centre;   // the disc's centre on the panel
    TMatrix View;     // the canvas's matrix when the disc was drawn
    TCanvasCall Fill; // the disc's fill; without a name when it has none
    TCanvasCall Ring; // its outline; without a name when it has none
};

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
        Data::TSessionDownload body = circuit.Download();
        edit(body);
        return StoreDownload(circuit.Session(), std::move(body));
    }

    // count laps of the default circuit on display, compared or as all laps of the session.
    void Show(int count, bool allLaps = false, int samplesPerLap = 60, bool gforce = false) {
        const std::vector<int> ids = StoreCircuit("Circle", count, samplesPerLap, gforce);
        for (int id : ids)
            ASSERT_NE(Engine().AddLap(id, allLaps), nullptr);
    }

    Display::TDisplayLap& Lap(int i) { return *Engine().GetLaps().GetRef(i); }

    // The text drawn in the cell of a panel's row (0: the header) and column w wide, with its
    // call: the lap table's and the live panel's layout.
    const TCanvasCall* TextAt(int row, int column, float w) const {
        for (const TCanvasCall& c : Canvas.Calls)
            if (c.Name == "FillText" && std::abs(c.Numbers[0] - (0.5 + column * w)) < 1e-3 &&
                std::abs(c.Numbers[1] - (row == 0 ? 0.5 : 22.5 + 18 * (row - 1))) < 1e-3)
                return &c;
        return nullptr;
    }
    QString Text(int row, int column, float w) const {
        const TCanvasCall* c = TextAt(row, column, w);
        return c ? c->Text : QStringLiteral("<none>");
    }

    // Keeps the discs drawn on bitmaps in the calls so far, for the copies of later frames: a
    // bitmap with a fill or an outline of an ellipse and nothing else drawn on it.
    void KeepDrawnDiscs() {
        std::map<qint64, std::vector<TCanvasCall>> drawn;
        for (const TCanvasCall& c : Canvas.Calls)
            if (c.Target != 0 && c.Name != "BeginScene" && c.Name != "EndScene" && c.Name != "SetMatrix" &&
                c.Name != "MultyMatrix")
                drawn[c.TargetKey].push_back(c);
        for (const auto& [key, calls] : drawn) {
            const bool disc =
                calls.size() <= 2 && std::all_of(calls.begin(), calls.end(), [](const TCanvasCall& c) {
                    return c.Name == "FillEllipse" || c.Name == "DrawEllipse";
                });
            if (disc)
                Discs[key] = calls;
        }
    }

    // The discs copied onto the panel by the calls so far, in order.
    std::vector<TCopiedDisc> CopiedDiscs() const {
        std::vector<TCopiedDisc> discs;
        for (std::size_t i = 1; i < Canvas.Calls.size(); ++i) {
            const TCanvasCall& copy = Canvas.Calls[i];
            const auto drawn = Discs.find(copy.BitmapKey);
            if (copy.Target != 0 || copy.Name != "DrawBitmap" || drawn == Discs.end())
                continue;
            TCopiedDisc disc;
            // The copy is placed by a matrix of its own; the call that sets it shows the view.
            disc.View = Canvas.Calls[i - 1].State.Matrix;
            for (const TCanvasCall& c : drawn->second)
                (c.Name == "FillEllipse" ? disc.Fill : disc.Ring) = c;
            const TCanvasCall& shape = drawn->second.front();
            disc.Centre = copy.State.Matrix.map(shape.State.Matrix.map(QPointF(
                (shape.Numbers[0] + shape.Numbers[2]) / 2, (shape.Numbers[1] + shape.Numbers[3]) / 2)));
            discs.push_back(disc);
        }
        return discs;
    }

    TRecordingCanvas Canvas;
    // The discs drawn on bitmaps so far, by the bitmap's key.
    std::map<qint64, std::vector<TCanvasCall>> Discs;
};
