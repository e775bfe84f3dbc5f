#pragma once
// A recorded attempt: what the engine needs to run it again to the bit. The engine is
// deterministic, so the attempt is its starting clock and store, each frame's duration, the
// car's input for each physics step and the few level actions taken (pause, continue, camera),
// each at its frame. The car's pose every few steps rides along for the ghost car.
//
// The file is little-endian binary, run-length coded, ending in a checksum of everything before
// it. It comes from outside (a file the player may pass around), so decoding checks every
// size, count and range before it believes it.
#include "platform/math.h"
#include "platform/vehicle.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One stored value of the attempt's starting store (or of the game's own start state, under
/// a key of its own).
struct ReplaySetting {
    std::string key;
    bool isText = false;
    int number = 0;
    std::string text;
};

/// A level action at a frame: before the frame's physics steps (a button) or after them (a key
/// read in a frame callback, an advert's outcome).
struct ReplayAction {
    enum Phase : std::uint8_t { BeforeSteps = 0, AfterSteps = 1 };
    std::uint32_t frame = 0;
    std::uint8_t phase = BeforeSteps;
    std::uint8_t kind = 0; // the game's codes, 1..kMaxActionKind
    std::int32_t value = 0;
};

struct ReplayPose {
    Vec3 position;
    Quat rotation;
    /// The front wheels' steering angle, degrees (positive: to the right), and each wheel's
    /// turn about its axle since the attempt began, radians (front left, front right, rear
    /// left, rear right). Zero in files of format 1, which kept no wheels.
    float steer = 0;
    std::array<float, 4> spin{};
};

struct Replay {
    /// Files of another layout are refused, never guessed at. Format 1 (no stars, no wheels)
    /// is still read, so that bests kept before are not lost; files are written in kFormat.
    static constexpr std::uint32_t kFormat = 2;
    static constexpr std::uint32_t kOldestFormat = 1;
    /// The car's pose is kept every this many steps (0.1 s).
    static constexpr std::uint32_t kPoseEvery = 5;
    static constexpr std::uint8_t kMaxActionKind = 63;

    /// What the content (scenes, prefabs, configuration) hashed to when recorded.
    std::uint64_t contentHash = 0;
    float fixedStep = 0.02f;
    std::vector<ReplaySetting> setup;
    /// The clock before the first frame: game time, the part of a step owed, the time scale.
    double startTime = 0;
    double startAccumulator = 0;
    float startTimeScale = 1;
    std::vector<float> frames; // each frame's real duration, seconds
    std::vector<DriveInput> steps;
    std::vector<ReplayAction> actions; // in frame order
    std::vector<ReplayPose> poses;     // as steps kPoseEvery, 2 kPoseEvery ... begin
    /// How the attempt ended: "completed", "failed" or "left".
    std::string outcome;
    /// Stars a completed attempt earned (1 to 3); 0 when failed, or not known (format 1).
    int stars = 0;
    double seconds = 0;          // game time from the start to the outcome
    std::uint64_t finalHash = 0; // the world state hash at the outcome

    const ReplaySetting* setting(std::string_view key) const;
};

/// The file's bytes.
std::string encodeReplay(const Replay& replay);
/// Reads a file's bytes; false with the reason (in words for the player) when they are not a
/// whole, unaltered replay of this format.
bool decodeReplay(std::string_view bytes, Replay& out, std::string& why);

/// 64-bit FNV-1a, the hash used for checksums, content versions and world states.
class Fnv64 {
  public:
    void bytes(const void* data, std::size_t n);
    template <class T> void value(const T& v) { bytes(&v, sizeof v); }
    std::uint64_t digest() const { return m_h; }

  private:
    std::uint64_t m_h = 14695981039346656037ull;
};

/// The text of a hash as the program prints it (16 hex digits).
std::string hashText(std::uint64_t h);

} // namespace platform
