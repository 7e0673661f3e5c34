/*
 * Checks that a TDisplayLap built from a lap id kept in TStoredCircuits matches one built through
 * the in-memory reader from the same synthetic circuit. It also checks that a lap with no session,
 * an empty sample range or positions beyond the session's samples raises the expected exception
 * text. Store writes the circuit and returns the session id, and LapIds lists that session's lap
 * ids in order, so the k-th stored id pairs with FirstLapId + k - 1 of the reader.
 */
#include "LapBuilders.h"
#include "QtPrinters.h"
#include "StoredCircuit.h"
#include "display/DisplayLap.h"

#include <gtest/gtest.h>
#include <string>

using LapBuilders::MessageOf;

TEST(DisplayLapStore, LapsOfAStoredCircuitLoadAsTheCircuitHoldsThem) {
    TStoredCircuits store;
    // DisplayLapTest shows speeds are smoothed at a period of exactly 100 ms only, so 100 and 40
    // take both paths through the stored load and compare each against the reader.
    for (int period : {100, 40}) {
        SCOPED_TRACE(period);
        Synthetic::TCircuit circuit;
        circuit.Period = period;
        circuit.LapCount = 3;
        circuit.SamplesPerLap = 300;
        circuit.Gforce = true;
        circuit.SectorFractions = {0.2, 0.5, 0.8};
        const int session = store.Store(circuit);
        const std::vector<int> ids = store.LapIds(session);
        ASSERT_EQ(ids.size(), 3u);

        Synthetic::TMemoryLapReader memory(circuit);
        for (int k = 1; k <= 3; ++k) {
            Display::TDisplayLap stored(ids[static_cast<std::size_t>(k - 1)]);
            const Display::TDisplayLap expected(
                Display::LoadDisplayLapRecords(memory, circuit.FirstLapId + k - 1));
            EXPECT_EQ(stored.GetLapId(), ids[static_cast<std::size_t>(k - 1)]);
            EXPECT_EQ(stored.GetLap().Session, session);
            EXPECT_EQ(stored.GetLap().Start, expected.GetLap().Start);
            EXPECT_EQ(stored.GetSession().Period, period);
            EXPECT_EQ(stored.GetTrackName(), "Circle");
            EXPECT_EQ(stored.SectorCount(), expected.SectorCount());
            EXPECT_EQ(stored.SpeedPointCount(), expected.SpeedPointCount());
            ASSERT_EQ(stored.GetCoordinates().Count(), expected.GetCoordinates().Count());
            // Coordinate lists are indexed from 1 to Count(), like every Ry::TList here.
            for (int i = 1; i <= stored.GetCoordinates().Count(); ++i) {
                ASSERT_EQ(stored.GetCoordinates().GetRef(i).Latitude,
                          expected.GetCoordinates().GetRef(i).Latitude);
                ASSERT_EQ(stored.GetCoordinates().GetRef(i).Altitude,
                          expected.GetCoordinates().GetRef(i).Altitude);
                // X of each g-force sample is compared because the circuit logs g-forces, so the
                // session's flag must survive storage.
                ASSERT_EQ(stored.GforceSample(i).X, expected.GforceSample(i).X);
            }
            EXPECT_DOUBLE_EQ(stored.GetLength(), expected.GetLength());
        }
    }
}

TEST(DisplayLapStore, LapWithoutSessionAndLapWithoutSamplesGiveTheirTexts) {
    TStoredCircuits store;
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    circuit.SamplesPerLap = 50;
    const int session = store.Store(circuit);

    Data::TLap orphan;
    orphan.Start = 1;
    orphan.End = 10;
    const int orphanId = store.Sessions().Laps()->InsertLap(orphan);
    Data::TLap empty;
    empty.Session = session;
    empty.Start = 11;
    // End before Start leaves no sample in the range, which gives the records text rather than the
    // session one.
    empty.End = 10;
    const int emptyId = store.Sessions().Laps()->InsertLap(empty);

    EXPECT_EQ(MessageOf([&] { Display::TDisplayLap lap(orphanId); }), "No Session associated for this lap");
    // An id that was never inserted fails with the same text as a lap whose Session is unset.
    EXPECT_EQ(MessageOf([&] { Display::TDisplayLap lap(9999); }), "No Session associated for this lap");
    EXPECT_EQ(MessageOf([&] { Display::TDisplayLap lap(emptyId); }), "No Records for this lap");
    // A lap reaching past the session's samples: the store's own text passes through.
    Data::TLap past;
    past.Session = session;
    past.Start = 45;
    past.End = 60;
    const int pastId = store.Sessions().Laps()->InsertLap(past);
    EXPECT_EQ(MessageOf([&] { Display::TDisplayLap lap(pastId); }), "TList : GetRef out of index");
}
