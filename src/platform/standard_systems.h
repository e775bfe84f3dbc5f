#pragma once
namespace platform {

class Engine;

/// Adds the systems every game run has, in frame order: input, physics, UI, adverts, text tweens.
void installStandardSystems(Engine& engine);

} // namespace platform
