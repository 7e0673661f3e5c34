#include "FixError.h"

#include "SessionGenerator.h"

#include <algorithm>
#include <cmath>

namespace LoggerSim {

namespace {

// The wander's drift forgets itself over a few seconds: the fix moves smoothly, as a receiver's
// filtered solution does, and crosses its whole range in several seconds.
constexpr double DriftSeconds = 3;

} // namespace

TFixError::TFixError(const TGeneratedShape& shape, double period)
    : FPeriod(period), FWander(std::max(shape.WanderMetres, 0.0)),
      FDropoutEvery(std::max(shape.DropoutEvery, 0)),
      FDropoutSamples(std::clamp(shape.DropoutSamples, 0, std::max(FDropoutEvery - 1, 0))),
      FStrayEvery(std::max(shape.StrayEvery, 0)), FStrayMetres(shape.StrayMetres),
      // A run ends before the next one would start.
      FStrayRun(std::clamp(shape.StrayRun, 1, std::max(FStrayEvery - FStrayEvery / 2, 1))),
      FStrayMetres2(shape.StrayMetres2), FDraw(shape.Seed, 2246822519u, 374761393u) {}

TFixError::TReading TFixError::Next(bool standing, const TEastNorth& left) {
    const long n = FSample++;
    TReading r;
    if (FWander > 0) {
        // A drift that wanders and decays, its offset held within the wander's reach: the part
        // of the drift that would leave the disc is taken away at its rim.
        const double kick = 0.3 * FWander * std::sqrt(FPeriod);
        FVelocity.East = FVelocity.East * (1 - FPeriod / DriftSeconds) + kick * FDraw.Signed();
        FVelocity.North = FVelocity.North * (1 - FPeriod / DriftSeconds) + kick * FDraw.Signed();
        FAt.East += FVelocity.East * FPeriod;
        FAt.North += FVelocity.North * FPeriod;
        const double out = std::hypot(FAt.East, FAt.North);
        if (out > FWander) {
            const TEastNorth radial{FAt.East / out, FAt.North / out};
            FAt = {radial.East * FWander, radial.North * FWander};
            const double away = FVelocity.East * radial.East + FVelocity.North * radial.North;
            FVelocity.East -= away * radial.East;
            FVelocity.North -= away * radial.North;
        }
        r.Wander = FAt;
        r.SpeedTenths =
            standing ? static_cast<int>(FDraw.Next(11)) : static_cast<int>(std::lround(10 * FDraw.Signed()));
    }
    if (FDropoutEvery > 0 && n >= FDropoutEvery && n % FDropoutEvery < FDropoutSamples) {
        r.Held = true;
    } else if (const long k = FStrayEvery > 0 ? n % FStrayEvery - FStrayEvery / 2 : -1;
               k >= 0 && k < FStrayRun) {
        // A run stays on one side, as one reflection causes it; drawn at its first fix not held.
        if (k == 0 || FStraySide == 0)
            FStraySide = FDraw.Next(2) == 0 ? 1 : -1;
        const double side = FStraySide * (k == 0 ? FStrayMetres : FStrayMetres2);
        r.Aside = {side * left.East, side * left.North};
    }
    if (FStrayEvery > 0 && n % FStrayEvery == FStrayEvery / 2 + FStrayRun - 1)
        FStraySide = 0;
    return r;
}

} // namespace LoggerSim
