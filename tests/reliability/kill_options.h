#pragma once
// The command line and work folder shared by the kill-test drivers.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace killtest {

struct Options {
    int kills = 200;
    unsigned seed = 1;
    int maxDelayMs = 30;
    std::filesystem::path dir;     // the store and journal live here
    bool ownDir = false;           // made by parse: removed when the run passes
    std::filesystem::path content; // only for drivers that take --content
};

/// Reads --kills, --seed, --dir, --max-delay-ms (and --content when takesContent), then makes a
/// fresh work folder /tmp/<name>-XXXXXX when --dir is not given. Returns 0, or the exit code of
/// a bad command line or a folder that cannot be made.
inline int parse(int argc, char** argv, Options& o, const char* name, bool takesContent) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--kills") {
            o.kills = std::atoi(next());
        } else if (a == "--seed") {
            o.seed = static_cast<unsigned>(std::strtoul(next(), nullptr, 10));
        } else if (a == "--dir") {
            o.dir = next();
        } else if (a == "--max-delay-ms") {
            o.maxDelayMs = std::atoi(next());
        } else if (takesContent && a == "--content") {
            o.content = next();
        } else {
            std::fprintf(stderr,
                         "usage: %s --kills N [--seed S] [--dir DIR] [--max-delay-ms MS]%s\n",
                         argv[0], takesContent ? " [--content DIR]" : "");
            return 2;
        }
    }
    if (o.dir.empty()) {
        std::string pattern = "/tmp/" + std::string(name) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 2;
        }
        o.dir = pattern;
        o.ownDir = true;
    }
    std::filesystem::create_directories(o.dir);
    return 0;
}

} // namespace killtest
