#include "MainWindowFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <optional>
#include <string>

using E = TSessionTreeDelegate;

namespace {

// The application's font at that size in points, as a user chooses it, for the scope of a test:
// the widgets made meanwhile take it.
class TPointSizeScope {
public:
    explicit TPointSizeScope(int points) : FPrevious(QApplication::font()) {
        QFont font = FPrevious;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~TPointSizeScope() { QApplication::setFont(FPrevious); }

private:
    QFont FPrevious;
};

class SessionTreeRows : public MainWindowFixture {
protected:
    const E& Delegate() { return *static_cast<const E*>(Tree().itemDelegate()); }
    QRect Place(QTreeWidgetItem* item, E::TElement element) { return Delegate().ElementRect(item, element); }
    // The element's text as the row shows it, in its font's width.
    int Advance(QTreeWidgetItem* item, E::TElement element) {
        return QFontMetrics(Delegate().ElementFont(item, element))
            .horizontalAdvance(Delegate().ShownText(item, element));
    }
    void Open(int session) {
        QTreeWidgetItem* item = Item(-session);
        item->parent()->setExpanded(true);
        item->setExpanded(true);
        QCoreApplication::processEvents();
    }
};

// The track's plate kept the form's 91 pixels in a tree three times as wide: "SIM CIRCUIT" read
// "SIM CIRC..." with about 90 pixels free beside it, and two tracks whose names share their first
// eight characters could not be told apart. The plate shows as much of the name as the row's room
// allows.
TEST_F(SessionTreeRows, TheTrackPlateShowsAsMuchOfTheNameAsTheRowHoldsSoTracksSharingTheirStartDiffer) {
    struct Case {
        const char* Track;
        bool Whole;
    };
    const Case cases[] = {{"Kart", true},
                          {"SIM CIRCUIT", true},
                          {"SIM CIRCUIT EAST", true},
                          {"SIM CIRCUIT WEST", true},
                          // Sixteen of the widest letters: more than any row holds.
                          {"WWWWWWWWWWWWWWWW", false}};
    std::vector<int> sessions;
    int hour = 8;
    for (const Case& c : cases)
        sessions.push_back(StoreSession(QString::fromLatin1(c.Track), "Ann", At(1, hour++, 0), 1));
    TMainForm& form = Shown();
    form.resize(1280, 700);
    QCoreApplication::processEvents();
    const int rowRight = Tree().viewport()->width();
    QStringList shown;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Track);
        QTreeWidgetItem* item = Item(-sessions[i]);
        item->parent()->setExpanded(true);
        QCoreApplication::processEvents();
        const QRect plate = Place(item, E::eTrack);
        const QString text = Delegate().ShownText(item, E::eTrack);
        shown << text;
        // Within the row, right of the driver, the text within the plate.
        EXPECT_GE(plate.width(), 91);
        EXPECT_LE(plate.right(), rowRight - 1);
        EXPECT_GT(plate.left(), Place(item, E::eDriver).right());
        EXPECT_LE(Advance(item, E::eTrack), plate.width());
        EXPECT_EQ(text == QString::fromLatin1(c.Track), c.Whole) << text.toStdString();
        // A name cut short has the whole room.
        if (!c.Whole) {
            EXPECT_GE(plate.right(), rowRight - 8);
        }
    }
    EXPECT_NE(shown[2], shown[3]);
    Shoot(form, QStringLiteral("tree_track_plates.png"));
}

// In a 14 point font the session's start time read "4:3" in its 34-pixel box and the lap rows
// "01 - 1:29." in their 92 pixels. Every text of the session and lap rows is whole, clear of the
// check box and the colour button, in the default font and in 14 points.
TEST_F(SessionTreeRows, EveryTimeAndLapTextIsWholeInTheDefaultFontAndInFourteenPoints) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "14 pt" : "default font");
        std::optional<TPointSizeScope> font;
        if (large)
            font.emplace(14);
        // Laps of 1:30.00, the last left unfinished.
        Synthetic::TCircuit circuit;
        circuit.LapCount = 3;
        circuit.SamplesPerLap = 900;
        Data::TSession header = circuit.Session();
        header.Track = QStringLiteral("SIM CIRCUIT");
        header.Driver = QStringLiteral("Ann");
        header.DateTime = At(large ? 2 : 1, 14, 35);
        Data::TSessionDownload body = circuit.Download();
        Data::TLap& last = body.Laps.Ref(3);
        last.End = last.Start + 200;
        for (int k = 1; k < 5; ++k)
            last.SectorTimes[k] = TTimeValue();
        last.Time = last.SectorTimes[0];
        const int session = Data::TManager::Instance()->GetDbSessions()->InsertSession(header, body);

        TMainForm& form = Shown();
        form.resize(1280, 700);
        Open(session);
        const int rowRight = Tree().viewport()->width();
        QTreeWidgetItem* item = Item(-session);
        const QRect hour = Place(item, E::eHour);
        const QFontMetrics metrics(Delegate().ElementFont(item, E::eHour));
        EXPECT_EQ(Delegate().ShownText(item, E::eHour), QStringLiteral("14:35"));
        // Inside the box's border.
        EXPECT_LE(Advance(item, E::eHour), hour.width() - 2);
        EXPECT_LE(metrics.height(), hour.height() - 2);
        EXPECT_LE(hour.bottom(), Tree().visualItemRect(item).bottom());
        EXPECT_LT(hour.right(), Place(item, E::eDriver).left());

        ASSERT_EQ(item->childCount(), 3);
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* lap = item->child(i);
            const QRect text = Place(lap, E::eText);
            texts << Delegate().ShownText(lap, E::eText);
            EXPECT_LE(Advance(lap, E::eText), text.width()) << texts.back().toStdString();
            EXPECT_LE(QFontMetrics(Delegate().ElementFont(lap, E::eText)).height(),
                      Tree().visualItemRect(lap).height());
            const QRect box = Place(lap, E::eCheckBox);
            EXPECT_LT(text.right(), box.left());
            EXPECT_LE(box.right() + 5 + 26, rowRight) << "the colour button beside it";
        }
        EXPECT_EQ(texts, QStringList({"01 - 1:30.00", "02 - 1:30.00", "03 - unfinished"}));
        Shoot(form, large ? QStringLiteral("tree_rows_14pt.png") : QStringLiteral("tree_rows.png"));
        Form.reset();
    }
}

} // namespace
