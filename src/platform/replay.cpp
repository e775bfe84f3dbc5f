/*
 * Turns a Replay into a compact byte string and back, refusing input that is damaged, malformed or
 * out of range. encodeReplay writes the fields in a fixed order through Writer, packs frames and
 * steps as runs of equal values, and ends with a checksum over all the bytes before it.
 * decodeReplay checks magic, format and checksum, then reads the same order through Reader and
 * tests values as they arrive. The two functions must change together, and a change of layout
 * needs a new format number, because older formats are still read.
 */
#include "platform/replay.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

constexpr char kMagic[4] = {'C', 'P', 'R', 'P'};
// Far beyond any attempt (two hours at 240 frames a second, levels last minutes), small enough
// that a hostile count cannot make the reader take more than a few megabytes.
constexpr std::uint32_t kMaxFrames = 2u * 3600u * 240u;
// Two hours at 50 steps a second, 360,000 in all.
constexpr std::uint32_t kMaxSteps = 2u * 3600u * 50u;
constexpr std::uint32_t kMaxActions = 1u << 20;
constexpr std::uint32_t kMaxSettings = 4096;
// Limits in bytes for a setting's key, a setting's text and the outcome. decodeReplay refuses
// longer ones, so whatever fills a Replay must stay within them.
constexpr std::size_t kMaxKey = 256;
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxOutcome = 32;
constexpr float kMaxFrameSeconds = 60.0f;

// Builds the bytes lowest first whatever the machine's own order, so a file reads the same
// everywhere: u32(0x01020304) appends 04 03 02 01.
class Writer {
  public:
    void u8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // The bit pattern is stored, not a rounded text form, so a float comes back exactly, negative
    // zero included.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // The length goes in front and no terminator follows, so the text may itself contain zero
    // bytes.
    void text(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        m_out.append(s);
    }
    std::string& out() { return m_out; }

  private:
    std::string m_out;
};

// Every read is bounded by what is left; the first short read fails the rest.
class Reader {
  public:
    explicit Reader(std::string_view in) : m_in(in) {}
    bool ok() const { return m_ok; }
    std::size_t left() const { return m_in.size() - m_at; }
    // A failed read gives 0 and leaves the position alone. Callers can therefore read several
    // fields in a row and test ok() once, but must do so before they believe a zero.
    std::uint8_t u8() {
        if (!need(1)) {
            return 0;
        }
        return static_cast<std::uint8_t>(m_in[m_at++]);
    }
    std::uint32_t u32() {
        if (!need(4)) {
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // The inner cast to uint8_t stops sign extension: where char is signed, a byte 0xFF
            // would otherwise widen to 0xFFFFFFFF and overwrite the higher bytes.
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(m_in[m_at++])) << (8 * i);
        }
        return v;
    }
    std::uint64_t u64() {
        // Two statements fix the order, low half first. Within one expression the compiler could
        // make the two u32 calls in either order.
        std::uint64_t lo = u32();
        std::uint64_t hi = u32();
        return lo | (hi << 32);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    // The length is tested against max and against the bytes left before anything is copied, so a
    // false length allocates nothing. On failure out is unchanged and the reader stays failed.
    bool text(std::string& out, std::size_t max) {
        std::uint32_t n = u32();
        if (!m_ok || n > max || !need(n)) {
            return fail();
        }
        out.assign(m_in.substr(m_at, n));
        m_at += n;
        return true;
    }
    bool fail() {
        m_ok = false;
        return false;
    }

  private:
    // Comparing with left() avoids the sum m_at + n, which could overflow. m_at never passes the
    // end, so left() cannot wrap either.
    bool need(std::size_t n) {
        if (!m_ok || left() < n) {
            m_ok = false;
        }
        return m_ok;
    }
    std::string_view m_in;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// Compares floats by their bits, not with ==, so 0.0 and -0.0 start separate runs and the decoded
// input is identical to the recorded one.
bool sameBits(const DriveInput& a, const DriveInput& b) {
    return std::bit_cast<std::uint32_t>(a.throttle) == std::bit_cast<std::uint32_t>(b.throttle) &&
           std::bit_cast<std::uint32_t>(a.brake) == std::bit_cast<std::uint32_t>(b.brake) &&
           std::bit_cast<std::uint32_t>(a.steer) == std::bit_cast<std::uint32_t>(b.steer) &&
           a.reverse == b.reverse && a.handbrake == b.handbrake;
}

// Both bounds are included; NaN and the infinities are refused.
bool inRange(float v, float lo, float hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Runs of equal values: a count, then (value, length) pairs.
template <class T, class Same, class Put>
void writeRuns(Writer& w, const std::vector<T>& values, Same same, Put put) {
    // Holds the index of a run's first value and the run's length, so values are not copied.
    std::vector<std::pair<std::size_t, std::uint32_t>> runs;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!runs.empty() && same(values[runs.back().first], values[i])) {
            ++runs.back().second;
        } else {
            runs.emplace_back(i, 1);
        }
    }
    // The total comes before the number of runs. Frames 0.02, 0.02, 0.02, 0.01 give total 4 and 2
    // runs, then 0.02 with length 3 and 0.01 with length 1.
    w.u32(static_cast<std::uint32_t>(values.size()));
    w.u32(static_cast<std::uint32_t>(runs.size()));
    for (const auto& [first, length] : runs) {
        put(values[first]);
        w.u32(length);
    }
}

