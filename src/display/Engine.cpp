#include "display/Engine.h"

#include "core/Debug.h"
#include "core/System.h"
#include "data/Manager.h"
#include "display/LapTableWidth.h"
#include "file/Parameters.h"
#include "platform/Exception.h"

#include <QStringList>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace Display {

namespace {

TEngine* Engine = nullptr;

constexpr std::uint32_t Black = 0xFF000000;
constexpr int PaletteSize = 6;
constexpr std::uint32_t Palette[PaletteSize] = {0xFF00F700, 0xFF0000FF, 0xFFFF7A00,
                                                0xFFFF00FF, 0xFF00FFFF, 0xFF7F7F7F};
constexpr std::uint32_t DarkPalette[PaletteSize] = {0xFF00D700, 0xFF0000FF, 0xFFFF7A00,
                                                    0xFFD700D7, 0xFF00D7D7, 0xFF7F7F7F};
// Compare mode shows this many laps at most.
constexpr int MaxComparedLaps = 5;

RyFile::TParameters* CommonSection() {
    return Data::TManager::Instance()->GetParameters(QStringLiteral("COMMON"));
}

} // namespace

TEngine* TEngine::Instance() {
    if (!Engine)
        Engine = new TEngine();
    return Engine;
}

UnicodeString TEngine::DeleteInstance() {
    // Forgotten first: nothing reaches an engine half destroyed through the accessor.
    TEngine* const engine = std::exchange(Engine, nullptr);
    if (!engine)
        return {};
    UnicodeString unstored;
    engine->Unstored = &unstored;
    delete engine;
    return unstored;
}

TEngine::TEngine() {
    UseMph = GetParameter(CommonSection(), QStringLiteral("USE_MPH"), 0) != 0;
    // Held to the refresh bar's three positions or automatic: any other index would be shown on
    // the bar where it is not.
    const std::int64_t refreshRate = GetParameter(CommonSection(), QStringLiteral("REFRESH_RATE"), -1);
    SetRefreshRate(refreshRate >= -1 && refreshRate <= 2 ? static_cast<int>(refreshRate) : -1);
    // As this program shows them: only a change of its user's is written back.
    HoldParameter(CommonSection(), QStringLiteral("USE_MPH"), UseMph ? 1 : 0);
    HoldParameter(CommonSection(), QStringLiteral("REFRESH_RATE"), RefreshRate);
}

TEngine::~TEngine() {
    StoreSettings();
    const UnicodeString unstored = TakeUnstoredSettings();
    if (Unstored)
        *Unstored = unstored;
    else if (!unstored.isEmpty())
        DebugError(QStringLiteral("TEngine"), QStringLiteral("~TEngine"), unstored);
    Laps.Clear();
}

void TEngine::TrySettings(const std::function<void()>& step) {
    // A data.db that cannot be written (read-only, full, replaced, held by another program)
    // fails the write: what the user asked for goes on, and the failure is told once, later.
    try {
        step();
    } catch (const ::Exception& e) {
        UnstoredSettings << e.Message();
    } catch (const std::exception& e) {
        UnstoredSettings << QString::fromLocal8Bit(e.what());
    }
}

UnicodeString TEngine::TakeUnstoredSettings() {
    return std::exchange(UnstoredSettings, {}).join(u'\n');
}

void TEngine::StoreSettings() {
    TrySettings([this] { SetParameter(CommonSection(), QStringLiteral("USE_MPH"), UseMph ? 1 : 0); });
    TrySettings([this] { SetParameter(CommonSection(), QStringLiteral("REFRESH_RATE"), RefreshRate); });
    TrySettings([this] { SaveView(); });
}

std::uint32_t TEngine::LapColour(int index) {
    const int remainder = index % PaletteSize;
    return remainder < 0 ? 0 : Palette[remainder];
}

std::uint32_t TEngine::DarkLapColour(std::uint32_t colour) {
    for (int i = 0; i < PaletteSize; ++i)
        if (Palette[i] == colour)
            return DarkPalette[i];
    return colour;
}

