#pragma once
// Prefab instances in scene files: an object spec with its prefab (and the prefab's own prefab)
// merged in, instance keys over the prefab's, and "set" entries applied deeper in.
#include "platform/detail/file_stamp.h"
#include "platform/value.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::detail {

class PrefabResolver {
  public:
    /// Where (an object path) and what went wrong.
    using ErrorSink = std::function<void(const std::string& where, const std::string& message)>;
    explicit PrefabResolver(ErrorSink error);

    /// in with its prefab chain merged into out (a plain copy when it has no "prefab"); false,
    /// reported, on any problem.
    bool resolve(const Value& in, Value& out, const std::string& where, int depth = 0);

    /// The prefab files read so far, each once, by the name the scene used.
    const std::vector<SourceFile>& sources() const { return m_sources; }
    /// Every prefab read was old enough for its stamp to be trusted.
    bool settled() const { return m_settled; }

  private:
    const Value* load(const std::string& name, const std::string& where);
    bool applySet(Value& root, const Value& s, const std::string& where, int depth);

    ErrorSink m_error;
    std::map<std::string, Value, std::less<>> m_prefabs; // each prefab's "object", by name
    std::vector<SourceFile> m_sources;
    bool m_settled = true;
};

} // namespace platform::detail
