#pragma once

#include "Baseline.h"
#include "StartupFolder.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "file/SqliteOpen.h"
#include "platform/RasterCanvas.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

// What the replay benchmarks share: the engine, the marker images beside the program, the
// replay's panels painted into images, and SQLite alone on the same "data.db" for the floors.

inline Display::TEngine& Engine() {
    return *Display::TEngine::Instance();
}

// The marker images that the program finds beside it: a new zoom reads them again.
inline void CopyMarkerImages(const TStartupFolder& folder) {
    const QDir images(QStringLiteral(TARVEX_MARKER_IMAGES));
    for (const QString& name : images.entryList({QStringLiteral("*.png")}))
        QFile::copy(images.filePath(name), folder.PathOf(name));
}

// The images of the replay's four panels at their usual sizes, painted as a frame paints them.
class TFrameImages {
public:
    void Paint() {
        PaintTrackAndGforce();
        Paint(Table, [](TCanvas& c, const TRectF& r) { Engine().PaintData(c, r); });
        PaintLive();
    }
    // What a replay frame repaints: all but the lap table.
    void PaintFrame() {
        PaintTrackAndGforce();
        PaintLive();
    }

    TBitmap Track = CreateBitmap(1000, 600);
    TBitmap Gforce = CreateBitmap(300, 300);
    TBitmap Table = CreateBitmap(750, 113);
    TBitmap Live = CreateBitmap(250, 113);

private:
    void PaintTrackAndGforce() {
        Paint(Track, [](TCanvas& c, const TRectF& r) { Engine().PaintTrack(c, r); });
        Paint(Gforce, [](TCanvas& c, const TRectF& r) { Engine().PaintGForce(c, r); });
    }
    void PaintLive() {
        Paint(Live, [](TCanvas& c, const TRectF& r) { Engine().PaintLiveData(c, r); });
    }
    template <typename Painter> static void Paint(TBitmap& image, Painter painter) {
        image.fill(Qt::transparent);
        TRasterCanvas canvas(&image);
        painter(canvas, TRectF{0, 0, static_cast<float>(image.width()), static_cast<float>(image.height())});
    }
};

// The floor of a track frame: a plain QPainter drawing the traces with a 1 px antialiased pen
// on an image of the track panel's size.
inline TBaseline PlainTraces(const char* name, const std::vector<QPolygonF>& lines, TBitmap& image) {
    return {name, [&lines, &image] {
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(Qt::black, 1));
                for (const QPolygonF& line : lines)
                    painter.drawPolyline(line);
            }};
}

// A lap as its rows stand in "data.db".
struct TLapRow {
    int Id = 0;
    int Session = 0;
    int Start = 0;
    int End = 0;
};

// SQLite alone on a "data.db", the connection opened as the library opens its own: the floor's
// reads.
class TPlainStore {
public:
    explicit TPlainStore(const QString& path) {
        if (RyFile::OpenSqliteConnection(path, false, &FDb) != SQLITE_OK)
            throw std::runtime_error("cannot open data.db");
    }
    ~TPlainStore() { sqlite3_close(FDb); }
    TPlainStore(const TPlainStore&) = delete;
    TPlainStore& operator=(const TPlainStore&) = delete;

    // The first five laps by key.
    std::vector<TLapRow> FirstLaps() {
        std::vector<TLapRow> laps;
        sqlite3_stmt* statement =
            Prepare("SELECT CIDX, CSESSION, CSTART, CEND FROM TSESSIONS_LAPS_V1 ORDER BY "
                    "CIDX LIMIT 5");
        while (sqlite3_step(statement) == SQLITE_ROW)
            laps.push_back({sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1),
                            sqlite3_column_int(statement, 2), sqlite3_column_int(statement, 3)});
        sqlite3_finalize(statement);
        return laps;
    }

    // Every lap row of a session in key order, every column read.
    std::vector<TLapRow> SessionLaps(int session) {
        std::vector<TLapRow> laps;
        sqlite3_stmt* statement = Prepare("SELECT * FROM TSESSIONS_LAPS_V1 WHERE CSESSION = ? ORDER BY CIDX");
        sqlite3_bind_int(statement, 1, session);
        std::int64_t rest = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            laps.push_back({sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1),
                            sqlite3_column_int(statement, 2), sqlite3_column_int(statement, 3)});
            for (int column = 4; column < sqlite3_column_count(statement); ++column)
                rest += sqlite3_column_int64(statement, column);
        }
        benchmark::DoNotOptimize(rest);
        sqlite3_finalize(statement);
        return laps;
    }

    // One plain SELECT of the lap's samples (its rows at positions Start to End of the
    // session's samples), every column read; the coded degrees and minutes become plain degrees.
    // The store numbers a session's samples 1, 2, 3 ... in logging order, so a lap's positions
    // are its keys: an OFFSET would walk every sample before the lap for nothing.
    QPolygonF ReadLap(const TLapRow& lap) {
        const QByteArray sql = QByteArrayLiteral("SELECT CLAT, CLON, CALT, CSPD, CG FROM TS") +
                               QByteArray::number(lap.Session) +
                               QByteArrayLiteral("_REC_V2 WHERE CIDX BETWEEN ? AND ? ORDER BY CIDX");
        sqlite3_stmt* statement = Prepare(sql.constData());
        sqlite3_bind_int(statement, 1, lap.Start);
        sqlite3_bind_int(statement, 2, lap.End);
        QPolygonF line;
        std::int64_t rest = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto degrees = [](int coded) {
                return coded / 1000000 + (coded % 1000000) / 10000.0 / 60.0;
            };
            line << QPointF(degrees(sqlite3_column_int(statement, 1)),
                            -degrees(sqlite3_column_int(statement, 0)));
            rest += sqlite3_column_int(statement, 2) + sqlite3_column_int(statement, 3) +
                    sqlite3_column_int64(statement, 4);
        }
        benchmark::DoNotOptimize(rest);
        sqlite3_finalize(statement);
        return line;
    }

private:
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql);
        return statement;
    }

    sqlite3* FDb = nullptr;
};

// The laps fitted into the image and stroked with a 1 px antialiased pen.
inline void StrokeFitted(std::vector<QPolygonF>& lines, TBitmap& image) {
    QRectF box;
    for (const QPolygonF& line : lines)
        box |= line.boundingRect();
    const double scale =
        std::min(image.width() / std::max(box.width(), 1e-9), image.height() / std::max(box.height(), 1e-9));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    for (QPolygonF& line : lines) {
        for (QPointF& p : line)
            p = (p - box.topLeft()) * scale;
        painter.drawPolyline(line);
    }
}

// A round's fresh start: a new engine on a newly opened store, and the floor's connection opened
// afresh too, its schema read before the round as the store's is when it opens: a connection
// kept open would answer from the pages it read the round before, where the store reads them
// from the file.
inline void OpenAfresh(std::optional<TPlainStore>& store, const QString& dataDb) {
    Display::TEngine::DeleteInstance();
    Data::TManager::DeleteInstance();
    Data::TManager::Instance();
    Display::TEngine::Instance();
    store.emplace(dataDb);
}
