// soundgen: synthesises the game's sound clips as 16-bit mono WAV files.
//   soundgen OUTPUT_DIR
// The output is committed under content/sounds/; run this again after changing a sound.
// Every clip is computed from fixed formulas and a fixed noise seed, so runs are identical.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

/// A repeatable white-noise source (xorshift).
struct Noise {
    std::uint32_t state = 0x9E3779B9u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

Samples render(double seconds, const std::function<double(double t, int i)>& f) {
    Samples s(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = f(static_cast<double>(i) / kRate, static_cast<int>(i));
    }
    return s;
}

double envelope(double t, double attack, double length) {
    if (t < attack) {
        return t / attack;
    }
    return std::max(0.0, 1.0 - (t - attack) / (length - attack));
}

/// A bell-like note: a sine with a quieter octave, decaying exponentially.
double bell(double t, double freq, double decay) {
    if (t < 0) {
        return 0;
    }
    double a = std::exp(-t * decay) * std::min(1.0, t * 400);
    return a * (std::sin(2 * kPi * freq * t) + 0.3 * std::sin(4 * kPi * freq * t));
}

/// Notes (frequency, start time) played as bells one after another.
Samples melody(const std::vector<std::pair<double, double>>& notes, double seconds, double decay) {
    return render(seconds, [&](double t, int) {
        double v = 0;
        for (auto [freq, start] : notes) {
            v += bell(t - start, freq, decay);
        }
        return v * 0.35;
    });
}

Samples engine() {
    // One second holding whole cycles of every partial, so the clip loops without a click.
    // 40 Hz firing with odd and even harmonics and a slight 4 Hz throb.
    Noise n;
    std::vector<double> periodicNoise(441);
    for (double& v : periodicNoise) {
        v = n.next();
    }
    return render(1.0, [&](double t, int i) {
        double f = 40;
        double v = 0.5 * std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * 2 * f * t + 0.5) +
                   0.2 * std::sin(2 * kPi * 3 * f * t + 1.1) +
                   0.12 * std::sin(2 * kPi * 5 * f * t + 0.3);
        double throb = 0.85 + 0.15 * std::sin(2 * kPi * 4 * t);
        double grit = 0.05 * periodicNoise[static_cast<std::size_t>(i) % periodicNoise.size()];
        return (v * throb + grit) * 0.6;
    });
}

Samples coin() {
    return melody({{988, 0}, {1319, 0.07}}, 0.45, 9);
}

Samples checkpoint() {
    return melody({{659, 0}, {831, 0.08}, {988, 0.16}}, 0.6, 7);
}

Samples park() {
    return melody({{784, 0}, {1175, 0.12}}, 0.8, 5);
}

Samples success() {
    return melody({{523, 0}, {659, 0.15}, {784, 0.3}, {1047, 0.45}, {784, 0.62}, {1047, 0.75}}, 1.6,
                  3.5);
}

Samples fail() {
    return render(1.2, [](double t, int) {
        double v = 0;
        const double notes[] = {440, 415, 392, 311};
        for (int k = 0; k < 4; ++k) {
            double s = t - k * 0.22;
            if (s >= 0) {
                // Soft square-ish tone: a few odd harmonics.
                double f = notes[k];
                double tone = std::sin(2 * kPi * f * s) + std::sin(6 * kPi * f * s) / 3 +
                              std::sin(10 * kPi * f * s) / 5;
                v += tone * std::exp(-s * (k == 3 ? 2.5 : 7)) * std::min(1.0, s * 300);
            }
        }
        return v * 0.25;
    });
}

Samples crash() {
    Noise n;
    double lp = 0;
    return render(0.9, [&](double t, int) {
        // Low-passed noise for the crunch, a falling sine for the thump.
        lp += (n.next() - lp) * 0.25;
        double crunch = lp * std::exp(-t * 6) * 1.6;
        double thump = std::sin(2 * kPi * (90 - 50 * t) * t) * std::exp(-t * 9);
        double rattle = n.next() * std::exp(-t * 25) * 0.5;
        // Peaks about 2 dB under full scale, level with the other clips, instead of clipping.
        return (crunch + thump + rattle) * 0.48;
    });
}

