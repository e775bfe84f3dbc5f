/*
 * Turns the command line into an Options value and holds the help text. parseOptions takes an
 * optional command word from the front, then walks the flags from left to right, fetching values
 * through a local helper. It writes just the fields whose flags are given, so the defaults are
 * what the caller's Options holds on entry, and a repeated flag keeps its last value. The first
 * problem ends the parse with its text in error and out possibly half filled, so a caller must not
 * use out after a false return.
 */
#include "app/options.h"

#include "garage/store.h"
#include "platform/render_quality.h"

#include <charconv>

namespace carpark::app {
namespace {
// The whole text has to be the number: "12" gives 12, while "12x" stops at the x, short of the
// end, and fails. Empty text, a leading space or plus sign, and a value too large for an int fail
// as well. A minus sign is accepted, so callers check the range themselves. After a failure out
// may already have changed, as "12x" leaves 12 in it.
bool toInt(const std::string& s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
} // namespace

const char* helpText() {
    // A raw string, printed exactly as it stands, line breaks and indents included. A new option
    // needs a line here as well as a branch in parseOptions.
    return R"(carpark - a 3D car-parking game

Usage:
  carpark [options]                 play (opens the game window)
  carpark check [--flow F]          load every scene of the build list and report content problems
  carpark playtest [--flow F] [--level N|all] [--difficulty easy|hard] [--car N|all]
                                    let the autopilot drive each level headless and print a table
  carpark replay FILE               play a saved replay headless and print how it ended (exit 0:
                                    as recorded, 1: it ended otherwise, 2: the file is refused)

Options:
  --flow difficulty|career   which front end runs (default: difficulty)
  --data-dir DIR             where progress is stored (default: $XDG_DATA_HOME/carpark or
                             ~/.local/share/carpark)
  --content DIR              the content folder (default: $CARPARK_CONTENT, else the one next
                             to the program or in ../share/carpark, else ./content)
  --window WxH               window size (default 1280x720)
  --fullscreen               fullscreen window
  --headless                 no window; runs --frames N frames and/or --script FILE
  --frames N                 number of frames to run (headless, with --screenshot, or in
                             the window, which then closes)
  --script FILE              scripted input for headless runs (see docs/scripts.md)
  --screenshot FILE          render --frames N frames, save a PNG and exit
  --seed N                   seed of the random source (default 12345)
  --quality K=V,...          how the world is drawn, over the defaults for the renderer found:
                             aa=off|fxaa|msaa, shadows=off|SIZE, shadow-taps=1|4,
                             scale=0.25-1 (for example aa=msaa,scale=0.75)
  --stats                    print frame-time statistics (median, p99, worst) when the window
                             closes; F3 in the window shows them on screen
  --help, --version
)";
}

bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
    std::size_t i = 0;
    // A command counts only as the first argument. Further along, the same word reaches the final
    // branch and is refused as an unknown option.
    if (!args.empty() && (args[0] == "check" || args[0] == "playtest")) {
        out.command = args[0];
        i = 1;
    } else if (!args.empty() && args[0] == "replay") {
        // The file has to follow the command directly. A leading "--" is refused so that a
        // forgotten file name does not turn the next flag into one.
        if (args.size() < 2 || args[1].starts_with("--")) {
            error = "replay needs the file to play";
            return false;
        }
        out.command = args[0];
        out.replayFile = args[1];
        i = 2;
    }
    // Fetches the argument after the current flag and moves i onto it, so the loop's own step then
    // lands on the next flag. Whatever stands there is taken as the value, leading dashes
    // included; the branch that asked does the checking.
    auto value = [&](const std::string& name, std::string& v) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        v = args[++i];
        return true;
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--flow") {
            if (!value(a, v)) {
                return false;
            }
            if (v != "difficulty" && v != "career") {
                error = "--flow must be difficulty or career";
                return false;
            }
            out.flow = v;
            // Tells a flow the user named from the default one, which flow alone cannot show when
            // both are "difficulty".
            out.flowGiven = true;
        } else if (a == "--data-dir") {
            if (!value(a, v)) {
                return false;
            }
            out.dataDir = v;
        } else if (a == "--content") {
            if (!value(a, v)) {
                return false;
            }
            out.content = v;
        } else if (a == "--window") {
            if (!value(a, v)) {
                return false;
            }
            // For "1280x720" the x is at 4, so the width is read from "1280" and the height from
            // "720". "1280x" leaves an empty height and "1280x720x2" leaves trailing text, and
            // toInt refuses both. Sizes from 160x120 up to 16384 on a side pass.
            std::size_t x = v.find('x');
            if (x == std::string::npos || !toInt(v.substr(0, x), out.width) ||
                !toInt(v.substr(x + 1), out.height) || out.width < 160 || out.height < 120 ||
                out.width > 16384 || out.height > 16384) {
                error = "--window takes WIDTHxHEIGHT, for example 1280x720";
                return false;
            }
        } else if (a == "--fullscreen") {
            out.fullscreen = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--frames") {
            if (!value(a, v)) {
                return false;
            }
            if (!toInt(v, out.frames) || out.frames < 0) {
                error = "--frames takes a count";
                return false;
            }
        } else if (a == "--script") {
            if (!value(a, v)) {
                return false;
            }
            out.script = v;
        } else if (a == "--screenshot") {
            if (!value(a, v)) {
                return false;
            }
            out.screenshot = v;
        } else if (a == "--quality") {
            if (!value(a, v)) {
                return false;
            }
            // Parsed here so that a mistake is reported at once, with the parser's own message in
            // error. The result is dropped and the text kept, because the settings apply over the
            // defaults of the renderer, which is found later.
            platform::RenderQuality checked;
            if (!platform::RenderQuality::parse(v, {}, checked, error)) {
                return false;
            }
            out.quality = v;
        } else if (a == "--stats") {
            out.stats = true;
        } else if (a == "--seed") {
            // Read as a signed int, so the largest seed accepted is 2147483647, although the field
            // it goes into is unsigned.
            int s = 0;
            if (!value(a, v)) {
                return false;
            }
            if (!toInt(v, s) || s < 0) {
                error = "--seed takes a non-negative integer";
                return false;
            }
            out.seed = static_cast<std::uint32_t>(s);
        } else if (a == "--level") {
            if (!value(a, v)) {
                return false;
            }
            // The number is parsed just to check it, and the text is what is stored, so "all" and
            // "3" share one field. There is no upper limit here, as the count of levels depends on
            // the flow.
            int n = 0;
            if (v != "all" && (!toInt(v, n) || n < 1)) {
                error = "--level takes a level number or all";
                return false;
            }
            out.level = v;
        } else if (a == "--difficulty") {
            if (!value(a, v)) {
                return false;
            }
            if (v != "easy" && v != "hard") {
                error = "--difficulty must be easy or hard";
                return false;
            }
            out.difficulty = v;
        } else if (a == "--car") {
            if (!value(a, v)) {
                return false;
            }
            int n = 0;
            // The limit is the store's car count whichever flow is chosen; --flow may still follow
            // on the command line, so it cannot be taken into account here.
            if (v != "all" && (!toInt(v, n) || n < 1 || n > Store::kCarCount)) {
                error = "--car takes a car number from 1 to " + std::to_string(Store::kCarCount) +
                        " or all";
                return false;
            }
            out.car = v;
        } else {
            error = "unknown option '" + a + "' (see --help)";
            return false;
        }
    }
    // Done after the loop, so --screenshot and --frames may come in either order. A screenshot
    // with a frame count of 0 runs 3 frames, and an explicit "--frames 0" is treated the same way.
    if (!out.screenshot.empty() && out.frames == 0) {
        out.frames = 3;
    }
    return true;
}

} // namespace carpark::app
