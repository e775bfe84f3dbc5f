/*
 * Computes pixel images from formulas instead of loading them. Each generator hands paint a
 * function from UV position to colour, and paint samples it at every pixel and packs the result
 * into bytes. Ground textures mix per-pixel hash noise with tiling value noise, while sprites are
 * signed distance functions whose edges cover softens into alpha. builtinTexture and builtinSprite
 * pick a generator by name and leave the output untouched when the name is unknown. The name lists
 * are kept apart from those comparisons, so a new entry has to be added in both places.
 */
#include "app/desktop/textures.h"

#include "app/desktop/font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace carpark::desktop {

namespace {

constexpr float kPi = 3.14159265358979f;

// Adding 0.5 before the truncating cast rounds to nearest, so 0.5 becomes 128. The clamp is needed
// because grass can ask for 1.05 green, more than a byte holds.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

struct Rgba {
    float r, g, b, a = 1;
};

ImageRgba paint(int size, const std::function<Rgba(float u, float v, int x, int y)>& f) {
    ImageRgba img;
    img.width = img.height = size;
    img.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Sampling at pixel centres keeps u and v strictly between 0 and 1: at size 128 they
            // run from about 0.004 to 0.996. checker relies on this to keep its cell index below
            // 8.
            float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            Rgba c = f(u, v, x, y);
            std::uint8_t* p = img.pixel(x, y);
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            p[3] = toByte(c.a);
        }
    }
    return img;
}

/// Repeatable hash noise in 0..1 (the same picture on every run).
float hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps on overflow by definition; the same products in signed int would
    // be undefined.
    auto h = static_cast<std::uint32_t>(x) * 374761393u +
             static_cast<std::uint32_t>(y) * 668265263u +
             static_cast<std::uint32_t>(seed) * 2246822519u;
    // The shifts fold high bits down into the low ones, since only the lowest 16 bits reach the
    // result.
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

/// Value noise that tiles with the given period.
float smoothNoise(float u, float v, int period, int seed) {
    float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int ix, int iy) {
        // The double modulo maps any index, negative ones too, into 0..period-1. With period 4,
        // column 4 reads column 0, which is what makes the right edge meet the left.
        return hash((ix % period + period) % period, (iy % period + period) % period, seed);
    };
    // Eased weights have zero slope at the lattice points, which hides creases along the grid;
    // 0.25 becomes about 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

// Needs e0 and e1 to differ, because their difference is the divisor.
float smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

/// Coverage of a shape given its signed distance in pixels of a size-pixel image.
float cover(float d, int size) {
    // d comes in UV units and the multiplication turns it into pixels, so the soft edge is 1.5
    // pixels wide at any image size. On the outline itself d is 0 and coverage is 0.5.
    return 1 - smoothstep(-0.75f, 0.75f, d * static_cast<float>(size));
}