Samples click() {
    Noise n;
    return render(0.04, [&](double t, int) {
        return (std::sin(2 * kPi * 2200 * t) * 0.6 + n.next() * 0.2) * std::exp(-t * 180);
    });
}

Samples horn() {
    return render(0.6, [](double t, int) {
        double e = envelope(t, 0.02, 0.6);
        e = std::min(1.0, e * 4);
        double v = 0;
        for (double f : {370.0, 466.0}) {
            v += std::sin(2 * kPi * f * t) + 0.5 * std::sin(4 * kPi * f * t) +
                 0.25 * std::sin(6 * kPi * f * t);
        }
        return std::tanh(v * 0.8) * e * 0.45;
    });
}

// The parking sensors' beep and the steady tone it becomes at the closest share one pitch.
constexpr double kSensorPitch = 2000;

Samples sensorBeep() {
    // 80 ms with soft 5 ms edges: short enough that beeps 0.12 s apart stay apart.
    return render(0.08, [](double t, int) {
        double e = std::min({1.0, t / 0.005, (0.08 - t) / 0.005});
        return std::sin(2 * kPi * kSensorPitch * t) * e * 0.3;
    });
}

Samples sensorTone() {
    // Half a second of whole cycles, so the clip loops without a click.
    return render(0.5, [](double t, int) { return std::sin(2 * kPi * kSensorPitch * t) * 0.3; });
}

Samples music() {
    // Eight seconds of soft pads for the menus, C, A minor, F and G, each chord's window
    // overlapping the next so they sum to a steady level, and wrapping round the loop's end so
    // it repeats without a seam. A bell picks out the chord every half second.
    constexpr double kLength = 8;
    const double chords[4][3] = {{261.63, 329.63, 392.0},
                                 {220.0, 261.63, 329.63},
                                 {174.61, 220.0, 261.63},
                                 {196.0, 246.94, 293.66}};
    return render(kLength, [&](double t, int) {
        double v = 0;
        for (int k = 0; k < 4; ++k) {
            double centre = 2.0 * k + 1.0;
            double d = std::fmod(t - centre + 1.5 * kLength, kLength) - kLength / 2;
            if (std::fabs(d) >= 2) {
                continue;
            }
            double w = std::cos(kPi * d / 4);
            w *= w;
            for (double f : chords[k]) {
                v += w * (std::sin(2 * kPi * f * t) + 0.2 * std::sin(4 * kPi * f * t)) / 3;
            }
            v += w * 0.5 * std::sin(2 * kPi * chords[k][0] / 2 * t);
        }
        double bellPart = 0;
        for (int n = 0; n < 16; ++n) {
            const double* chord = chords[n / 4];
            bellPart += bell(t - 0.5 * n, chord[n % 3] * 2, 8);
        }
        return v * 0.14 + bellPart * 0.06;
    });
}

bool writeWav(const std::filesystem::path& file, const Samples& samples) {
    std::ofstream out(file, std::ios::binary);
    if (!out) {
        return false;
    }
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (double s : samples) {
        auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
        u16(static_cast<std::uint16_t>(v));
    }
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen OUTPUT_DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::vector<std::pair<const char*, Samples (*)()>> clips{
        {"engine", engine}, {"coin", coin},       {"checkpoint", checkpoint},
        {"crash", crash},   {"park", park},       {"click", click},
        {"horn", horn},     {"success", success}, {"fail", fail},
        {"sensor_beep", sensorBeep}, {"sensor_tone", sensorTone}, {"music", music}};
    for (auto [name, make] : clips) {
        auto file = dir / (std::string(name) + ".wav");
        if (!writeWav(file, make())) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("%s\n", file.c_str());
    }
    return 0;
}