std::uint32_t TEngine::NextFreeLapColour(std::uint32_t colour) const {
    int start = 0;
    if (colour != 0)
        for (int i = 0; i < PaletteSize; ++i)
            if (Palette[i] == colour) {
                start = i + 1;
                break;
            }
    for (int k = 0; k < PaletteSize; ++k) {
        const std::uint32_t candidate = LapColour(start + k);
        bool taken = false;
        for (int n = Laps.Count(); n >= 1 && !taken; --n)
            taken = Laps.GetRef(n)->Colour == candidate;
        if (!taken)
            return candidate;
    }
    return colour;
}

TDisplayLap* TEngine::AddLap(int lapId, bool allLaps) {
    if (allLaps != AllLaps)
        ClearLaps();
    AllLaps = allLaps;

    std::uint32_t colour = Black;
    std::uint32_t darkColour = Black;
    if (AllLaps) {
        // Lap rows past what a logger's session holds (a hand edit, a damaged or crafted file)
        // are not shown: each would cost every later click and every frame its share, and a
        // hundred thousand of them would hold the replay for minutes.
        if (Laps.Count() >= MaxAllLaps)
            return nullptr;
    } else {
        // The count comes first: asking for a displayed lap among five gives null too.
        if (Laps.Count() >= MaxComparedLaps)
            return nullptr;
        for (int n = Laps.Count(); n >= 1; --n)
            if (Laps.GetRef(n)->GetLapId() == lapId)
                return Laps.GetRef(n).Get();
        colour = NextFreeLapColour(0);
        darkColour = DarkLapColour(colour);
        if (colour == 0)
            return nullptr;
    }

    Ry::TPtr<TDisplayLap> lap;
    try {
        lap = LoadLap(lapId);
    } catch (...) {
        // A lap without session or samples, or a store failure: the caller unticks the lap.
        return nullptr;
    }
    if (!lap.Get())
        return nullptr;

    lap->Colour = colour;
    lap->DarkColour = darkColour;
    lap->SetOrientation(Orientation);
    if (Aligned && Laps.Count() >= 1)
        lap->AlignAt(AlignTime, *Laps.GetRef(1));
    if (DistanceMode) {
        // As the future lap 1 it has nothing to follow: the longest duration is then 0 and
        // the map stays empty.
        const TDisplayLap& lap1 = Laps.Count() >= 1 ? *Laps.GetRef(1) : *lap;
        AlignLapByDistance(*lap, lap1, MaxLapDuration());
    }

    Laps.Add(lap);
    if (Laps.Count() == 1)
        LoadView();
    LastFrame = -1;
    MaxLapDurationCache = -1;
    LapsObservable.Notify();
    return lap.Get();
}

TDisplayLap* TEngine::CycleLapColour(int lapId) {
    for (int n = Laps.Count(); n >= 1; --n) {
        TDisplayLap* lap = Laps.GetRef(n).Get();
        if (lap->GetLapId() != lapId)
            continue;
        lap->Colour = NextFreeLapColour(lap->Colour);
        lap->DarkColour = DarkLapColour(lap->Colour);
        LastFrame = -1;
        LapsObservable.Notify();
        return lap;
    }
    return nullptr;
}

void TEngine::RemoveLap(int lapId) {
    int n = Laps.Count();
    while (n >= 1 && Laps.GetRef(n)->GetLapId() != lapId)
        --n;
    Ry::TList<int> positions;
    if (n >= 1)
        positions.Add(n);
    RemoveLapsAt(positions);
}