// Expands what writeRuns wrote. False means that the reader failed or was made to fail; why is
// filled in when the content is at fault and may stay empty after a short read, which the caller
// then reports.
template <class T, class Get>
bool readRuns(Reader& r, std::vector<T>& out, std::uint32_t max, Get get, std::string& why,
              const char* what) {
    std::uint32_t total = r.u32();
    std::uint32_t runs = r.u32();
    if (!r.ok()) {
        return false;
    }
    // A run holds at least one value, so there cannot be more runs than values. Testing the total
    // here also bounds the reserve below.
    if (total > max || runs > total) {
        why = std::string("it claims ") + std::to_string(total) + " " + what +
              ", more than any attempt has";
        return r.fail();
    }
    out.clear();
    out.reserve(total);
    for (std::uint32_t i = 0; i < runs && r.ok(); ++i) {
        T v{};
        if (!get(v)) {
            why = std::string("a value of its ") + what + " is out of range";
            return r.fail();
        }
        std::uint32_t length = r.u32();
        if (!r.ok()) {
            return false;
        }
        // out never holds more than total, so the subtraction cannot wrap. With total 4 and 3
        // values read, a length of 2 is refused because 1 is left. The test comes before the
        // insert, so a huge length costs no memory.
        if (length == 0 || length > total - out.size()) {
            why = std::string("its ") + what + " do not add up";
            return r.fail();
        }
        out.insert(out.end(), length, v);
    }
    // Catches the opposite case: the runs ended before they filled the total.
    if (r.ok() && out.size() != total) {
        why = std::string("its ") + what + " do not add up";
        return r.fail();
    }
    return r.ok();
}

} // namespace

// Carries its state from call to call, so hashing data in pieces gives the same digest as hashing
// it at once. The xor comes before the multiplication, which wraps at 64 bits; swapping them would
// change the checksums of existing files.
void Fnv64::bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        m_h ^= p[i];
        m_h *= 1099511628211ull;
    }
}

// Fills from the last digit backwards and keeps leading zeros, so the text has 16 characters for
// any hash: 0x1f gives "000000000000001f".
std::string hashText(std::uint64_t h) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kDigits[h & 0xf];
        h >>= 4;
    }
    return s;
}

