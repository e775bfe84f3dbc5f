#include "app/window_run.h"

#include "app/headless.h"

#include <sstream>

namespace carpark::app {

namespace {

// A message box does not wrap its text, and a parser's reason runs far wider than a screen:
// lines are broken between words so that the box fits and the file name stays in view.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        std::size_t column = 0;
        while (words >> word) {
            if (column > 0 && column + 1 + word.size() > width) {
                out += '\n';
                column = 0;
            } else if (column > 0) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
        }
        out += '\n';
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

} // namespace

int endWindowRun(const platform::Engine& engine, const Options& options,
                 const FailureNotice& notice) {
    const int code = loadFailureCode(engine);
    // The window has closed; a player who started the game from a menu would see nothing of
    // the log.
    if (code != 0 && options.screenshot.empty() && notice) {
        notice(wrapped("The game cannot go on:\n" + engine.loadFailure(), kNoticeWidth));
    }
    return code;
}

} // namespace carpark::app
