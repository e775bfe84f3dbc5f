#pragma once
// The command line of the carpark program.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace carpark::app {

struct Options {
    std::string command;             // "" (play), "check", "playtest" or "replay"
    std::string flow = "difficulty"; // which build list runs
    bool flowGiven = false;          // --flow was on the command line
    std::filesystem::path dataDir;   // empty: the user's data directory
    std::filesystem::path content;   // empty: looked for (contentCandidates)
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool headless = false;
    int frames = 0; // 0: run until quit (window) or the script ends (headless)
    std::filesystem::path script;
    std::filesystem::path screenshot;
    std::filesystem::path replayFile; // replay: the file to play
    std::uint32_t seed = 12345;
    std::string level = "all"; // playtest: a number or "all"
    std::string difficulty;    // playtest: "easy", "hard" or both when empty
    std::string car = "1";     // playtest: a car number (1 to 5) or "all"
    std::string quality;       // window: how the world is drawn (see --help)
    bool stats = false;        // window: print frame-time statistics at the end
    bool help = false;
    bool version = false;
};

/// Parses argv; false with a message in error when an option is unknown or malformed.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
/// The --help text.
const char* helpText();

} // namespace carpark::app
