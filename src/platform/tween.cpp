#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace platform {
namespace {

// One unit of the target: a visible character (a whole UTF-8 sequence) or a markup tag.
struct Piece {
    std::string text;
    bool visible;
};

std::vector<Piece> splitTarget(const std::string& target) {
    std::vector<Piece> out;
    std::size_t i = 0;
    while (i < target.size()) {
        if (target[i] == '<') {
            std::size_t close = target.find('>', i);
            if (close != std::string::npos) {
                out.push_back({target.substr(i, close - i + 1), false});
                i = close + 1;
                continue;
            }
        }
        std::size_t len = 1;
        auto lead = static_cast<unsigned char>(target[i]);
        if (lead >= 0xF0) {
            len = 4;
        } else if (lead >= 0xE0) {
            len = 3;
        } else if (lead >= 0xC0) {
            len = 2;
        }
        len = std::min(len, target.size() - i);
        out.push_back({target.substr(i, len), true});
        i += len;
    }
    return out;
}

struct Running {
    Ref<Text> text;
    std::string target;
    std::vector<Piece> pieces;
    std::size_t visibleCount = 0;
    float duration = 0;
    double elapsed = 0;
    bool loop = false;
    bool finishedPass = false; // the last frame showed the whole target
    std::string chars;
};

struct Tweens {
    std::vector<Running> running;
    // Its own generator: the scramble is cosmetic and must not shift the game's random numbers.
    std::minstd_rand rng{20240611u};
};

Tweens& tweens() {
    static Tweens t;
    return t;
}

Running* find(const Text& text) {
    for (Running& r : tweens().running) {
        if (r.text.get() == &text) {
            return &r;
        }
    }
    return nullptr;
}

std::string render(Running& r, std::size_t revealed) {
    std::string out;
    std::size_t visible = 0;
    for (const Piece& p : r.pieces) {
        if (!p.visible) {
            out += p.text;
            continue;
        }
        if (visible < revealed || p.text == "\n" || p.text == "\r" || r.chars.empty()) {
            out += p.text;
        } else {
            out += r.chars[tweens().rng() % r.chars.size()];
        }
        ++visible;
    }
    return out;
}

} // namespace

void TextTween::scrambleReveal(Text& text, std::string target, float duration, bool loop,
                               std::string scrambleChars) {
    kill(text);
    Running r;
    r.text = &text;
    r.pieces = splitTarget(target);
    r.visibleCount = static_cast<std::size_t>(
        std::count_if(r.pieces.begin(), r.pieces.end(), [](const Piece& p) { return p.visible; }));
    r.target = std::move(target);
    r.duration = std::max(duration, 0.0f);
    r.loop = loop;
    r.chars = std::move(scrambleChars);
    tweens().running.push_back(std::move(r));
}

void TextTween::kill(Text& text) {
    std::erase_if(tweens().running, [&](const Running& r) { return r.text.get() == &text; });
}

void TextTween::killAll() {
    tweens().running.clear();
}

bool TextTween::isRunning(const Text& text) {
    return find(text) != nullptr;
}

std::string TextTween::target(const Text& text) {
    const Running* r = find(text);
    return r ? r->target : std::string();
}

void TextTween::advance(float dt) {
    auto& list = tweens().running;
    std::erase_if(list, [](const Running& r) { return !r.text; });
    if (dt <= 0) {
        return;
    }
    for (Running& r : list) {
        Text& text = *r.text;
        if (r.finishedPass) {
            // The pass completed last frame with the whole target showing; begin the next.
            // Carry the overshoot so the period stays duration seconds.
            r.finishedPass = false;
            r.elapsed =
                r.duration > 0 ? std::max(0.0, std::fmod(r.elapsed - r.duration, r.duration)) : 0.0;
        }
        r.elapsed += dt;
        // Frame durations summed in floats fall a hair short of round numbers; a pass of 3 s
        // at 60 frames a second must still end on its 180th frame.
        constexpr double kSlack = 1e-5;
        if (r.duration <= 0 || r.elapsed + kSlack >= r.duration) {
            text.text = r.target;
            r.finishedPass = true;
            continue;
        }
        auto revealed = static_cast<std::size_t>(
            std::floor(static_cast<double>(r.visibleCount) * (r.elapsed + kSlack) / r.duration));
        text.text = render(r, revealed);
    }
    std::erase_if(list, [](const Running& r) { return r.finishedPass && !r.loop; });
}

} // namespace platform
