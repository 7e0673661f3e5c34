#pragma once

#include "core/List.h"
#include "core/Observable.h"
#include "core/Ptr.h"
#include "core/TimeValue.h"
#include "display/DisplayLap.h"
#include "display/MarkerImages.h"
#include "display/MarkerSprites.h"
#include "display/PanBound.h"
#include "display/PanelLayer.h"
#include "display/TrackLayer.h"
#include "platform/UnicodeString.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TCanvas;
class TChart;

namespace Data {
class TDbSessions;
}

namespace RyFile {
class TParameters;
}

namespace Display {

// The replay engine: the laps on display with their colours, the view of the track map, the
// display modes, the replay clock and the four observables through which the main window
// learns what changed. One engine, created on first use; everything runs on the GUI thread.
class TEngine {
public:
    using TLapList = Ry::TList<Ry::TPtr<TDisplayLap>>;
    // All-laps mode shows at most the laps a logger's session holds: its session table counts
    // them in one byte.
    static constexpr int MaxAllLaps = 255;

    // Builds the engine on the first call. When its construction throws (the settings store
    // failed), no engine is kept and the exception goes to the caller.
    static TEngine* Instance();
    // Deletes the engine, whose destructor stores its settings. Returns the messages of the
    // settings that could not be stored, one a line, those of earlier steps not yet taken
    // included; empty when every one was (or there was no engine).
    static UnicodeString DeleteInstance();

