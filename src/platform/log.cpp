/*
 * Funnels each message through write, which hands it to the one sink shared by the whole process,
 * or prints it to stderr while that sink is empty.
 */
#include "platform/log.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}
} // namespace

void Log::write(LogLevel level, std::string_view message) {
    if (sink()) {
        sink()(level, message);
        return;
    }
    const char* prefix = level == LogLevel::Info      ? "info"
                         : level == LogLevel::Warning ? "warning"
                                                      : "error";
    // A string_view need not end in a NUL, so its length goes along as the precision: "full" at
    // Warning prints "warning: full".
    std::fprintf(stderr, "%s: %.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

void Log::info(std::string_view message) {
    write(LogLevel::Info, message);
}
void Log::warning(std::string_view message) {
    write(LogLevel::Warning, message);
}
void Log::error(std::string_view message) {
    write(LogLevel::Error, message);
}

Log::Sink Log::setSink(Sink s) {
    Sink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

} // namespace platform
