#include "ReplayFixture.h"
#include "ui/PaintPanel.h"

#include <QTest>

namespace {

class MapPan : public ReplayFixture {};

} // namespace

// A map dragged with the circuit still in view reopened, once its lap was unticked and ticked
// again, held within the circuit's box: hundreds of metres from where the user left it, and the
// next drag went on from there. Dragged in windows of several widths, at several zooms and
// rotations, the map reopens where it was left.
TEST_F(MapPan, AMapDraggedWithTheCircuitInViewReopensWhereItWasLeft) {
    const int session = StoreCircuit("Kart", 1);
    const int lap = LapIds(session)[0];
    struct Case {
        int Width; // of the window
        int Zoom;  // stored, hundredths
        int Rotation;
        QPoint Drag;
    };
    for (const Case& c : {Case{1280, 116, -37, {100, 40}}, Case{900, 20, 0, {150, -60}},
                          Case{1800, 50, 90, {-120, 90}}, Case{1280, 75, 0, {0, -120}}}) {
        StoreTrackKey("Kart", "FOLLOW", 0);
        StoreTrackKey("Kart", "ZOOM", c.Zoom);
        StoreTrackKey("Kart", "ROTATION", c.Rotation);
        TMainForm& form = Shown();
        form.resize(c.Width, 700);
        Tick(lap);
        QCoreApplication::processEvents();
        QWidget* map = form.PanelPaint;
        map->grab();
        const QPoint from = map->rect().center();
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        QTest::mouseMove(map, from + c.Drag / 2);
        QTest::mouseMove(map, from + c.Drag);
        QTest::mouseRelease(map, Qt::LeftButton, {}, from + c.Drag);
        map->grab();
        const TEngineState left = Engine();
        ASSERT_TRUE(left.PanX != 0 || left.PanY != 0) << c.Width;

        Tick(lap); // unticked
        Tick(lap); // and ticked again
        QCoreApplication::processEvents();
        map->grab();
        EXPECT_NEAR(Engine().PanX, left.PanX, 0.01) << c.Width << ' ' << c.Zoom << ' ' << c.Rotation;
        EXPECT_NEAR(Engine().PanY, left.PanY, 0.01) << c.Width << ' ' << c.Zoom << ' ' << c.Rotation;
        Form.reset();
    }
}
