#pragma once
// Saving what the current GL framebuffer shows.
#include <filesystem>
#include <string>

namespace carpark::desktop {

/// Reads the bound framebuffer's colour (width x height pixels) and writes it as a PNG the
/// right way up; false with a message when it cannot be written.
bool saveFramebuffer(const std::filesystem::path& file, int width, int height, std::string& error);

} // namespace carpark::desktop
