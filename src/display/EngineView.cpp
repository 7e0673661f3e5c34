#include "core/Numbers.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "file/Parameters.h"
#include "file/Transaction.h"
#include "platform/Exception.h"

#include <algorithm>

// The view of a track (zoom, rotation, hemisphere, follow, pan) is kept in a settings section
// named after lap 1's track, so every session on that track shares it. Values are stored as
// decimal integers: zoom in hundredths, rotation in whole degrees, pan in centimetres.
namespace Display {

namespace {

// A stored view is held to what the track tool panel can show and set: anything else (a hand
// edit) was shown through controls it lies outside, and a zoom of 0 drew nothing but NaN. The
// zoom bar runs from 0.02 (100 m across the panel) to 2.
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
    section->StoreChanged(key, UnicodeString::number(value));
}

void TEngine::HoldParameter(RyFile::TParameters* section, const UnicodeString& key, std::int64_t value) {
    // With the text as read: a value held to what the controls show goes back in its place.
    UnicodeString loaded;
    try {
        loaded = section->ReadValue(key, {});
    } catch (const ::Exception&) {
        // Unreadable: nothing to correct.
    }
    section->Hold(key, UnicodeString::number(value), loaded);
}

RyFile::TParameters* TEngine::TrackSection() const {
    UnicodeString track;
    {
        const Ry::TPtr<TDisplayLap> lap1 = Laps.Get(1);
        track = lap1->GetTrackName();
    }
    return Data::TManager::Instance()->GetParameters(track);
}

std::array<TEngine::TStoredValue, 6> TEngine::StoredView() const {
    return {{{"ZOOM", TruncToInt64(Zoom * 100)},
             {"ROTATION", TruncToInt64(Rotation)},
             {"ORIENTATION", Orientation},
             {"FOLLOW", Follow ? 1 : 0},
             {"TRANSLATE_X", TruncToInt64(PanX * 100)},
             {"TRANSLATE_Y", TruncToInt64(PanY * 100)}}};
}

void TEngine::SaveView() {
    if (Laps.Count() == 0)
        return;
    RyFile::TParameters* section = TrackSection();
    const auto view = StoredView();
    if (std::none_of(view.begin(), view.end(), [section](const TStoredValue& v) {
            return section->Changed(QString::fromLatin1(v.Key), UnicodeString::number(v.Value));
        }))
        return;
    RyFile::TTransaction transaction(section);
    transaction.Start();
    for (const TStoredValue& v : view)
        SetParameter(section, QString::fromLatin1(v.Key), v.Value);
    transaction.Commit();
}

void TEngine::LoadView() {
    if (Laps.Count() == 0)
        return;
    SectionName = Laps.GetRef(1)->GetTrackName();
    RyFile::TParameters* section = TrackSection();
    // A view that cannot be read (data.db replaced or unreadable) shows its defaults; the
    // stored one is left as it is, since only what the user changes is written back.
    const auto read = [section](const char* key, std::int64_t defaultValue) {
        try {
            return GetParameter(section, QString::fromLatin1(key), defaultValue);
        } catch (const ::Exception&) {
            return defaultValue;
        }
    };
    Zoom = std::clamp(read("ZOOM", 75), MinStoredZoom, MaxStoredZoom) * 0.01;
    Rotation = WithinOneTurn(read("ROTATION", 0));
    const std::int64_t hemisphere = read("ORIENTATION", 0);
    SetOrientation(hemisphere >= 0 && hemisphere < Hemispheres ? static_cast<int>(hemisphere) : 0);
    Follow = read("FOLLOW", 1) == 1;
    // The pan is held within lap 1's trace, as projected now: the view's centre lies among the
    // trace as it does with no pan. A pan far off (a hand edit) showed an empty map at every
    // start.
    const TDisplayLap& lap1 = *Laps.GetRef(1);
    const double halfWidth = (lap1.Max.x - lap1.Min.x) * 0.5;
    const double halfHeight = (lap1.Max.y - lap1.Min.y) * 0.5;
    PanX = std::clamp(read("TRANSLATE_X", 0) * 0.01, -halfWidth, halfWidth);
    PanY = std::clamp(read("TRANSLATE_Y", 0) * 0.01, -halfHeight, halfHeight);
    for (const TStoredValue& v : StoredView())
        HoldParameter(section, QString::fromLatin1(v.Key), v.Value);
    Position = 0;
    Rewinding = false;
    Playing = false;
    PlayStateObservable.Notify();
    SettingsObservable.Notify();
}

} // namespace Display
