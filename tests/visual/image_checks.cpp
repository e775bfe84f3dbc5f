/*
 * Measures screenshots: mean colours, shares of matching pixels, colour counts and the extent of
 * what is drawn. The measures over an area share one walker, which clips the box to the image and
 * hands each pixel to a lambda that gathers the result. Closeness of colours is judged by the
 * largest channel difference throughout.
 */
#include "image_checks.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace visual {

// Four bytes a pixel, row after row: in a 640-wide image, (3, 2) starts at byte (2 * 640 + 3) * 4
// = 5132. The fourth byte is ignored. Nothing is clipped here, so x and y must lie inside the
// image.
Rgb pixelAt(const Image& img, int x, int y) {
    const std::uint8_t* p =
        &img.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                     static_cast<std::size_t>(x)) *
                    4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

namespace {
// The right and bottom ends are exclusive. A box at x -5 of width 20 visits columns 0 to 14; one
// wholly outside never calls f.
template <class F> void forEach(const Image& img, Box b, F&& f) {
    int x0 = std::max(0, b.x), y0 = std::max(0, b.y);
    int x1 = std::min(img.width, b.x + b.width), y1 = std::min(img.height, b.y + b.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            f(x, y, pixelAt(img, x, y));
        }
    }
}
} // namespace

Rgb average(const Image& img, Box box) {
    double r = 0, g = 0, b = 0;
    long n = 0;
    forEach(img, box, [&](int, int, Rgb c) {
        r += c.r;
        g += c.g;
        b += c.b;
        ++n;
    });
    // No pixel was visited: give black instead of dividing by zero.
    if (n == 0) {
        return {};
    }
    const auto count = static_cast<double>(n);
    return {static_cast<float>(r / count), static_cast<float>(g / count),
            static_cast<float>(b / count)};
}

float difference(Rgb a, Rgb b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

float shareNear(const Image& img, Box box, Rgb colour, float tolerance) {
    long hit = 0, n = 0;
    forEach(img, box, [&](int, int, Rgb c) {
        hit += difference(c, colour) <= tolerance ? 1 : 0;
        ++n;
    });
    return n ? static_cast<float>(hit) / static_cast<float>(n) : 0.0f;
}

// Strictly greater, where shareNear takes equality, so a pixel counts in exactly one of the two.
float shareAway(const Image& img, Box box, Rgb colour, float tolerance) {
    long hit = 0, n = 0;
    forEach(img, box, [&](int, int, Rgb c) {
        hit += difference(c, colour) > tolerance ? 1 : 0;
        ++n;
    });
    return n ? static_cast<float>(hit) / static_cast<float>(n) : 0.0f;
}

int distinctColours(const Image& img) {
    std::set<int> seen;
    forEach(img, {0, 0, img.width, img.height}, [&](int, int, Rgb c) {
        // Rounds a channel to 0..31 (0.5 gives 16), so three of them pack into 15 bits without
        // overlap.
        auto q = [](float v) { return static_cast<int>(v * 31.0f + 0.5f); };
        seen.insert(q(c.r) << 10 | q(c.g) << 5 | q(c.b));
    });
    return static_cast<int>(seen.size());
}

Box inkBounds(const Image& img, Box search, Rgb background, float tolerance) {
    // Starts inside out, so the first hit sets all four edges; x1 still at -1 means there was
    // none.
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    forEach(img, search, [&](int x, int y, Rgb c) {
        if (difference(c, background) > tolerance) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    });
    if (x1 < 0) {
        return {};
    }
    // Both edges are inclusive, hence the + 1: columns 10 to 14 are 5 wide.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace visual
