#pragma once
// Setting up a game run: every component type registered, the engine with its systems, the
// content folder, the preference store and the first scene of the chosen flow.
#include "app/options.h"
#include "platform/engine.h"

#include <memory>

namespace carpark::app {

/// Registers the engine's and every game folder's component types (once per process).
void registerAllTypes();
/// An engine with the standard systems (physics, UI, adverts).
std::unique_ptr<platform::Engine> makeEngine(std::uint32_t seed);
/// The content folder to use: the option, else $CARPARK_CONTENT, else ./content.
std::filesystem::path contentFolder(const Options& options);
/// Points the resources at the content, opens the preference store and the flow's build list.
/// False, with the reason logged, when the game cannot start.
bool prepareGame(const Options& options);
/// The build list file of a flow, relative to the content folder.
std::string buildListOf(const std::string& flow);

} // namespace carpark::app
