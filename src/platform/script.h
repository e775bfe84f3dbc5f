#pragma once
// Scripted input for headless runs and flow tests. A script is a text file of commands, one a
// line ('#' starts a comment):
//   wait SECONDS            run frames until this much game time has passed (at most
//                           1,000,000 frames: a longer wait, or one the game's time does
//                           not pass in, fails)
//   frames N                run N frames
//   press PATH              press the button at a scene path ("/Canvas/Main/Play")
//   key down NAME | key up NAME
//   touch ID X Y | touch-end ID
//   expect-active PATH | expect-inactive PATH
//   expect-int KEY VALUE | expect-string KEY TEXT | expect-scene NAME
// Systems add commands of their own (the UI adds expect-text).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Engine;

class Script {
  public:
    struct Line {
        int number;
        std::string command;
        std::vector<std::string> args;
        std::string rest; // the text after the command, as written
    };
    /// A command returns an empty string on success, else the failure message.
    using Command = std::function<std::string(Engine&, const Line&)>;

    /// Parses a script; false with errors "file:line: message" when a line is malformed.
    bool parse(std::string_view text, std::string fileName, std::vector<std::string>& errors);
    /// Runs the script on an engine; false on the first failed command, with its message in
    /// failure. Frames run at the headless frame duration (1/60 s).
    bool run(Engine& engine, std::string& failure);

    /// Adds or replaces a command for every script.
    static void addCommand(std::string name, Command command);

  private:
    std::string m_fileName;
    std::vector<Line> m_lines;
};

} // namespace platform