    // Stores the program-wide settings and lap 1's view that the user changed; the data manager
    // must still exist. A setting that cannot be stored stops neither the others nor the
    // destruction.
    virtual ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Colours are ARGB; 0 is no colour. The palette colour of index mod 6 (a negative
    // remainder gives 0).
    static std::uint32_t LapColour(int index);
    // The dark variant of a palette colour; any other colour unchanged.
    static std::uint32_t DarkLapColour(std::uint32_t colour);
    // The first palette colour after the given one that no displayed lap has, cyclically; the
    // given colour when all six are taken.
    std::uint32_t NextFreeLapColour(std::uint32_t colour) const;

    // The displayed lap, owned by the list, or null (five laps compared, MaxAllLaps shown in
    // all-laps mode, no colour free, or the lap cannot be loaded). Adding in the other mode
    // clears the list first.
    TDisplayLap* AddLap(int lapId, bool allLaps);
    // The lap whose colour changed, null when the lap is not displayed.
    TDisplayLap* CycleLapColour(int lapId);
    void RemoveLap(int lapId);
    void ClearLaps();
    // The displayed laps as the store holds them now (as last looked at), after another
    // program's change or another file put at the path: what is displayed is this engine's own
    // copy of the rows. A lap whose session row or lap row is gone, or whose key the file holds
    // for another lap (of a session of another start, or another number in its session), is
    // taken off (all such in one change), since nothing may replay, chart or serve it any more.
    // The others take their rows as the file holds them: their samples and track points read
    // again when their tables may have changed, the lap rebuilt when they did. Lap 1's track's
    // view is read again from another file.
    void FollowStore(Data::TDbSessions& sessions);
    const TLapList& GetLaps() const { return Laps; }

    void SetZoom(double zoom);
    double GetZoom() const { return Zoom; }
    void SetRotation(double degrees);
    double GetRotation() const { return Rotation; }
    void SetFollow(bool follow);
    bool GetFollow() const { return Follow; }
    // A mouse drag of dx, dy pixels over the track panel. The map stops where lap 1's trace
    // would leave the panel (as last painted): a stretch of it stays on the panel.
    void Pan(double dx, double dy);
    double GetPanX() const { return PanX; }
    double GetPanY() const { return PanY; }
    // Hemisphere 0 to 3: NE, NW, SE, SW.
    void SetOrientation(int hemisphere);
    int GetOrientation() const { return Orientation; }
    // 0, 1, 2 = 10, 20, 40 frames per second; -1 chooses by the canvas.
    void SetRefreshRate(int index);
    int GetRefreshRate() const { return RefreshRate; }
    // Microseconds.
    int GetFramePeriod() const { return FramePeriod; }
    void SetUseMph(bool useMph);
    bool GetUseMph() const { return UseMph; }
    void ToggleLiveSpeed();
    void ToggleLiveGap();
    void ToggleLiveDistance();
    bool GetLiveSpeed() const { return LiveSpeed; }
    bool GetLiveGap() const { return LiveGap; }
    bool GetLiveDistance() const { return LiveDistance; }
    bool GetAllLaps() const { return AllLaps; }
    bool GetRecentre() const { return Recentre; }
    // Pixels, written by the track panel's paint; Pan needs it to turn pixels into metres.
    int GetTrackPanelWidth() const { return TrackPanelWidth; }
    void SetTrackPanelWidth(int width) { TrackPanelWidth = width; }
    // The track whose view was loaded last (lap 1's, under its name as last seen).
    const UnicodeString& GetSectionName() const { return SectionName; }

    // Time alignment on lap 1 at the replay position, and distance mode; each switches the
    // other off.
    void SetAlign(bool on);
    void SetDistanceMode(bool on);
    // Aligned while laps stand moved onto lap 1, at whatever replay time, 0 included.
    bool IsAligned() const { return Aligned; }
    double GetAlignTime() const { return AlignTime; }
    bool IsDistanceMode() const { return DistanceMode; }

    bool HasGforceData() const;
    // The share of the live panel's width, 0 to 1.
    double LiveDataWidthFraction() const;
    // The lap table's columns: lap 1's time, its sectors and its speed points; 0 without laps.
    int LapTableColumns() const;
    // Seconds, cached until the lap list changes.
    double MaxLapDuration();
    // Kilometres.
    double MaxLapDistance() const;

    // The replay clock, stepped every 10 ms by the main window's timer.
    void Tick();
    void StartStop();
    void RewindPress();
    void RewindRelease();
    void Restart();
    void Seek(double seconds);
    bool IsPlaying() const { return Playing; }
    bool IsRewinding() const { return Rewinding; }
    double GetPosition() const { return Position; }
    TTimeValue GetPositionTime() const;
    UnicodeString GetPositionText() const;
    // -1 while a repaint is pending.
    int GetLastFrame() const { return LastFrame; }

    // A key's stored integer, or the default when it is absent, empty or not an integer.
    static std::int64_t GetParameter(RyFile::TParameters* section, const UnicodeString& key,
                                     std::int64_t defaultValue);
    // Writes a program-wide setting only when the user of this program changed it since it was
    // loaded (held, below) and the store does not hold it already: another program's newer
    // value stays.
    static void SetParameter(RyFile::TParameters* section, const UnicodeString& key, std::int64_t value);
    // The program-wide setting as this program shows what it loaded; shown otherwise than stored
    // (held to a control), it goes back in the stored text's place unless another program
    // changed that.
    static void HoldParameter(RyFile::TParameters* section, const UnicodeString& key, std::int64_t value);
    // Stores, under the track the view was loaded for, each value of it that the user changed
    // since it was shown (or last stored), unless the store holds it already; a value left as
    // shown is never written, so the file keeps it byte for byte. An unchanged view does not
    // touch the file.
    void SaveView();
    // Shows lap 1's track's view. Each stored value is held to what the track tool panel can
    // show: the zoom within 0.02 to 2, the rotation within -180 to 180 degrees, a hemisphere
    // outside 0 to 3 as 0. The pan is shown as stored wherever lap 1's trace shows with it; one
    // at which the trace would not show at all is held, at the track panel's next paint (when
    // its size is known), back among the trace. A value that cannot be read is its default.
    void LoadView();
    // The messages of the settings that the steps of the lap list (lap 1 leaving, the list
    // cleared) could not store since the last call, one a line; empty when none failed. The
    // steps themselves went through.
    UnicodeString TakeUnstoredSettings();

    // The panels' painters, each on the canvas of the panel's paint event with the panel's
    // rectangle; nothing is painted without a displayed lap, and a failure midway ends the
    // scene quietly with what was drawn.
    void PaintTrack(TCanvas& canvas, const TRectF& rect);
    void PaintGForce(TCanvas& canvas, const TRectF& rect);
    void PaintData(TCanvas& canvas, TRectF rect);
    void PaintLiveData(TCanvas& canvas, TRectF rect);
    // The speed chart: one series per displayed lap and the bottom axis labels.
    void FillChart(TChart& chart);

    Ry::TObservable& GetSettingsObservable() { return SettingsObservable; }
    Ry::TObservable& GetLapsObservable() { return LapsObservable; }
    Ry::TObservable& GetFrameObservable() { return FrameObservable; }
    Ry::TObservable& GetPlayStateObservable() { return PlayStateObservable; }
    // The markers of the track panel, drawn once per colour and copied each frame.
    TMarkerSprites& GetMarkerSprites() { return MarkerSprites; }
    // The marker images of the track's marks, as their files were at the last reading, turned.
    TMarkerImages& GetMarkerImages() { return MarkerImages; }
    // The g-force panel's dots and peaks, drawn once per colour and size and copied each frame.
    TMarkerSprites& GetGforceSprites() { return GforceSprites; }

private:
    TEngine();

    // The clock's reading in microseconds: a monotonic count, so that a change of the wall
    // clock (a daylight-saving fall-back) cannot move or freeze the replay.
    static TTimeValue Now();
    // Start time such that now is the current position.
    void AnchorClock();
    void StopReplayForEmptyList();
    // Takes the displayed laps at these positions (ascending) off in one change: lap 1's view is
    // stored first when it leaves, and the next lap 1's loaded.
    void RemoveLapsAt(const Ry::TList<int>& positions);
    // The displayed lap of a lap row: on the samples of a displayed lap of the same positions
    // read from the same file when there is one, else loaded. Null in all-laps mode when the
    // row's samples would take the samples the session's laps hold past twice the session's own.
    // Failures of the load pass through.
    Ry::TPtr<TDisplayLap> LoadLap(int lapId);
    // The database's generation of the file at the path, 0 without a database.
    static int FileGeneration(const Data::TDbSessions& sessions);
    // Where a lap row of the store stands now, its session's tables read in that generation.
    static TDisplayLap::TStoredAt StoredAtNow(Data::TDbSessions& sessions, const Data::TLap& row,
                                              int generation);
    // What following the store did to one displayed lap.
    enum class TLapFollow { Same, TimesChanged, Rebuilt, Gone };
    // Follows the displayed lap at position n; followed tells which laps before it were followed
    // in this same look (a rebuilt lap takes the samples of one of them that holds its own).
    TLapFollow FollowLap(Data::TDbSessions& sessions, int n, int generation,
                         const std::vector<bool>& followed);
    // Time alignment or distance mode made again on lap 1 after laps were rebuilt.
    void AlignAgain();
    // Distance mode for one lap, displayed or about to be.
    void AlignLapByDistance(TDisplayLap& lap, const TDisplayLap& lap1, double longest);
    // The section of the track whose view was loaded last.
    RyFile::TParameters* TrackSection() const;
    // Lap 1's view in the order of its stored keys: zoom, rotation, hemisphere, follow (1 or 0),
    // pan X, pan Y.
    using TView = std::array<double, 6>;
    TView CurrentView() const;
    // Reads the view of SectionName's track into the engine, held as LoadView holds it, and
    // keeps it as shown.
    void ReadView();
    // Where lap 1's trace shows on the track panel as last painted, with a stretch of it in view;
    // none before the panel was painted or without a lap. The one bound of every pan: dragged,
    // read, or left by a change of zoom, rotation, hemisphere or panel size.
    std::optional<TPanBound> PanBound() const;
    // After the user changed the view: the pan held to the bound, unless the next paint sets it.
    void HoldPan();
    // A loaded pan out of the bound goes back among the trace; held so, it stays as shown
    // (unwritten) until the user moves the map.
    void HoldLoadedPan();
    // The panel's size changed under the pan: held to the bound, as shown, not the user's.
    void HoldResizedPan();
    // The pan becomes held, a value shown and not stored unless the user had moved the map.
    void ShowHeldPan(const QPointF& held);
    // Lap 1's track has another name now (changed here or by another program), or another file
    // took over at the path: what the user changed of the view is stored under the name it was
    // shown for, then the view the file holds for lap 1's track is shown; the replay goes on.
    void FollowTrackView();
    // Runs a step that stores settings: a failure is kept for TakeUnstoredSettings, and the
    // caller goes on. Never throws.
    void TrySettings(const std::function<void()>& step);
    // Stores the speed unit, the refresh rate and lap 1's view, each whatever became of the
    // others. Never throws.
    void StoreSettings();
    // The track panel's unchanging part in path coordinates: lap 1's grid and marks, then the
    // traces with lap 1 on top.
    void DrawTrackScene(TCanvas& canvas);

    UnicodeString SectionName;
    // The database's generation of the file the view was read from.
    int ViewGeneration = 0;
    // The view as ReadView showed it, or as SaveView last stored it; none until a view was read
    // whole. SaveView writes only the values that differ from it.
    std::optional<TView> ShownView;
    double Zoom = 0.75;
    double Rotation = 0;
    bool Follow = true;
    double AlignTime = 0;
    bool Aligned = false;
    bool DistanceMode = false;
    bool Recentre = false;
    double PanX = 0;
    double PanY = 0;
    int Orientation = 0;
    int RefreshRate = 1;
    int FramePeriod = 50000;
    bool UseMph = false;
    int TrackPanelWidth = 0;
    int TrackPanelHeight = 0;
    // The pan was loaded and not yet held to the panel, whose size only its paint knows.
    bool LoadedPanToHold = false;
    bool AllLaps = false;
    bool LiveSpeed = true;
    bool LiveGap = false;
    bool LiveDistance = false;
    bool Rewinding = false;
    TTimeValue RewindPressTime;
    bool Playing = false;
    TTimeValue StartTime;
    int LastFrame = -1;
    double Position = 0;
    double MaxLapDurationCache = -1;
    TLapList Laps;
    Ry::TObservable SettingsObservable;
    Ry::TObservable LapsObservable;
    Ry::TObservable FrameObservable;
    Ry::TObservable PlayStateObservable;
    TTrackLayer TrackLayer;
    // The messages of the settings that could not be stored and were not taken yet.
    QStringList UnstoredSettings;
    // Where the destructor leaves the messages of the settings it could not store; null: the
    // debug log.
    UnicodeString* Unstored = nullptr;
    TMarkerSprites MarkerSprites;
    TMarkerImages MarkerImages;
    TPanelLayer GforceTarget;
    TMarkerSprites GforceSprites;
};

} // namespace Display