// Measures to a box shrunk by r, then takes r off again, which rounds the corners; inside is
// negative. For half size 0.48 and r 0.15, the point (0.48, 0) gives 0.15 - 0.15 = 0, right on the
// edge.
float roundedBoxDistance(float px, float py, float hx, float hy, float r) {
    float qx = std::fabs(px) - hx + r, qy = std::fabs(py) - hy + r;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

TextureImage asphalt() {
    TextureImage t;
    t.worldTile = 4;
    t.image = paint(256, [](float u, float v, int x, int y) {
        // Mostly fine grit with only faint patches: strong patches at this tile size read as
        // clouds or fog on the ground from the chase camera.
        float patches = smoothNoise(u, v, 4, 1);
        // Period 64 over 256 pixels makes 4-pixel blobs, and the hash adds noise that differs from
        // pixel to pixel.
        float grit = 0.5f * smoothNoise(u, v, 64, 2) + 0.5f * hash(x, y, 3);
        // Both noises are centred on zero, so the grey stays around 0.8, within 0.65 to 0.95.
        float g = 0.8f + 0.08f * (patches - 0.5f) + 0.22f * (grit - 0.5f);
        return Rgba{g, g, g * 1.02f};
    });
    return t;
}

TextureImage grass() {
    TextureImage t;
    t.worldTile = 3;
    t.image = paint(256, [](float u, float v, int x, int y) {
        float n = 0.6f * smoothNoise(u, v, 6, 4) + 0.4f * hash(x, y, 5);
        // One noise value drives all three channels, so the hue holds roughly steady. Green passes
        // 1 once n exceeds about 0.67 and is clamped by toByte.
        return Rgba{0.75f + 0.2f * n, 0.9f + 0.15f * n, 0.7f + 0.15f * n};
    });
    return t;
}

TextureImage concrete() {
    TextureImage t;
    t.worldTile = 3;
    t.image = paint(256, [](float u, float v, int x, int y) {
        float n = 0.5f * smoothNoise(u, v, 16, 6) + 0.5f * hash(x, y, 7);
        float g = 0.86f + 0.12f * n;
        // Slab joints.
        if (x % 128 < 2 || y % 128 < 2) {
            // The test hits columns and rows 0, 1, 128 and 129, so each 3 metre tile holds two 1.5
            // metre slabs a side and the joints carry on across repeats.
            g *= 0.7f;
        }
        return Rgba{g, g, g};
    });
    return t;
}

TextureImage stripes() {
    TextureImage t;
    t.image = paint(128, [](float u, float v, int, int) {
        // u + v is constant along a diagonal. The whole factor 4 makes the bands line up where the
        // texture repeats.
        float s = std::fmod((u + v) * 4, 1.0f);
        return s < 0.5f ? Rgba{1, 0.82f, 0.1f} : Rgba{0.1f, 0.1f, 0.1f};
    });
    return t;
}

TextureImage kerb() {
    TextureImage t;
    t.image = paint(128, [](float u, float, int, int) {
        return std::fmod(u * 4, 1.0f) < 0.5f ? Rgba{0.85f, 0.1f, 0.1f} : Rgba{0.95f, 0.95f, 0.95f};
    });
    return t;
}

TextureImage checker() {
    TextureImage t;
    t.image = paint(128, [](float u, float v, int, int) {
        // Eight cells a side is an even count, so the colours still alternate across a repeat.
        bool odd = (static_cast<int>(u * 8) + static_cast<int>(v * 8)) % 2 != 0;
        return odd ? Rgba{0.1f, 0.1f, 0.1f} : Rgba{0.95f, 0.95f, 0.95f};
    });
    return t;
}

TextureImage lines() {
    // A dashed centre line on a transparent ground: decals are alpha-tested.
    TextureImage t;
    t.image = paint(128, [](float u, float v, int, int) {
        // Two dashes per repeat, each 0.3 of the tile long with a gap of 0.2.
        bool dash = std::fabs(u - 0.5f) < 0.06f && std::fmod(v * 2, 1.0f) < 0.6f;
        // The gaps keep white RGB under zero alpha, so filtering across a dash's edge mixes in no
        // dark colour.
        return dash ? Rgba{1, 1, 1, 1} : Rgba{1, 1, 1, 0};
    });
    return t;
}

TextureImage arrowDecal() {
    TextureImage t;
    t.image = paint(128, [](float u, float v, int, int) {
        float x = u - 0.5f, y = v - 0.5f;
        bool shaft = std::fabs(x) < 0.1f && y > -0.4f && y < 0.05f;
        // The head narrows from a half width of about 0.3 at y = 0.05 to a point at y = 0.4, so
        // the arrow points towards +v.
        bool head = y >= 0.05f && y < 0.4f && std::fabs(x) < (0.4f - y) * 0.85f;
        return (shaft || head) ? Rgba{1, 1, 1, 1} : Rgba{1, 1, 1, 0};
    });
    return t;
}

TextureImage bay(const Font* bold) {
    // A painted bay: white outline and a large P on a blue ground, drawn upright in UV space.
    const int size = 256;
    TextureImage t;
    t.image = paint(size, [](float u, float v, int, int) {
        float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        if (edge < 0.05f) {
            return Rgba{1, 1, 1};
        }
        return Rgba{0.16f, 0.38f, 0.8f};
    });
    if (bold) {
        int w = 0, h = 0;
        // The glyph has to fit within the 256-pixel image, as the loops below do no clipping.
        std::vector<std::uint8_t> glyph = bold->rasterize(U'P', 170, w, h);
        int ox = (size - w) / 2, oy = (size - h) / 2;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float a = static_cast<float>(glyph[static_cast<std::size_t>(y * w + x)]) / 255.0f;
                // Texture rows run with v; flip so the P reads upright from above.
                std::uint8_t* p = t.image.pixel(ox + x, size - 1 - (oy + y));
                for (int k = 0; k < 3; ++k) {
                    // Blends towards white by coverage: 0.16 red at half coverage becomes 0.58.
                    // The alpha byte is left alone.
                    p[k] = toByte((static_cast<float>(p[k]) / 255.0f) * (1 - a) + a);
                }
            }
        }
    }
    return t;
}

} // namespace