// The first entry with the key wins. The pointer leads into setup and is valid until that vector
// changes.
const ReplaySetting* Replay::setting(std::string_view key) const {
    for (const ReplaySetting& s : setup) {
        if (s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

// Writes the newest format, whatever format the replay was read from. It does not test ranges;
// decodeReplay does that.
std::string encodeReplay(const Replay& replay) {
    Writer w;
    for (char c : kMagic) {
        w.u8(static_cast<std::uint8_t>(c));
    }
    w.u32(Replay::kFormat);
    w.u64(replay.contentHash);
    w.f32(replay.fixedStep);
    w.u32(static_cast<std::uint32_t>(replay.setup.size()));
    for (const ReplaySetting& s : replay.setup) {
        w.text(s.key);
        w.u8(s.isText ? 1 : 0);
        if (s.isText) {
            w.text(s.text);
        } else {
            w.i32(s.number);
        }
    }
    w.f64(replay.startTime);
    w.f64(replay.startAccumulator);
    w.f32(replay.startTimeScale);
    writeRuns(
        w, replay.frames,
        [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); },
        [&](float v) { w.f32(v); });
    writeRuns(w, replay.steps, sameBits, [&](const DriveInput& in) {
        w.f32(in.throttle);
        w.f32(in.brake);
        w.f32(in.steer);
        // Bit 0 is reverse and bit 1 the handbrake, so both together give 3, the highest value the
        // decoder accepts.
        w.u8(static_cast<std::uint8_t>((in.reverse ? 1 : 0) | (in.handbrake ? 2 : 0)));
    });
    w.u32(static_cast<std::uint32_t>(replay.actions.size()));
    for (const ReplayAction& a : replay.actions) {
        w.u32(a.frame);
        w.u8(a.phase);
        w.u8(a.kind);
        w.i32(a.value);
    }
    w.u32(static_cast<std::uint32_t>(replay.poses.size()));
    for (const ReplayPose& p : replay.poses) {
        for (float v : {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y,
                        p.rotation.z, p.rotation.w, p.steer, p.spin[0], p.spin[1], p.spin[2],
                        p.spin[3]}) {
            w.f32(v);
        }
    }
    w.text(replay.outcome);
    w.u8(static_cast<std::uint8_t>(replay.stars));
    w.f64(replay.seconds);
    w.u64(replay.finalHash);
    // Taken after the last field and before the sum itself is appended, so it covers the magic and
    // the format too.
    Fnv64 sum;
    sum.bytes(w.out().data(), w.out().size());
    w.u64(sum.digest());
    // out() returns a reference to a member, so without the move the whole buffer would be copied.
    return std::move(w.out());
}

// Returns true with out replaced, or false with out untouched and the reason in why. The replay is
// built in a local, so a failure halfway leaves nothing behind.
bool decodeReplay(std::string_view bytes, Replay& out, std::string& why) {
    why.clear();
    if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        why = "it is not a carpark replay";
        return false;
    }
    // Room for magic, format, content hash and checksum, 24 bytes. The substr calls and size() - 8
    // below depend on this minimum.
    if (bytes.size() < 4 + 4 + 8 + 8) {
        why = "it is cut short";
        return false;
    }
    Reader head(bytes.substr(4));
    const std::uint32_t format = head.u32();
    // Tested before the checksum, so a file of an unsupported format is reported as that and not
    // as damaged.
    if (format < Replay::kOldestFormat || format > Replay::kFormat) {
        why = "it was made by another version of the game (replay format " +
              std::to_string(format) + ", this game reads " +
              std::to_string(Replay::kOldestFormat) + " to " + std::to_string(Replay::kFormat) +
              ")";
        return false;
    }
    const bool wheels = format >= 2; // and stars
    // The checksum first: a damaged or edited file is refused as such, whatever it then says.
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader tail(bytes.substr(bytes.size() - 8));
    Fnv64 sum;
    sum.bytes(body.data(), body.size());
    if (sum.digest() != tail.u64()) {
        why = "it is damaged or has been altered (its checksum does not match)";
        return false;
    }

    Replay r;
    // Skips the magic and the format, 4 bytes each, which were read above. The checksum is outside
    // body, so left() counts the fields alone.
    Reader in(body.substr(8));
    // Keeps a more exact reason that readRuns has already given.
    auto truncated = [&] {
        if (why.empty()) {
            why = "it is cut short";
        }
        return false;
    };
    r.contentHash = in.u64();
    r.fixedStep = in.f32();
    // The ok() test matters because a short read gives 0, which would be reported as a bad step
    // instead of a file cut short.
    if (in.ok() && !inRange(r.fixedStep, 0.001f, 1.0f)) {
        why = "its physics step is out of range";
        return false;
    }
    const std::uint32_t settings = in.u32();
    if (settings > kMaxSettings) {
        why = "it claims " + std::to_string(settings) + " stored values";
        return false;
    }
    for (std::uint32_t i = 0; i < settings && in.ok(); ++i) {
        ReplaySetting s;
        if (!in.text(s.key, kMaxKey)) {
            return truncated();
        }
        std::uint8_t type = in.u8();
        if (type > 1) {
            why = "a stored value has an unknown type";
            return false;
        }
        s.isText = type == 1;
        if (s.isText) {
            if (!in.text(s.text, kMaxText)) {
                return truncated();
            }
        } else {
            s.number = in.i32();
        }
        r.setup.push_back(std::move(s));
    }
    r.startTime = in.f64();
    r.startAccumulator = in.f64();
    r.startTimeScale = in.f32();
    // The accumulator is the time not yet simulated, so it may not exceed one step. fixedStep was
    // range-checked above and can serve as the bound.
    if (in.ok() && (!std::isfinite(r.startTime) || r.startTime < 0 ||
                    !std::isfinite(r.startAccumulator) || r.startAccumulator < 0 ||
                    r.startAccumulator > r.fixedStep || !inRange(r.startTimeScale, 0, 100))) {
        why = "its starting clock is out of range";
        return false;
    }
    if (!in.ok()) {
        return truncated();
    }
    auto frame = [&](float& v) {
        v = in.f32();
        return in.ok() && inRange(v, 0, kMaxFrameSeconds);
    };
    if (!readRuns(in, r.frames, kMaxFrames, frame, why, "frames")) {
        return truncated();
    }
    auto input = [&](DriveInput& v) {
        v.throttle = in.f32();
        v.brake = in.f32();
        v.steer = in.f32();
        std::uint8_t flags = in.u8();
        v.reverse = (flags & 1) != 0;
        v.handbrake = (flags & 2) != 0;
        // flags above 3 would carry bits with no meaning here, so they are refused rather than
        // dropped.
        return in.ok() && flags <= 3 && inRange(v.throttle, 0, 1) && inRange(v.brake, 0, 1) &&
               inRange(v.steer, -1, 1);
    };
    if (!readRuns(in, r.steps, kMaxSteps, input, why, "steps")) {
        return truncated();
    }
    const std::uint32_t actions = in.u32();
    // An action takes 4 + 1 + 1 + 4 = 10 bytes, so 35 bytes left can hold at most 3. This keeps
    // the reserve below in proportion to the file's size.
    if (actions > kMaxActions || (in.ok() && actions > in.left() / 10)) {
        why = "it claims more actions than it holds";
        return false;
    }
    r.actions.reserve(actions);
    for (std::uint32_t i = 0; i < actions && in.ok(); ++i) {
        ReplayAction a;
        a.frame = in.u32();
        a.phase = in.u8();
        a.kind = in.u8();
        a.value = in.i32();
        if (!in.ok()) {
            break;
        }
        // Actions must be sorted by frame, then by phase, and ties are allowed: after frame 5
        // phase 1 may come frame 5 phase 1 or frame 6 phase 0, but not frame 5 phase 0.
        const bool ordered = r.actions.empty() || r.actions.back().frame < a.frame ||
                             (r.actions.back().frame == a.frame && r.actions.back().phase <= a.phase);
        if (a.frame >= r.frames.size() || a.phase > ReplayAction::AfterSteps || a.kind == 0 ||
            a.kind > Replay::kMaxActionKind || !ordered) {
            why = "an action is out of range or out of order";
            return false;
        }
        r.actions.push_back(a);
    }
    const std::uint32_t poses = in.u32();
    // One pose for each full kPoseEvery steps; the division drops a part interval. The steps must
    // be read before this point.
    const std::size_t maxPoses = r.steps.size() / Replay::kPoseEvery;
    if (in.ok() && poses > maxPoses) {
        why = "it claims more car poses than it has steps for";
        return false;
    }
    r.poses.reserve(poses);
    for (std::uint32_t i = 0; i < poses && in.ok(); ++i) {
        // Formats below 2 store just position and rotation, 7 floats. The other five stay zero, so
        // steer and spin become 0 and pass the range checks.
        float v[12] = {};
        const std::size_t n = wheels ? 12 : 7;
        for (std::size_t k = 0; k < n; ++k) {
            v[k] = in.f32();
        }
        ReplayPose p{{v[0], v[1], v[2]}, {v[3], v[4], v[5], v[6]}, v[7], {v[8], v[9], v[10], v[11]}};
        if (!in.ok()) {
            break;
        }
        for (float f : v) {
            if (!inRange(f, -1e6f, 1e6f)) {
                why = "a car pose is out of range";
                return false;
            }
        }
        if (!inRange(p.steer, -90, 90)) {
            why = "a wheel's steering angle is out of range";
            return false;
        }
        r.poses.push_back(p);
    }
    if (!in.text(r.outcome, kMaxOutcome)) {
        return truncated();
    }
    // Formats below 2 have no stars byte. Reading one there would shift the time and the final
    // hash by a byte.
    if (wheels) {
        r.stars = in.u8();
        if (in.ok() && r.stars > 3) {
            why = "it claims " + std::to_string(r.stars) + " stars";
            return false;
        }
    }
    r.seconds = in.f64();
    r.finalHash = in.u64();
    if (!in.ok()) {
        return truncated();
    }
    if (!std::isfinite(r.seconds) || r.seconds < 0) {
        why = "its time is out of range";
        return false;
    }
    // The checksum can match even when extra bytes were summed with the rest, so leftovers need a
    // test of their own.
    if (in.left() != 0) {
        why = "it has bytes after its end";
        return false;
    }
    out = std::move(r);
    return true;
}

} // namespace platform
