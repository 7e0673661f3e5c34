#include "core/Numbers.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "file/Parameters.h"
#include "file/Transaction.h"

#include <algorithm>

// The view of a track (zoom, rotation, hemisphere, follow, pan) is kept in a settings section
// named after lap 1's track, so every session on that track shares it. Values are stored as
// decimal integers: zoom in hundredths, rotation in whole degrees, pan in centimetres.
namespace Display {

namespace {

// A stored view is held to what the track tool panel can show and set: anything else (a hand
// edit, another program) was shown through controls it lies outside, written back unchanged at
// every close, and a zoom of 0 drew nothing but NaN. The zoom bar runs from 0.02 (100 m across
// the panel) to 2.
constexpr std::int64_t MinStoredZoom = 2;
constexpr std::int64_t MaxStoredZoom = 200;
constexpr std::int64_t Hemispheres = 4;

// The same direction within -180 to 180 degrees, as the rotation dial shows it.
double WithinOneTurn(std::int64_t degrees) {
    degrees %= 360;
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return static_cast<double>(degrees);
}

} // namespace

std::int64_t TEngine::GetParameter(RyFile::TParameters* section, const UnicodeString& key,
                                   std::int64_t defaultValue) {
    return section->GetValueAsInt64(key, defaultValue);
}

void TEngine::SetParameter(RyFile::TParameters* section, const UnicodeString& key, std::int64_t value) {
    // A key that is not stored yet is written even with 0: read back with its own default
    // (1 for "FOLLOW", -1 for "REFRESH_RATE"), a 0 never written would come back changed.
    std::int64_t stored = 0;
    if (TryStrToInt64(section->ReadValue(key, QString()), stored) && stored == value)
        return;
    section->SetValueAsInt64(key, value);
}

RyFile::TParameters* TEngine::TrackSection() const {
    UnicodeString track;
    {
        const Ry::TPtr<TDisplayLap> lap1 = Laps.Get(1);
        track = lap1->GetTrackName();
    }
    return Data::TManager::Instance()->GetParameters(track);
}

void TEngine::SaveView() {
    if (Laps.Count() == 0)
        return;
    RyFile::TParameters* section = TrackSection();
    RyFile::TTransaction transaction(section);
    transaction.Start();
    SetParameter(section, QStringLiteral("ZOOM"), TruncToInt64(Zoom * 100));
    SetParameter(section, QStringLiteral("ROTATION"), TruncToInt64(Rotation));
    SetParameter(section, QStringLiteral("ORIENTATION"), Orientation);
    SetParameter(section, QStringLiteral("FOLLOW"), Follow ? 1 : 0);
    SetParameter(section, QStringLiteral("TRANSLATE_X"), TruncToInt64(PanX * 100));
    SetParameter(section, QStringLiteral("TRANSLATE_Y"), TruncToInt64(PanY * 100));
    transaction.Commit();
}

void TEngine::LoadView() {
    if (Laps.Count() == 0)
        return;
    SectionName = Laps.GetRef(1)->GetTrackName();
    RyFile::TParameters* section = TrackSection();
    Zoom = std::clamp(GetParameter(section, QStringLiteral("ZOOM"), 75), MinStoredZoom, MaxStoredZoom) * 0.01;
    Rotation = WithinOneTurn(GetParameter(section, QStringLiteral("ROTATION"), 0));
    const std::int64_t hemisphere = GetParameter(section, QStringLiteral("ORIENTATION"), 0);
    SetOrientation(hemisphere >= 0 && hemisphere < Hemispheres ? static_cast<int>(hemisphere) : 0);
    Follow = GetParameter(section, QStringLiteral("FOLLOW"), 1) == 1;
    // The pan is held within lap 1's trace, as projected now: the view's centre lies among the
    // trace as it does with no pan. A pan far off (a hand edit, another program) showed an empty
    // map at every start and was written back unchanged.
    const TDisplayLap& lap1 = *Laps.GetRef(1);
    const double halfWidth = (lap1.Max.x - lap1.Min.x) * 0.5;
    const double halfHeight = (lap1.Max.y - lap1.Min.y) * 0.5;
    PanX = std::clamp(GetParameter(section, QStringLiteral("TRANSLATE_X"), 0) * 0.01, -halfWidth, halfWidth);
    PanY =
        std::clamp(GetParameter(section, QStringLiteral("TRANSLATE_Y"), 0) * 0.01, -halfHeight, halfHeight);
    Position = 0;
    Rewinding = false;
    Playing = false;
    PlayStateObservable.Notify();
    SettingsObservable.Notify();
}

} // namespace Display
