#include "app/desktop/message_box.h"

#include "platform/log.h"

#include <SDL.h>

namespace carpark::desktop {

void showErrorBox(const std::string& title, const std::string& message) {
    // SDL allows this before or after SDL_Init; without a display the log line must do.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) !=
        0) {
        platform::Log::warning(std::string("message box: ") + SDL_GetError());
    }
}

} // namespace carpark::desktop
