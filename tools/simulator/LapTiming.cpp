/*
 * Splits a lap into parts at its thirds and at the limiter's ends. Each third gets a drawn pace,
 * and the paces are scaled so that the lap lasts exactly the requested seconds. Lap time is then
 * mapped to the drive's full-pace time part by part. Limited parts run at pace 1, and each part's
 * Start is the previous Start plus that part's full-pace time divided by its pace.
 */
#include "LapTiming.h"

#include <algorithm>

namespace LoggerSim {

TLapTiming::TLapTiming(const TDrive& drive, double length, double seconds, TDraw& draw, double limitedFrom,
                       double limitedTo)
    : FDrive(drive), FLength(length), FLimitedFrom(limitedFrom), FLimitedTo(limitedTo) {
    std::vector<double> ends;
    for (int i = 0; i <= 3; ++i)
        ends.push_back(length * i / 3);
    const bool limited = limitedTo > limitedFrom;
    if (limited)
        for (double end : {limitedFrom, limitedTo})
            if (end > 0 && end < length && std::find(ends.begin(), ends.end(), end) == ends.end())
                ends.insert(std::upper_bound(ends.begin(), ends.end(), end), end);
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        const double middle = (ends[i] + ends[i + 1]) / 2;
        FParts.push_back({drive.SecondsAt(ends[i], 1), 0, 1, ThirdOf(middle),
                          limited && middle > limitedFrom && middle < limitedTo});
    }
    const double full = drive.SecondsAt(ends.back(), 1);
    auto fullOf = [&](std::size_t i) {
        return (i + 1 < FParts.size() ? FParts[i + 1].Full : full) - FParts[i].Full;
    };
    double fixed = 0;
    for (std::size_t i = 0; i < FParts.size(); ++i)
        fixed += FParts[i].Limited ? fullOf(i) : 0;
    // A session of very few samples leaves the rest of the lap no time: the limiter gives way.
    if (fixed > seconds * 0.9) {
        for (TPart& part : FParts)
            part.Limited = false;
        fixed = 0;
        FLimitedTo = -1;
    }
    // Each pace is drawn within 1.2 percent of 1, then all are scaled so the unlimited parts fill
    // seconds minus fixed: if they would take 60 s and 55 s remain, each is multiplied by 60/55,
    // about 1.09.
    for (double& pace : FThirdPace)
        pace = 1 + 0.012 * draw.Signed();
    double atFullPace = 0;
    for (std::size_t i = 0; i < FParts.size(); ++i)
        atFullPace += FParts[i].Limited ? 0 : fullOf(i) / FThirdPace[FParts[i].Third];
    for (double& pace : FThirdPace)
        pace *= atFullPace / (seconds - fixed);
    for (std::size_t i = 0; i < FParts.size(); ++i) {
        FParts[i].Pace = FParts[i].Limited ? 1 : FThirdPace[FParts[i].Third];
        if (i + 1 == FParts.size())
            break;
        FParts[i + 1].Start = FParts[i].Start + fullOf(i) / FParts[i].Pace;
        // Entering a new third records its start time, while FPassed[0] stays 0.
        if (FParts[i + 1].Third != FParts[i].Third)
            FPassed[FParts[i].Third + 1] = FParts[i + 1].Start;
    }
}

TDrive::TState TLapTiming::At(double seconds) const {
    std::size_t i = 0;
    while (i + 1 < FParts.size() && seconds >= FParts[i + 1].Start)
        ++i;
    const TPart& part = FParts[i];
    // The drive's At multiplies its seconds by pace again, hence the division.
    const double full = part.Full + (seconds - part.Start) * part.Pace;
    return FDrive.At(full / part.Pace, part.Pace);
}

double TLapTiming::SecondsAt(double distance) const {
    const double full = FDrive.SecondsAt(distance, 1);
    std::size_t i = 0;
    while (i + 1 < FParts.size() && full >= FParts[i + 1].Full)
        ++i;
    return FParts[i].Start + (full - FParts[i].Full) / FParts[i].Pace;
}

double TLapTiming::PaceAt(double distance) const {
    // After the limiter gives way FLimitedTo is -1, so no distance falls inside the stretch.
    if (distance > FLimitedFrom && distance < FLimitedTo)
        return 1;
    return FThirdPace[ThirdOf(distance)];
}

// The clamp puts a distance equal to the length in the last third.
std::size_t TLapTiming::ThirdOf(double distance) const {
    return static_cast<std::size_t>(std::clamp(static_cast<int>(distance * 3 / FLength), 0, 2));
}

} // namespace LoggerSim
