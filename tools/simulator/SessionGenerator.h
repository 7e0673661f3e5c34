#pragma once

#include "SessionDescription.h"

#include <cstdint>
#include <vector>

namespace LoggerSim {

// The shape of a made-up session: so many samples spread over so many laps of three sectors.
// The defaults are what tarvex-simulator serves unless told otherwise. Samples counts the samples
// of the drive itself: a stand at a stage's start, a queue up to it, a paddock road, a pit stop
// and a pit lane add their own samples (their time) beyond it, so that the sample period and
// every lap's driving stay those of the same shape without them.
struct TGeneratedShape {
    int Samples = 5000;
    int Laps = 5;
    bool Gforce = true;
    // Closed: laps of a 3.7 km circuit; finish line and sector points 1 and 2, laps close with
    // sector 3. Point-to-point: runs of a 1.7 km stage from a standing start; sector points 1,
    // 2 and 5 (the finish), which the host moves down to 3; the logger still numbers the last
    // sector 5.
    bool Closed = true;
    std::uint32_t Seed = 1;
    // The driver pulls into the pits half-way round the last lap, after its first sector point:
    // the session ends there, that lap unclosed. The logger's table then counts the laps it
    // closed and gives the best of them, as a real logger does. The samples stay as many.
    bool EndsMidLap = false;

    // What a real fix and a real driver add to the drive; all off by default, and each drawn
    // from the seed, so that the same shape still gives the same bytes.
    // Every fix wanders up to so far across the ground from the car's own fix (a slow random walk,
    // standing and moving; the altitude does not wander); its speed then reads up to 1 km/h off
    // (0-1 km/h while standing).
    double WanderMetres = 0;
    // Every so many samples the fix repeats one position (and speed) for DropoutSamples samples.
    int DropoutEvery = 0;
    int DropoutSamples = 5;
    // One fix in so many lands StrayMetres aside; with StrayRun above 1 it starts a run of so
    // many fixes in a row, all on the same side, the later ones StrayMetres2 aside (30 then 50 m,
    // as a reflection off a wall keeps the receiver off for a moment).
    int StrayEvery = 0;
    double StrayMetres = 30;
    int StrayRun = 1;
    double StrayMetres2 = 50;
    // Stage: run k stands StartWaits[k-1] seconds at its start before driving off. The logger
    // times a run from its start: this wait, the queue and the paddock road before it lie in the
    // run's samples but not in its time.
    std::vector<double> StartWaits;
    // Stage: each run first crawls QueueMetres up to its start over QueueSeconds (the first
    // run's first sample is then the back of the queue).
    double QueueSeconds = 0;
    double QueueMetres = 0;
    // Circuit: lap PitLap (1-based) crawls PitCrawlMetres at 5 km/h half-way round, then stands
    // PitStandSeconds before driving on. A lap left half-way (EndsMidLap) makes no stop.
    int PitLap = 0;
    double PitCrawlMetres = 0;
    double PitStandSeconds = 0;
    // Circuit: lap PitLaneLap (1-based) drives its last PitLaneMetres through a pit lane
    // PitLaneAside metres to the right of the road, moving over to it over its first 50 m and
    // staying there across the line, at no more than PitLaneKmh: it brakes down to it before
    // the lane as for a bend. The lap closes beside the line, its time grown by the slower lane;
    // the next lap, if any, starts in the lane and rejoins the road over its first 50 m, at the
    // lane's limit until then. A lap left half-way (EndsMidLap) does not reach the lane.
    int PitLaneLap = 0;
    double PitLaneMetres = 600;
    double PitLaneAside = 30;
    double PitLaneKmh = 60;
    // Circuit: lap LineStopLap (1-based, from the second) begins with the car standing
    // LineStopMetres past the line for LineStopSeconds, then driving off from there. The lap
    // before brakes to a crawl as it reaches the line and rolls to a stop past it: it crosses the
    // line a draw's share of a period before its last sample, the first past the line, which
    // closes it. The stand and the pull away lie in the stopping lap's time.
    int LineStopLap = 0;
    double LineStopMetres = 0.75;
    double LineStopSeconds = 1.5;
    // Stage: the first run starts PaddockMetres away, on a paddock road that meets the road's
    // start square from its left (at the back of the queue when there is one), drives it at
    // PaddockKmh, stands PaddockStandSeconds where it meets the start, then runs as usual.
    double PaddockMetres = 0;
    double PaddockKmh = 30;
    double PaddockStandSeconds = 10;
    // Circuit: the logger misses the line closing lap MissedLine (1-based) and closes the next lap
    // with its own: the two are one lap row, timed as both, whose last sector runs from the first
    // lap's second sector point to the line at the end of the second. The samples stay as they
    // are. The session's last lap has no next lap to close it, nor is the line before a lap left
    // half-way missed (that lap closes nothing).
    int MissedLine = 0;
    // Stage: a loop stage whose finish lies this far beside its start, the road arriving from
    // the start's right (0: the usual stage, its finish about 104 m from its start). The runs
    // still go from the start to the finish.
    double FinishFromStartMetres = 0;
};

// A session as a logger records it on the circuit or the stage: the car follows the road,
// its speed and g-forces follow the bends, and each lap's time is its samples' time. The
// samples and laps set the sample period: a lap at full pace takes about 95 s on the
// circuit and 60 s on the stage, and the seed lets each lap run up to 1.5 percent slower or
// faster. Seed k also dates the session, k days after 1 June 2024 at 14:30:05. The same shape
// always gives the same session, byte for byte.
TSessionDescription GenerateSession(const TGeneratedShape& shape);

} // namespace LoggerSim
