#pragma once
// The device services of this build (Linux desktop and headless runs), installed into the
// engine layer before the engine starts. A port installs its own here instead; the sound output
// comes with the front end's window (src/app/desktop/).

namespace carpark::app {

/// Opening addresses with xdg-open, and the simulated advert services.
void installDeviceServices();

} // namespace carpark::app