void TEngine::RemoveLapsAt(const Ry::TList<int>& positions) {
    if (positions.Count() > 0) {
        const bool lap1Leaves = positions.GetRef(1) == 1;
        if (lap1Leaves) {
            // Lap 1's view is stored under its own track while it is still lap 1.
            SetAlign(false);
            TrySettings([this] { SaveView(); });
        }
        for (int i = positions.Count(); i >= 1; --i)
            Laps.Delete(positions.GetRef(i));
        LastFrame = -1;
        MaxLapDurationCache = -1;
        if (lap1Leaves && Laps.Count() > 0)
            LoadView();
        LapsObservable.Notify();
    }
    if (Laps.Count() == 0)
        StopReplayForEmptyList();
}

void TEngine::StopReplayForEmptyList() {
    if (Playing) {
        Rewinding = false;
        Playing = false;
        PlayStateObservable.Notify();
    }
    Position = 0;
}

void TEngine::ClearLaps() {
    TrySettings([this] { SaveView(); });
    Laps.Clear();
    LastFrame = -1;
    MaxLapDurationCache = -1;
    SetAlign(false);
    LapsObservable.Notify();
}

void TEngine::SetZoom(double zoom) {
    if (zoom == Zoom)
        return;
    Zoom = zoom;
    HoldPan();
    FrameObservable.Notify();
}

void TEngine::SetRotation(double degrees) {
    if (degrees == Rotation)
        return;
    Rotation = degrees;
    HoldPan();
    FrameObservable.Notify();
}

void TEngine::SetFollow(bool follow) {
    if (follow == Follow)
        return;
    Follow = follow;
    Recentre = true;
    LastFrame = -1;
}

void TEngine::SetOrientation(int hemisphere) {
    if (hemisphere == Orientation)
        return;
    Orientation = hemisphere;
    for (int n = Laps.Count(); n >= 1; --n)
        Laps.GetRef(n)->SetOrientation(hemisphere);
    // The trace is mirrored about its box's centre, which the pan is measured from.
    HoldPan();
    LastFrame = -1;
}

void TEngine::SetRefreshRate(int index) {
    if (index == -1)
        index = RySystem::IsDirect2DCanvas() ? 2 : 1;
    RefreshRate = index;
    FramePeriod = index == 1 ? 50000 : (index == 2 ? 25000 : 100000);
}

void TEngine::SetUseMph(bool useMph) {
    if (useMph == UseMph)
        return;
    UseMph = useMph;
    LapsObservable.Notify();
}

void TEngine::ToggleLiveSpeed() {
    LiveSpeed = !LiveSpeed;
    LiveGap = LiveDistance = false;
    LastFrame = -1;
}

void TEngine::ToggleLiveGap() {
    LiveGap = !LiveGap;
    LiveSpeed = LiveDistance = false;
    LastFrame = -1;
}

void TEngine::ToggleLiveDistance() {
    LiveDistance = !LiveDistance;
    LiveSpeed = LiveGap = false;
    LastFrame = -1;
}

bool TEngine::HasGforceData() const {
    for (int n = Laps.Count(); n >= 1; --n)
        if (Laps.GetRef(n)->GetSession().Gforce)
            return true;
    return false;
}

double TEngine::LiveDataWidthFraction() const {
    if (AllLaps || Laps.Count() == 0)
        return 0;
    return LapTable::LiveDataShare(LapTableColumns());
}

int TEngine::LapTableColumns() const {
    if (Laps.Count() == 0)
        return 0;
    const TDisplayLap& lap1 = *Laps.GetRef(1);
    return 1 + lap1.SectorCount() + lap1.SpeedPointCount();
}

double TEngine::MaxLapDuration() {
    if (MaxLapDurationCache < 0) {
        MaxLapDurationCache = 0;
        for (int n = Laps.Count(); n >= 1; --n)
            MaxLapDurationCache = std::max(MaxLapDurationCache, Laps.GetRef(n)->GetDuration());
    }
    return MaxLapDurationCache;
}

double TEngine::MaxLapDistance() const {
    double longest = 0;
    for (int n = Laps.Count(); n >= 1; --n)
        longest = std::max(longest, Laps.GetRef(n)->GetLength());
    return longest;
}

} // namespace Display
