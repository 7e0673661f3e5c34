#include "display/Engine.h"

// Time alignment and distance mode line laps 2 to N up on whichever lap is lap 1 at the moment
// of the switch; lap 1 itself is never moved.
namespace Display {

void TEngine::SetAlign(bool on) {
    if (on && !Aligned) {
        if (Laps.Count() < 2) {
            AlignTime = 0;
            return;
        }
        SetDistanceMode(false);
        AlignTime = Position;
        const Ry::TPtr<TDisplayLap> lap1 = Laps.Get(1);
        // At replay time 0 laps each at their own start stay there; any lap moved is aligned all
        // the same, and the button shows it, so that a second click brings it back.
        bool moved = false;
        for (int n = 2; n <= Laps.Count(); ++n) {
            TDisplayLap& lap = *Laps.GetRef(n);
            lap.AlignAt(AlignTime, *lap1);
            moved = moved || lap.TimeOffset != lap.BaseOffset;
        }
        Aligned = AlignTime != 0 || moved;
        LastFrame = -1;
        LapsObservable.Notify();
    } else if (!on && Aligned) {
        AlignTime = 0;
        Aligned = false;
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
            AlignLapByDistance(*Laps.GetRef(n), *lap1, longest);
        LastFrame = -1;
        LapsObservable.Notify();
    } else if (!on && DistanceMode) {
        DistanceMode = false;
        // Lap 1 too: a lap that became lap 1 when lap 1 was removed still follows its map,
        // which the laps on its samples clear with their own.
        for (int n = 1; n <= Laps.Count(); ++n)
            Laps.GetRef(n)->ClearDistanceAlign();
        LastFrame = -1;
        LapsObservable.Notify();
    }
}

void TEngine::AlignLapByDistance(TDisplayLap& lap, const TDisplayLap& lap1, double longest) {
    // Laps on the same samples follow lap 1 by one map, made once: rows repeating one lap
    // would each take the whole walk along the longest lap and a map of their own.
    for (int n = 2; n <= Laps.Count(); ++n) {
        const TDisplayLap& other = *Laps.GetRef(n);
        if (&other != &lap && other.DistanceAligned && &other.GetSamples() == &lap.GetSamples()) {
            lap.ShareDistanceAlign(other);
            return;
        }
    }
    lap.AlignByDistance(lap1, longest);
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
    if (Aligned && AlignTime - 2.5 > Position)
        SetAlign(false);
}

} // namespace Display
