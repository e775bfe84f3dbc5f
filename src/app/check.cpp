#include "app/check.h"

#include "app/game.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflection.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"

#include <set>

namespace carpark::app {
namespace {
class Report : public platform::CheckReport {
  public:
    Report(std::string file, std::set<std::string>& seen, std::ostream& out, int& count)
        : m_file(std::move(file)), m_seen(seen), m_out(out), m_count(count) {}
    void problem(const platform::SceneObject& at, std::string message) override {
        std::string line = m_file + ": " + at.path() + ": " + message;
        if (m_seen.insert(line).second) {
            m_out << line << "\n";
            ++m_count;
        }
    }

  private:
    std::string m_file;
    std::set<std::string>& m_seen;
    std::ostream& m_out;
    int& m_count;
};

void checkTree(const platform::SceneObject& o, Report& report) {
    for (const auto& c : o.components()) {
        platform::checkRequiredFields(*c, report);
        const platform::TypeDesc* d = platform::TypeRegistry::of(*c);
        for (; d; d = d->base) {
            if (d->check) {
                d->check(*c, report);
                break;
            }
        }
    }
    for (const auto& child : o.children()) {
        checkTree(*child, report);
    }
}

int checkFlow(const std::string& flow, std::set<std::string>& seen, std::ostream& out) {
    int problems = 0;
    std::string list = buildListOf(flow);
    // The build list reader logs its own problem; count it here too.
    int logged = 0;
    auto previous = platform::Log::setSink([&](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            out << m << "\n";
            ++logged;
        }
    });
    bool listOk = platform::Scenes::loadBuildList(list);
    platform::Log::setSink(std::move(previous));
    if (!listOk) {
        return logged > 0 ? logged : 1;
    }
    const auto& entries = platform::Scenes::buildList();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::vector<std::string> errors;
        std::string file = entries[i].file.generic_string();
        auto scene = platform::SceneLoader::loadFile(entries[i].file, entries[i].name, static_cast<int>(i), errors);
        for (const std::string& e : errors) {
            if (seen.insert(e).second) {
                out << e << "\n";
                ++problems;
            }
        }
        if (!scene) {
            continue;
        }
        Report report(file, seen, out, problems);
        for (const auto& root : scene->roots()) {
            checkTree(*root, report);
        }
    }
    return problems;
}
} // namespace

int runCheck(const Options& options, std::ostream& out) {
    std::filesystem::path content = contentFolder(options);
    platform::Resources::setContentRoot(content);
    registerAllTypes();
    // Scene objects need an engine to exist in, though nothing runs.
    platform::Engine engine;
    std::set<std::string> seen;
    int problems = 0;
    std::vector<std::string> flows;
    if (options.flowGiven) {
        flows.push_back(options.flow);
    } else {
        for (const char* f : {"difficulty", "career"}) {
            std::error_code ec;
            if (std::filesystem::exists(content / buildListOf(f), ec)) {
                flows.emplace_back(f);
            }
        }
    }
    // Checking nothing is no proof of clean content.
    if (flows.empty()) {
        out << (content / "builds").string() << ": no build list to check\n";
        ++problems;
    }
    for (const std::string& f : flows) {
        problems += checkFlow(f, seen, out);
    }
    out << (problems == 0 ? "content ok" : std::to_string(problems) + " problem(s)") << " ("
        << content.string() << ")\n";
    return problems == 0 ? 0 : 1;
}

} // namespace carpark::app
