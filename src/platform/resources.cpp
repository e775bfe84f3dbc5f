#include "platform/resources.h"

#include "platform/detail/json_value.h"
#include "platform/log.h"

#include <fstream>
#include <sstream>

namespace platform {
namespace {
std::filesystem::path& root() {
    static std::filesystem::path r = "content";
    return r;
}

class RecordContext : public FieldContext {
  public:
    RecordContext(std::string where, std::vector<std::string>& errors)
        : m_where(std::move(where)), m_errors(errors) {}
    SceneObject* self() const override { return nullptr; }
    SceneObject* resolve(std::string_view) override {
        error("a record cannot refer to scene objects");
        return nullptr;
    }
    void error(std::string message) override { m_errors.push_back(m_where + ": " + message); }

  private:
    std::string m_where;
    std::vector<std::string>& m_errors;
};
} // namespace

void Resources::setContentRoot(std::filesystem::path r) { root() = std::move(r); }
const std::filesystem::path& Resources::contentRoot() { return root(); }

std::filesystem::path Resources::resolve(std::string_view relative) {
    std::filesystem::path p(relative);
    if (relative.empty() || p.is_absolute()) {
        return {};
    }
    // Content names never climb out of the content folder.
    for (const auto& part : p) {
        if (part == "..") {
            return {};
        }
    }
    return root() / p;
}

std::optional<std::string> Resources::readText(std::string_view relative) {
    std::filesystem::path p = resolve(relative);
    if (p.empty()) {
        Log::error("'" + std::string(relative) + "' is not a path inside the content folder");
        return std::nullopt;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        Log::error(p.string() + ": cannot be read");
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> Resources::readFirstLine(std::string_view relative) {
    std::optional<std::string> text = readText(relative);
    if (!text) {
        return std::nullopt;
    }
    std::size_t end = text->find('\n');
    std::string line = text->substr(0, end);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

bool Resources::loadRecord(std::string_view name, const TypeDesc& type, void* record) {
    std::string rel = "Resources/" + std::string(name) + ".json";
    std::optional<std::string> text = readText(rel);
    if (!text) {
        return false;
    }
    std::string file = resolve(rel).string();
    Value doc;
    std::string err;
    if (!detail::parseValue(*text, doc, err)) {
        Log::error(file + ": " + err);
        return false;
    }
    if (!doc.isObject()) {
        Log::error(file + ": expected a JSON object of fields");
        return false;
    }
    std::vector<std::string> errors;
    for (const auto& [key, value] : doc.asObject()) {
        const FieldDesc* f = type.findField(key);
        if (!f) {
            errors.push_back(file + ": " + type.name + "." + key + ": no such field");
            continue;
        }
        RecordContext ctx(file + ": " + type.name + "." + key, errors);
        f->read(record, value, ctx);
    }
    for (const std::string& e : errors) {
        Log::error(e);
    }
    return errors.empty();
}

} // namespace platform
