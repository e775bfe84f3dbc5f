/*
 * Parses text scripts into lines and runs them against an engine through a shared table of named
 * command handlers. The table is created with the built-in commands on first use, and addCommand
 * extends it. parse accepts only names already in the table, so commands must be added before a
 * script that uses them is parsed; argument checks wait until run calls the handler. A handler
 * returns an empty string for success or a message, which run prefixes with file and line before
 * it stops.
 */
#include "platform/script.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/time.h"

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

namespace platform {
namespace {
std::map<std::string, Script::Command, std::less<>>& commands();

constexpr int kFramesPerSecond = 60;
constexpr int kMaxWaitFrames = 1'000'000;

// Succeeds only if the whole string is a number: "1.5s" stops at the "s" and is refused, as is an
// empty string. It does accept "inf" and "nan", so a caller that needs a finite value must check
// for it.
bool toFloat(const std::string& s, float& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// The whole string must be an integer that fits an int, so "3.5" and "99999999999" both fail.
bool toInt(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

SceneObject* findObject(const std::string& path) {
    return Scenes::active().findPath(path);
}

// Returns the message a handler should fail with, or an empty string when the count is right.
// Handlers call it before they index args.
std::string needArgs(const Script::Line& l, std::size_t n) {
    return l.args.size() == n ? "" : l.command + " takes " + std::to_string(n) + " argument(s)";
}

void addBuiltins(std::map<std::string, Script::Command, std::less<>>& m) {
    m["wait"] = [](Engine& e, const Script::Line& l) -> std::string {
        float s = 0;
        if (l.args.size() != 1 || !toFloat(l.args[0], s) || !std::isfinite(s) || s < 0) {
            return "wait takes a number of seconds";
        }
        // A wait runs whole or not at all: one longer than the frame limit is refused, and one
        // whose game time stands still (a pause) fails at the limit instead of passing.
        if (static_cast<double>(s) * kFramesPerSecond > kMaxWaitFrames) {
            return "wait " + l.args[0] + ": longer than the longest wait, " +
                   std::to_string(kMaxWaitFrames / kFramesPerSecond) + " s (" +
                   std::to_string(kMaxWaitFrames) + " frames)";
        }
        // Taken before the frames run, so the check below measures game time that really passed.
        const double end = Time::time() + static_cast<double>(s);
        e.runFor(s, 1.0f / kFramesPerSecond, kMaxWaitFrames);
        // A quit may cut the wait short and is not a failure. The small tolerance keeps rounding
        // in the sum from failing a wait that did reach its end.
        if (!e.quitRequested() && Time::time() + 1e-9 < end) {
            return "wait " + l.args[0] + ": game time stood still; " +
                   std::to_string(kMaxWaitFrames) + " frames passed before its end";
        }
        return "";
    };
    m["frames"] = [](Engine& e, const Script::Line& l) -> std::string {
        int n = 0;
        if (l.args.size() != 1 || !toInt(l.args[0], n) || n < 0) {
            return "frames takes a count";
        }
        e.runFrames(n);
        return "";
    };
    // Feeds one key change and runs no frames itself; a following frames or wait line does that.
    // Key::Count serves as the "no such key" result.
    m["key"] = [](Engine&, const Script::Line& l) -> std::string {
        if (l.args.size() != 2 || (l.args[0] != "down" && l.args[0] != "up")) {
            return "key takes 'down' or 'up' and a key name";
        }
        Key k = keyFromName(l.args[1]);
        if (k == Key::Count) {
            return "unknown key '" + l.args[1] + "'";
        }
        Input::feedKey(k, l.args[0] == "down");
        return "";
    };
    // The count is tested first, so the args are there to be parsed. For example, "touch 0 120.5
    // 40" feeds touch 0 at (120.5, 40), and a later "touch-end 0" ends it.
    m["touch"] = [](Engine&, const Script::Line& l) -> std::string {
        int id = 0;
        float x = 0, y = 0;
        if (l.args.size() != 3 || !toInt(l.args[0], id) || !toFloat(l.args[1], x) ||
            !toFloat(l.args[2], y)) {
            return "touch takes an id and x y in pixels";
        }
        Input::feedTouch(id, {x, y});
        return "";
    };
    m["touch-end"] = [](Engine&, const Script::Line& l) -> std::string {
        int id = 0;
        if (l.args.size() != 1 || !toInt(l.args[0], id)) {
            return "touch-end takes an id";
        }
        Input::feedTouchEnd(id);
        return "";
    };
    // Tests the state in the hierarchy, so an object whose own flag is set but whose parent is
    // hidden counts as inactive.
    m["expect-active"] = [](Engine&, const Script::Line& l) -> std::string {
        if (std::string e = needArgs(l, 1); !e.empty()) {
            return e;
        }
        SceneObject* o = findObject(l.args[0]);
        if (!o) {
            return "no object at " + l.args[0];
        }
        return o->activeInHierarchy() ? "" : l.args[0] + " is not active";
    };
    // The object must exist: a wrong path fails here instead of passing as inactive.
    m["expect-inactive"] = [](Engine&, const Script::Line& l) -> std::string {
        if (std::string e = needArgs(l, 1); !e.empty()) {
            return e;
        }
        SceneObject* o = findObject(l.args[0]);
        if (!o) {
            return "no object at " + l.args[0];
        }
        return o->activeInHierarchy() ? l.args[0] + " is active" : "";
    };
    m["expect-int"] = [](Engine&, const Script::Line& l) -> std::string {
        int want = 0;
        if (l.args.size() != 2 || !toInt(l.args[1], want)) {
            return "expect-int takes a key and an integer";
        }
        // Checked first so that a key never stored is reported as missing and not compared through
        // whatever getInt gives for it.
        if (!PrefStore::hasKey(l.args[0])) {
            return "key " + l.args[0] + " is missing";
        }
        int got = PrefStore::getInt(l.args[0]);
        return got == want ? ""
                           : l.args[0] + " is " + std::to_string(got) + ", expected " + l.args[1];
    };
    // Seeds progress for a test that starts from a given store (the menus read it as they
    // start); a player's run never needs it.
    m["set-int"] = [](Engine&, const Script::Line& l) -> std::string {
        int value = 0;
        if (l.args.size() != 2 || !toInt(l.args[1], value)) {
            return "set-int takes a key and an integer";
        }
        PrefStore::setInt(l.args[0], value);
        return "";
    };
    m["expect-string"] = [](Engine&, const Script::Line& l) -> std::string {
        if (l.args.empty()) {
            return "expect-string takes a key and a text";
        }
        // The expected text is cut from rest, not joined from args, so its inner spacing survives.
        // For "name Ann  Lee" the key has 4 characters and the text starts at 5, giving "Ann  Lee"
        // with both spaces. With the key alone, the size test avoids reading past the end and the
        // expected text is empty.
        std::string want =
            l.rest.size() > l.args[0].size() ? l.rest.substr(l.args[0].size() + 1) : "";
        std::string got = PrefStore::getString(l.args[0]);
        return got == want ? "" : l.args[0] + " is \"" + got + "\", expected \"" + want + "\"";
    };
    m["expect-scene"] = [](Engine&, const Script::Line& l) -> std::string {
        if (std::string e = needArgs(l, 1); !e.empty()) {
            return e;
        }
        return Scenes::active().name() == l.args[0]
                   ? ""
                   : "active scene is " + Scenes::active().name() + ", expected " + l.args[0];
    };
}

// A local static is built on the first call, so addCommand works even from another file's static
// initialiser. The built-ins go in before anything else, which lets a later addCommand replace one
// of them.
std::map<std::string, Script::Command, std::less<>>& commands() {
    static std::map<std::string, Script::Command, std::less<>> m = [] {
        std::map<std::string, Script::Command, std::less<>> b;
        addBuiltins(b);
        return b;
    }();
    return m;
}
} // namespace

void Script::addCommand(std::string name, Command command) {
    commands()[std::move(name)] = std::move(command);
}

// Replaces the lines of an earlier parse, while errors are appended to what the caller passes. An
// unknown command does not stop the loop, so one pass reports them all.
bool Script::parse(std::string_view text, std::string fileName, std::vector<std::string>& errors) {
    m_fileName = std::move(fileName);
    m_lines.clear();
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    bool ok = true;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so messages give the line number in
        // the file.
        ++number;
        // A file with CRLF endings leaves a '\r' on each line. It would end up in rest, and a
        // blank line would look like a command.
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        std::size_t start = raw.find_first_not_of(" \t");
        // Only a '#' that comes first on the line starts a comment; a later one is part of the
        // arguments.
        if (start == std::string::npos || raw[start] == '#') {
            continue;
        }
        std::string body = raw.substr(start);
        std::istringstream words(body);
        Line line{number, {}, {}, {}};
        words >> line.command;
        // For "wait 1.5" the command has 4 characters, the search finds the text at 5, and rest is
        // "1.5". A command alone leaves rest empty.
        std::size_t restAt = body.find_first_not_of(" \t", line.command.size());
        line.rest = restAt == std::string::npos ? "" : body.substr(restAt);
        for (std::string w; words >> w;) {
            line.args.push_back(w);
        }
        if (commands().find(line.command) == commands().end()) {
            errors.push_back(m_fileName + ":" + std::to_string(number) + ": unknown command '" +
                             line.command + "'");
            ok = false;
            continue;
        }
        m_lines.push_back(std::move(line));
    }
    return ok;
}

bool Script::run(Engine& engine, std::string& failure) {
    for (const Line& l : m_lines) {
        // Looked up again by name, since lines store no handler; a command replaced after parsing
        // takes effect here.
        auto it = commands().find(l.command);
        if (it == commands().end()) {
            failure = m_fileName + ":" + std::to_string(l.number) + ": unknown command '" +
                      l.command + "'";
            return false;
        }
        std::string message = it->second(engine, l);
        if (!message.empty()) {
            failure = m_fileName + ":" + std::to_string(l.number) + ": " + message;
            return false;
        }
        // A quit ends the script as a success, and the lines after it do not run.
        if (engine.quitRequested()) {
            break;
        }
    }
    return true;
}

} // namespace platform