const std::vector<std::string>& builtinTextureNames() {
    static const std::vector<std::string> names{"asphalt", "grass", "concrete", "stripes", "kerb",
                                                "checker", "bay",   "lines",    "arrow"};
    return names;
}

bool builtinTexture(std::string_view name, const Font* boldFont, TextureImage& out) {
    if (name == "asphalt") {
        out = asphalt();
    } else if (name == "grass") {
        out = grass();
    } else if (name == "concrete") {
        out = concrete();
    } else if (name == "stripes") {
        out = stripes();
    } else if (name == "kerb") {
        out = kerb();
    } else if (name == "checker") {
        out = checker();
    } else if (name == "bay") {
        // The only generator that takes the font; with a null one the bay is painted without its
        // letter.
        out = bay(boldFont);
    } else if (name == "lines") {
        out = lines();
    } else if (name == "arrow") {
        out = arrowDecal();
    } else {
        return false;
    }
    return true;
}

// ---- sprites ------------------------------------------------------------------------------

const std::vector<std::string>& builtinSpriteNames() {
    static const std::vector<std::string> names{"circle", "ring", "rounded", "arrow", "coin",
                                                "star",   "lock", "wheel",   "check"};
    return names;
}

bool builtinSprite(std::string_view name, ImageRgba& out) {
    const int size = 128;
    // Each sprite is a white shape (tinted by the image colour) given by a signed distance in
    // UV units, x and y in -0.5..0.5 with y up.
    std::function<float(float, float)> shape;
    std::function<Rgba(float, float)> shade; // optional colouring inside the shape
    if (name == "circle") {
        // Radius 0.48 leaves about 2.5 pixels of margin at size 128 for the soft edge.
        shape = [](float x, float y) { return std::sqrt(x * x + y * y) - 0.48f; };
    } else if (name == "ring") {
        shape = [](float x, float y) { return std::fabs(std::sqrt(x * x + y * y) - 0.4f) - 0.07f; };
    } else if (name == "rounded") {
        shape = [](float x, float y) { return roundedBoxDistance(x, y, 0.48f, 0.48f, 0.15f); };
    } else if (name == "arrow") {
        // Points right.
        shape = [](float x, float y) {
            // max intersects half-planes and min joins shapes. The shaft ends at x = 0.05 and the
            // head starts at -0.05, so their overlap leaves no seam.
            float shaft = std::max(std::fabs(y) - 0.1f, std::max(-0.42f - x, x - 0.05f));
            float head =
                std::max(x - 0.42f, std::max(-0.05f - x, std::fabs(y) - (0.42f - x) * 0.9f));
            return std::min(shaft, head);
        };
    } else if (name == "coin") {
        shape = [](float x, float y) { return std::sqrt(x * x + y * y) - 0.48f; };
        shade = [](float x, float y) {
            float r = std::sqrt(x * x + y * y);
            float rim = r > 0.38f ? 0.8f : 1.0f;
            return Rgba{1.0f * rim, 0.8f * rim, 0.15f * rim};
        };
    } else if (name == "star") {
        // A five-pointed star: fold the plane into one point's wedge, then measure to its edge.
        shape = [](float x, float y) {
            // Unit normals of the fold lines, built from the cosine and sine of 36 degrees.
            const float k1x = 0.809017f, k1y = -0.587785f;
            const float k2x = -k1x, k2y = k1y;
            const float r = 0.47f, rf = 0.45f;
            float px = std::fabs(x), py = y;
            // Reflects only points on the positive side of the fold line; for the others the
            // distance is 0 and nothing moves.
            float d1 = std::max(k1x * px + k1y * py, 0.0f);
            px -= 2 * d1 * k1x;
            py -= 2 * d1 * k1y;
            float d2 = std::max(k2x * px + k2y * py, 0.0f);
            px -= 2 * d2 * k2x;
            py -= 2 * d2 * k2y;
            px = std::fabs(px);
            py -= r;
            // Direction of the edge from the tip, now the origin, to the inner corner, which lies
            // at 0.47 * 0.45, or about 0.21, from the centre.
            float bax = rf * -k1y, bay = rf * k1x - 1;
            float h = std::clamp((px * bax + py * bay) / (bax * bax + bay * bay), 0.0f, r);
            float ex = px - bax * h, ey = py - bay * h;
            // The sign tells which side of the edge the point is on; the star's centre gives a
            // negative value, meaning inside.
            float side = py * bax - px * bay;
            return std::sqrt(ex * ex + ey * ey) * (side < 0 ? -1.0f : 1.0f);
        };
    } else if (name == "lock") {
        shape = [](float x, float y) {
            float body = roundedBoxDistance(x, y + 0.12f, 0.3f, 0.24f, 0.05f);
            float cx = x, cy = y - 0.12f;
            float shackle =
                std::max(std::fabs(std::sqrt(cx * cx + cy * cy) - 0.19f) - 0.06f, -cy - 0.0f);
            // The legs span y from -0.02 to 0.14, overlapping both the body, whose top is at 0.12,
            // and the half ring that starts there.
            float legs =
                std::max(std::fabs(std::fabs(x) - 0.19f) - 0.06f, std::fabs(y - 0.06f) - 0.08f);
            return std::min(body, std::min(shackle, legs));
        };
    } else if (name == "wheel") {
        // A steering wheel: rim, hub and three spokes.
        shape = [](float x, float y) {
            float r = std::sqrt(x * x + y * y);
            float rim = std::fabs(r - 0.4f) - 0.06f;
            float hub = r - 0.1f;
            float spokeH = std::max(std::fabs(y) - 0.04f, r - 0.4f);
            // Including y in the max cuts away the upper half, leaving a single spoke down beside
            // the two horizontal ones.
            float spokeV = std::max(std::fabs(x) - 0.04f, std::max(y, r - 0.4f));
            return std::min(std::min(rim, hub), std::min(spokeH, std::max(spokeV, y)));
        };
    } else if (name == "check") {
        shape = [](float x, float y) {
            // Distance to a segment, less 0.07 for a stroke with round ends. The two ends must
            // differ, or the projection divides by zero. Both strokes share (-0.08, -0.25), so the
            // elbow is round too.
            auto seg = [](float px, float py, float ax, float ay, float bx, float by) {
                float dx = bx - ax, dy = by - ay;
                float t =
                    std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                float ex = px - ax - dx * t, ey = py - ay - dy * t;
                return std::sqrt(ex * ex + ey * ey) - 0.07f;
            };
            return std::min(seg(x, y, -0.3f, 0.0f, -0.08f, -0.25f),
                            seg(x, y, -0.08f, -0.25f, 0.32f, 0.28f));
        };
    } else {
        return false;
    }
    out = paint(size, [&](float u, float v, int, int) {
        // Image rows run top to bottom; shapes are defined with y up.
        float x = u - 0.5f, y = 0.5f - v;
        float a = cover(shape(x, y), size);
        Rgba c = shade ? shade(x, y) : Rgba{1, 1, 1};
        // Coverage replaces whatever alpha shade gave, while the colour runs on past the outline
        // so soft edges do not darken.
        c.a = a;
        return c;
    });
    return true;
}

} // namespace carpark::desktop
