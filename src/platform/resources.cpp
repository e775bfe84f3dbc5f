/*
 * Loads files from the content folder and fills typed records from JSON. A relative name goes
 * through resolve, which refuses names that climb out, then readFile, which checks links, file
 * type and size before and while reading. readText logs the reason for a failure, and
 * readFirstLine and loadRecord build on it. All of them share one content root, so it has to be
 * set before the first load if the default folder is not the right one.
 */
#include "platform/resources.h"

#include "platform/detail/json_value.h"
#include "platform/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {
// A static inside the function is built on first use, so the root is ready even for code that runs
// during static initialisation.
std::filesystem::path& root() {
    static std::filesystem::path r = "content";
    return r;
}

// Collects a field's errors under the path given in where, so that loading can go on to the next
// field. It keeps a reference to the caller's list and must not outlive it.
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

// Works on the text of the path only and follows no links. If the absolute path cannot be found,
// the path as given is used.
std::filesystem::path normalAbsolute(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(p, ec);
    return (ec ? p : a).lexically_normal();
}

// Both paths should be absolute and normalised. Against "/a", "/a/b" gives "b" and is inside,
// while "/c" gives "../c" and is not. The folder itself gives "." and counts as inside; paths that
// cannot be related give an empty result and do not.
bool isWithin(const std::filesystem::path& p, const std::filesystem::path& folder) {
    std::filesystem::path rel = p.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

/// Closes a descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Rounds down: 3,500,000 bytes reads as 3 MiB.
std::string mebibytes(std::uintmax_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}
} // namespace

void Resources::setContentRoot(std::filesystem::path r) {
    root() = std::move(r);
}
const std::filesystem::path& Resources::contentRoot() {
    return root();
}

// An empty result means the name was refused; whether the file exists is not checked. Any ".." is
// refused, even in "a/../b", which would stay inside.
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

// The link check applies only to paths under the content root; other paths are read without it. On
// failure out may be untouched or partly filled, so use it only after true.
bool Resources::readFile(const std::filesystem::path& file, std::string& out, std::string& why) {
    // Names are checked when they are resolved; a link can still lead out of the folder.
    if (isWithin(normalAbsolute(file), normalAbsolute(root()))) {
        std::error_code ec;
        std::filesystem::path real = std::filesystem::canonical(file, ec);
        if (ec) {
            why = "cannot be read";
            return false;
        }
        // The root is resolved too, because it may itself be reached through a link, and then a
        // file's real path would not lie under the root as written.
        std::filesystem::path realRoot = std::filesystem::canonical(root(), ec);
        if (!ec && !isWithin(real, realRoot)) {
            why = "leads outside the content folder (to " + real.string() + ")";
            return false;
        }
    }
    // Non-blocking, so that opening a FIFO returns at once and is refused below.
    Fd in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (in.fd < 0) {
        why = "cannot be read";
        return false;
    }
    // The open descriptor is examined rather than the name, so the type and size belong to the
    // very file that is read, even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) {
        why = "cannot be read";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        return false;
    }
    const std::string tooLarge =
        "is larger than " + mebibytes(kMaxFileBytes) + ", the most a file the game loads may hold";
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
        why = tooLarge;
        return false;
    }
    out.clear();
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // Read to the end, not to the size seen: a file may grow, but never past the limit.
    while (true) {
        // A full buffer does not prove the end, so it grows and reads again: a 10-byte file fills
        // 10 bytes, grows to 4096, then reads 0 and stops. Growth ends one byte above the limit;
        // filling that byte shows the file is too large, while a file of exactly the limit still
        // passes.
        if (got == out.size()) {
            if (out.size() > kMaxFileBytes) {
                why = tooLarge;
                return false;
            }
            out.resize(std::min<std::size_t>(std::max<std::size_t>(out.size() * 2, 4096),
                                             kMaxFileBytes + 1));
        }
        ssize_t n = ::read(in.fd, out.data() + got, out.size() - got);
        // A signal interrupted the read before any data came, so it is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = "cannot be read";
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

// Logs its own failures, so callers only need to pass the empty result on.
std::optional<std::string> Resources::readText(std::string_view relative) {
    std::filesystem::path p = resolve(relative);
    if (p.empty()) {
        Log::error("'" + std::string(relative) + "' is not a path inside the content folder");
        return std::nullopt;
    }
    std::string text, why;
    if (!readFile(p, text, why)) {
        Log::error(p.string() + ": " + why);
        return std::nullopt;
    }
    return text;
}

// Without a newline the whole text is the line. An empty file gives an empty string, which differs
// from the empty optional of a failed read.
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

namespace {
/// A record's object path from a JSON pointer into it: "Settings", "Settings.a.b[2]".
std::string recordPath(const std::string& type, const std::string& pointer) {
    std::string path = type;
    std::size_t at = 0;
    // For type "Settings" and pointer "/a/b/2" the parts are "a", "b" and "2", giving
    // "Settings.a.b[2]". A part made only of digits is shown as an index, even if it was an
    // object's key.
    while (at < pointer.size()) {
        std::size_t next = pointer.find('/', at + 1);
        std::string part = pointer.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        bool index = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
        path += index ? "[" + part + "]" : "." + part;
        at = next == std::string::npos ? pointer.size() : next;
    }
    return path;
}
} // namespace

// Fields are written straight into the record as they are read, so after false it may be partly
// changed. Fields missing from the file are not touched here and keep the values the caller gave
// them.
bool Resources::loadRecord(std::string_view name, const TypeDesc& type, void* record) {
    std::string rel = "Resources/" + std::string(name) + ".json";
    std::optional<std::string> text = readText(rel);
    if (!text) {
        return false;
    }
    std::string file = resolve(rel).string();
    Value doc;
    std::string err;
    std::vector<detail::RepeatedKey> repeated;
    if (!detail::parseValue(*text, doc, err, &repeated)) {
        Log::error(file + ": " + err);
        return false;
    }
    if (!doc.isObject()) {
        Log::error(file + ": expected a JSON object of fields");
        return false;
    }
    // The last of two equal keys is read, as for scenes; rarely what was meant, so it is said.
    for (const auto& r : repeated) {
        Log::warning(file + ": " + recordPath(type.name, r.at) + ": the key \"" + r.key +
                     "\" is written twice; only the last one counts");
    }
    std::vector<std::string> errors;
    // A bad field does not stop the loop, so one load reports the errors of all fields together.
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
    // Unknown fields and errors reported through the context make the load fail; repeated keys
    // only cause a warning.
    return errors.empty();
}

} // namespace platform
