// Checks a screenshot for what must be on it; prints each failed check and exits 1.
//   visual_check IMAGE [--size=W,H] [--colours=N] [--ink=X,Y,W,H]
//                      [--colour=X,Y,W,H,R,G,B,TOLERANCE,SHARE]
//                      [--no-colour=X,Y,W,H,R,G,B,TOLERANCE,SHARE]
// --colour wants at least SHARE of the box near the colour, --no-colour at most SHARE.
// Boxes are pixels from the top-left; colours 0..1.
#include "image_checks.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at commas and converts each piece with std::stof, which throws on a piece that doesn't
// start with a number, such as the gap in "1,,2"; main catches that. An empty string gives an
// empty list.
std::vector<float> numbers(const std::string& s) {
    std::vector<float> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) {
        out.push_back(std::stof(item));
    }
    return out;
}

// Reads only the first four values, so a nine-value colour check can pass its whole list. The
// caller must have checked the count first, as nothing here does. Fractions are cut towards zero:
// 10.9 becomes 10.
visual::Box boxOf(const std::vector<float>& v) {
    return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3])};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: visual_check IMAGE [checks]\n");
        return 2;
    }
    visual::Image img;
    std::string error;
    if (!carpark::desktop::loadImage(argv[1], img, error)) {
        std::fprintf(stderr, "visual_check: %s\n", error.c_str());
        return 1;
    }
    int failures = 0;
    // Counts the failure and lets the loop go on, so one run can report several failed checks.
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "visual_check: %s: %s\n", argv[1], what.c_str());
        ++failures;
    };
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto eq = arg.find('=');
        // With no '=', eq is npos and substr returns the whole argument as the name. The value
        // list then stays empty, matches none of the sizes below and ends as an unknown check.
        std::string name = arg.substr(0, eq);
        std::vector<float> v;
        try {
            v = eq == std::string::npos ? std::vector<float>{} : numbers(arg.substr(eq + 1));
        } catch (const std::exception&) {
            // A bad argument stops the run at once with 2, even if earlier checks have already
            // failed.
            std::fprintf(stderr, "visual_check: malformed check %s\n", arg.c_str());
            return 2;
        }
        if (name == "--size" && v.size() == 2) {
            if (img.width != static_cast<int>(v[0]) || img.height != static_cast<int>(v[1])) {
                fail("size " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                     ", expected " + arg.substr(eq + 1));
            }
        } else if (name == "--colours" && v.size() == 1) {
            int n = visual::distinctColours(img);
            if (n < static_cast<int>(v[0])) {
                fail(std::to_string(n) + " distinct colours, expected at least " +
                     arg.substr(eq + 1));
            }
        } else if (name == "--ink" && v.size() == 4) {
            // Something is drawn in the box: a fair share of it differs from its mean colour.
            visual::Box b = boxOf(v);
            // Measuring against the box's own mean means the caller needn't name a background
            // colour; a box of one flat colour counts as empty.
            visual::Rgb mean = visual::average(img, b);
            if (visual::shareAway(img, b, mean, 0.15f) < 0.01f) {
                fail("nothing drawn in " + arg.substr(eq + 1));
            }
        } else if (name == "--colour" && v.size() == 9) {
            // In --colour=0,0,100,50,1,0,0,0.1,0.25 the box is 0,0,100,50, the colour 1,0,0, the
            // tolerance 0.1 and the wanted share 0.25. A share of exactly 0.25 passes.
            float share = visual::shareNear(img, boxOf(v), {v[4], v[5], v[6]}, v[7]);
            if (share < v[8]) {
                fail("colour share " + std::to_string(share) + " in " + arg.substr(eq + 1));
            }
        } else if (name == "--no-colour" && v.size() == 9) {
            float share = visual::shareNear(img, boxOf(v), {v[4], v[5], v[6]}, v[7]);
            if (share > v[8]) {
                fail("colour share " + std::to_string(share) + " in " + arg.substr(eq + 1) +
                     ", expected at most " + std::to_string(v[8]));
            }
        } else {
            // A known name with the wrong number of values also lands here.
            std::fprintf(stderr, "visual_check: unknown check %s\n", arg.c_str());
            return 2;
        }
    }
    // The count is reduced to 0 or 1 because an exit status may keep only its low eight bits,
    // where 256 failures would read as success.
    return failures == 0 ? 0 : 1;
}
