#pragma once
#include <functional>
#include <string_view>

namespace platform {

enum class LogLevel { Info, Warning, Error };

/// The platform log: standard error with a level prefix, or a sink that tests install.
class Log {
  public:
    static void info(std::string_view message);
    static void warning(std::string_view message);
    static void error(std::string_view message);
    static void write(LogLevel level, std::string_view message);
    using Sink = std::function<void(LogLevel, std::string_view)>;
    /// Replaces the output; an empty sink restores standard error. Returns the previous sink.
    static Sink setSink(Sink sink);
};

} // namespace platform
