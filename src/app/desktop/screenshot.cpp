#include "app/desktop/screenshot.h"

#include "app/desktop/image_io.h"

#include <epoxy/gl.h>

namespace carpark::desktop {

bool saveFramebuffer(const std::filesystem::path& file, int width, int height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "nothing to capture: the window has no size";
        return false;
    }
    ImageRgba img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // The window has no meaningful alpha; a PNG viewer would show holes where the UI blended.
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
        img.pixels[i] = 255;
    }
    flipRows(img);
    return savePng(file, img, error);
}

} // namespace carpark::desktop
