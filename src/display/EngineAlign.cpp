#include "display/Engine.h"

// Time alignment and distance mode line laps 2 to N up on whichever lap is lap 1 at the moment
// of the switch; lap 1 itself is never moved.
namespace Display {

void TEngine::SetAlign(bool on) {
    if (on && AlignTime == 0) {
        if (Laps.Count() < 2) {
            AlignTime = 0;
            return;
        }
        SetDistanceMode(false);
        AlignTime = Position;
        const Ry::TPtr<TDisplayLap> lap1 = Laps.Get(1);
        for (int n = 2; n <= Laps.Count(); ++n)
            Laps.GetRef(n)->AlignAt(AlignTime, *lap1);
        LastFrame = -1;
        LapsObservable.Notify();
    } else if (!on && AlignTime != 0) {
        AlignTime = 0;
        for (int n = 2; n <= Laps.Count(); ++n)
            Laps.GetRef(n)->ClearTimeAlign();
        LastFrame = -1;
        LapsObservable.Notify();
    }
}

void TEngine::SetDistanceMode(bool on) {
    if (on && !DistanceMode) {
        if (Laps.Count() == 0)
            return;
        SetAlign(false);
        DistanceMode = true;
        const Ry::TPtr<TDisplayLap> lap1 = Laps.Get(1);
        const double longest = MaxLapDuration();
        for (int n = 2; n <= Laps.Count(); ++n)
            Laps.GetRef(n)->AlignByDistance(*lap1, longest);
        LastFrame = -1;
        LapsObservable.Notify();
    } else if (!on && DistanceMode) {
        DistanceMode = false;
        for (int n = 2; n <= Laps.Count(); ++n)
            Laps.GetRef(n)->ClearDistanceAlign();
        LastFrame = -1;
        LapsObservable.Notify();
    }
}

void TEngine::Seek(double seconds) {
    if (Playing) {
        Playing = false;
        PlayStateObservable.Notify();
    }
    if (Position != seconds) {
        Position = seconds;
        FrameObservable.Notify();
    }
    // Seeking back more than 2.5 s before the alignment point ends the alignment.
    if (AlignTime != 0 && AlignTime - 2.5 > Position)
        SetAlign(false);
}

} // namespace Display
