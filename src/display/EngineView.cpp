#include "core/Numbers.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "file/Parameters.h"
#include "file/Transaction.h"
#include "platform/Exception.h"

#include <algorithm>
#include <array>
#include <cmath>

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
constexpr std::int64_t HemisphereCount = 4;

// The stored keys in the order of the engine's view values, each with its stored units per
// engine unit.
struct TViewKey {
    const char* Key;
    double Units;
};
constexpr std::array<TViewKey, 6> ViewKeys = {{{"ZOOM", 100},
                                               {"ROTATION", 1},
                                               {"ORIENTATION", 1},
                                               {"FOLLOW", 1},
                                               {"TRANSLATE_X", 100},
                                               {"TRANSLATE_Y", 100}}};

// The positions of the pan in a view.
constexpr std::size_t PanXKey = 4;
constexpr std::size_t PanYKey = 5;

// The store keeps the pan in whole centimetres, truncated: a pan the drag left at the bound may
// come back up to this far outside it, in metres.
constexpr double StoredPanStep = 0.015;

// The same direction within -180 to 180 degrees, as the rotation dial shows it.
double WithinOneTurn(std::int64_t degrees) {
    degrees %= 360;
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return static_cast<double>(degrees);
}

// The stored integer, truncated toward zero. A value within a rounding error of a whole unit is
// that unit: a pan of 29 cm reads as 0.29 m, which is 28.999999999999996 cm again, and the zoom
// bar's 1.16 is 115.99999999999999 hundredths.
std::int64_t StoredUnits(double value, double units) {
    const double scaled = value * units;
    const double nearest = std::round(scaled);
    if (std::abs(scaled - nearest) <= 1e-9 * std::max(1.0, std::abs(nearest)))
        return RoundToInt64(nearest);
    return TruncToInt64(scaled);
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
    return Data::TManager::Instance()->GetParameters(SectionName);
}

TEngine::TView TEngine::CurrentView() const {
    return {Zoom, Rotation, static_cast<double>(Orientation), Follow ? 1.0 : 0.0, PanX, PanY};
}

void TEngine::SaveView() {
    if (Laps.Count() == 0 || !ShownView)
        return;
    const TView view = CurrentView();
    if (view == *ShownView)
        return;
    RyFile::TParameters* section = TrackSection();
    RyFile::TTransaction transaction(section);
    transaction.Start();
    // The pan is one place: moved along one axis from a pan held on both, it goes in whole, or
    // the stored one would mix the user's X with a Y the map never showed with it.
    const bool panMoved = view[PanXKey] != (*ShownView)[PanXKey] || view[PanYKey] != (*ShownView)[PanYKey];
    for (std::size_t k = 0; k < view.size(); ++k) {
        const bool pan = k == PanXKey || k == PanYKey;
        if (pan ? !panMoved : view[k] == (*ShownView)[k])
            continue;
        const UnicodeString key = QString::fromLatin1(ViewKeys[k].Key);
        const UnicodeString value = UnicodeString::number(StoredUnits(view[k], ViewKeys[k].Units));
        // Past the cache: another program may have stored the same value since this one looked.
        if (section->GetValue(key, {}) != value)
            section->SetValue(key, value);
    }
    transaction.Commit();
    // Stored: what the user changes next is measured from here.
    ShownView = view;
}

void TEngine::ReadView() {
    // Until the whole view is read nothing of it is the user's to store.
    ShownView.reset();
    // Taken before the reads: a file that takes over at the path meanwhile has its view read at
    // the next look at it.
    ViewGeneration = FileGeneration(*Data::TManager::Instance()->GetDbSessions());
    // Whether lap 1's trace shows with the pan read depends on the panel's size, which the
    // panel's paint gives: read before it or resized since, any size here would be a guess.
    LoadedPanToHold = true;
    RyFile::TParameters* section = TrackSection();
    // As the last look at the file found it: read while the look is told, the section may not be
    // told yet (another file at the path holds other values under the same keys).
    section->OnExternUpdate();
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
    SetOrientation(hemisphere >= 0 && hemisphere < HemisphereCount ? static_cast<int>(hemisphere) : 0);
    Follow = read("FOLLOW", 1) == 1;
    PanX = read("TRANSLATE_X", 0) * 0.01;
    PanY = read("TRANSLATE_Y", 0) * 0.01;
    // A value held here (to the controls, or the pan at the map's paint) is what is shown, not
    // what the user chose: it is written only once the user changes it.
    ShownView = CurrentView();
}

void TEngine::HoldLoadedPan() {
    const std::optional<TPanBound> bound = PanBound();
    if (!bound)
        return;
    LoadedPanToHold = false;
    const QPointF pan(PanX, PanY);
    const QPointF nearest = bound->Hold(pan);
    if (std::hypot(nearest.x() - pan.x(), nearest.y() - pan.y()) <= StoredPanStep)
        return;
    // Too little of the trace would show (a hand edit, another program, a smaller map than the
    // one the pan was left on): back among the trace, as far as the panel shows it.
    ShowHeldPan(bound->Hold(bound->WithinBox(pan)));
}

void TEngine::HoldResizedPan() {
    if (const std::optional<TPanBound> bound = PanBound())
        ShowHeldPan(bound->Hold({PanX, PanY}));
}

void TEngine::ShowHeldPan(const QPointF& held) {
    if (ShownView && (*ShownView)[PanXKey] == PanX && (*ShownView)[PanYKey] == PanY) {
        (*ShownView)[PanXKey] = held.x();
        (*ShownView)[PanYKey] = held.y();
    }
    PanX = held.x();
    PanY = held.y();
}

void TEngine::LoadView() {
    if (Laps.Count() == 0)
        return;
    SectionName = Laps.GetRef(1)->GetTrackName();
    ReadView();
    Position = 0;
    Rewinding = false;
    Playing = false;
    PlayStateObservable.Notify();
    SettingsObservable.Notify();
}

void TEngine::FollowTrackView() {
    // The view shown was loaded for the old name: what the user changed of it is theirs for that
    // track, and the new name's stored view is another track's, never written over with it.
    TrySettings([this] { SaveView(); });
    SectionName = Laps.GetRef(1)->GetTrackName();
    ReadView();
    LastFrame = -1;
    SettingsObservable.Notify();
}

} // namespace Display
