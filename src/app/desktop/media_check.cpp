/*
 * Routes a named asset to the check for its kind and returns each problem as a line of text, an
 * empty list meaning none. Sprites and textures share checkImage, which accepts a built-in name
 * when the folder has no such file; fonts and sounds need a file.
 */
#include "app/desktop/media_check.h"

#include "app/desktop/assets.h"
#include "app/desktop/image_io.h"
#include "app/desktop/mixer_wav.h"
#include "app/desktop/textures.h"
#include "platform/resources.h"

#include <algorithm>

namespace carpark::desktop {

namespace {
/// A PNG under folder, else a built-in image of that name.
std::vector<std::string> checkImage(const std::filesystem::path& folder, std::string_view kind,
                                    const std::string& name,
                                    const std::vector<std::string>& builtins) {
    std::vector<std::string> problems;
    // The name becomes part of a path, so one that could step out of the folder stops here. Two
    // dots anywhere are enough: "a..b" is refused too.
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        return {std::string(kind) + " \"" + name + "\": not a plain name"};
    }
    const std::filesystem::path file = folder / (name + ".png");
    std::error_code ec;
    // exists follows links, so a link to a missing file counts as absent; is_symlink catches it
    // and the load then reports it, where a built-in image of that name would hide it. With ec,
    // neither call throws.
    if (std::filesystem::exists(file, ec) || std::filesystem::is_symlink(file, ec)) {
        ImageRgba image;
        std::string error;
        if (!loadImage(file, image, error)) {
            // The error already starts with the file's path, so only the kind is added.
            problems.push_back(std::string(kind) + " " + error);
        }
    } else if (std::find(builtins.begin(), builtins.end(), name) == builtins.end()) {
        problems.push_back(std::string(kind) + " \"" + name + "\": neither in " + folder.string() +
                           " nor built in");
    }
    return problems;
}
} // namespace

std::vector<std::string> checkMedia(const std::filesystem::path& contentRoot, std::string_view kind,
                                    const std::string& name) {
    const std::filesystem::path resources = contentRoot / "Resources";
    if (kind == "font") {
        std::vector<std::filesystem::path> files = Assets::fontFiles(contentRoot, name);
        if (files.empty()) {
            return {"font \"" + name + "\": not found in " + (resources / "fonts").string()};
        }
        // Every copy is loaded: a broken one the game passes over is still a broken file.
        std::vector<std::string> problems;
        for (const auto& file : files) {
            std::string error;
            if (!Font::load(file, error)) {
                problems.push_back("font \"" + name + "\": " + error);
            }
        }
        return problems;
    }
    if (kind == "sprite") {
        return checkImage(resources / "sprites", kind, name, builtinSpriteNames());
    }
    if (kind == "texture") {
        return checkImage(resources / "textures", kind, name, builtinTextureNames());
    }
    if (kind == "sound") {
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
            return {"sound \"" + name + "\": not a plain name"};
        }
        const std::filesystem::path file = contentRoot / "sounds" / (name + ".wav");
        std::string bytes, why;
        WavFormat format;
        // checkWav runs only on bytes that were read, and why carries the reason of whichever step
        // failed.
        if (!platform::Resources::readFile(file, bytes, why) || !checkWav(bytes, format, why)) {
            return {"sound \"" + name + "\": " + file.string() + ": " + why};
        }
        return {};
    }
    // An unknown kind counts as a problem, so a misspelt one cannot pass as a good asset.
    return {std::string(kind) + " \"" + name + "\": no loader for this kind of asset"};
}

} // namespace carpark::desktop
