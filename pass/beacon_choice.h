#pragma once
// Which of the signals heard is the beacon: the one whose frames go to the satellite team. Two
// beacons may send frames in the passband at once, and a neighbour's frames are no frames of
// this satellite, so only one signal's frames are sent. Until the operator picks one, it is the
// first signal to form a frame; a pick holds for the rest of the pass. The beacon's tone moves
// through a pass (Doppler, the operator retuning), so it is followed from one report of what is
// heard to the next, and a frame is the beacon's when its tone lies near the beacon's tone as it
// was when the frame was heard.

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/sound_listener.h"

namespace kestrin {

class BeaconChoice {
  public:
    // A frame this near the beacon's tone is the beacon's: the decoder takes two tones closer
    // than this for one signal.
    static constexpr double SameSignalHz = 50;
    // How far the beacon's tone may move between two reports of what is heard (a second apart)
    // and still be followed: a fast Doppler curve moves it about 60 Hz a second.
    static constexpr double FollowHz = 100;
    // A frame's tone is its tone averaged over the frame, and the frame is told when it ended:
    // while the tone moves, it is compared with the beacon's tone averaged over about a frame's
    // length (8 s at 22 wpm) before that too.
    static constexpr std::int64_t FrameMs = 8000;

    // What the decoder hears now, at this moment (milliseconds since the epoch, UTC).
    void Heard(const audio::SoundListener::Hearing& hearing, std::int64_t atMs);
    // A frame heard live at this tone: the first makes its signal the beacon, unless picked.
    void Frame(double toneHz, std::int64_t atMs);
    // The operator's choice, held for the pass: the signal at this tone is the beacon, its
    // frames heard before the pick too.
    void Pick(double toneHz);

    // Whether a frame heard at this tone and moment is the beacon's. A frame whose tone is not
    // known (fldigi's), and every frame while no signal has formed one, is.
    bool IsBeacon(double toneHz, std::int64_t atMs) const;

    // The beacon's tone now; none before a frame or a pick.
    std::optional<double> toneHz() const;
    bool picked() const { return picked_; }

  private:
    struct Point {
        std::int64_t atMs = 0;
        double toneHz = 0;
    };
    void moveTo(double toneHz, std::int64_t atMs);
    // The beacon's tone at a moment, and averaged over a span up to it.
    double toneAt(std::int64_t atMs) const;
    double meanTone(std::int64_t fromMs, std::int64_t toMs) const;

    // The beacon's tone from each moment on, in time order; empty before a frame or a pick.
    std::vector<Point> path_;
    bool picked_ = false;
};

}  // namespace kestrin
