#pragma once
// Setting up a game run: every component type registered, the engine with its systems, the
// content folder, the preference store and the first scene of the chosen flow.
#include "app/options.h"
#include "platform/engine.h"

#include <memory>
#include <vector>

namespace carpark::app {

/// Registers the engine's and every game folder's component types (once per process).
void registerAllTypes();
/// An engine with the standard systems (physics, UI, adverts).
std::unique_ptr<platform::Engine> makeEngine(std::uint32_t seed);
/// Where the content may be, in the order looked: the option or $CARPARK_CONTENT alone when
/// given; else next to the executable (exeDir/content, as the build tree links it), the
/// installed layout (exeDir/../share/carpark/content), then ./content.
std::vector<std::filesystem::path> contentCandidates(const Options& options,
                                                     const std::filesystem::path& exeDir);
/// The folder of the running executable; empty when the system does not say.
std::filesystem::path executableDir();
/// The first candidate that is a folder; the first candidate when none is.
std::filesystem::path contentFolder(const Options& options);
/// Points the resources at the content, opens the preference store and the flow's build list.
/// False, with the reason logged, when the game cannot start.
bool prepareGame(const Options& options);
/// The build list file of a flow, relative to the content folder.
std::string buildListOf(const std::string& flow);

} // namespace carpark::app
