#pragma once
// The settings page and the remapping page of both main menus. Every change is applied and
// stored the moment it is made (prefs::setSettings); the pages only show and edit the current
// settings.
#include "platform/component.h"
#include "platform/input.h"
#include "platform/reflection.h"
#include "platform/signal.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace carpark {

/// Sits on the settings page. Sliders count in whole percent; the other rows are buttons that
/// step through their choices, each showing its choice in a value text.
class SettingsPage : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<SettingsPage>& t);
    platform::Ref<platform::Slider> musicVolume, effectsVolume, steeringSensitivity, tiltDeadZone,
        renderScale;
    platform::Ref<platform::Text> musicValue, effectsValue, sensitivityValue, deadZoneValue,
        renderScaleValue, startCameraValue, shadowsValue, shadowResolutionValue,
        antiAliasingValue, sensorsValue, lookBackValue, ghostValue;

    void Open();
    void Close();
    void NextStartCamera();
    void ToggleShadows();
    void NextShadowResolution();
    void NextAntiAliasing();
    void ToggleParkingSensors();
    void ToggleLookBackCamera();
    void ToggleGhostCar();

    void onStart() override;
    void onEnable() override;

  private:
    void refresh();
    void connectSlider(const platform::Ref<platform::Slider>& slider, void (*apply)(float));
    std::vector<platform::Connection> m_connections;
    platform::Connection m_changed;
    bool m_refreshing = false;
};

/// Sits on the remapping page: one button per key slot (two per action) and one per
/// controller control; pressing one waits for the new key or control ("press the new key"),
/// refuses one another action has with a message naming that action, and stores the rest.
class RemapPage : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<RemapPage>& t);
    /// The key buttons' labels, two per action in action order.
    std::vector<platform::Ref<platform::Text>> keyLabels;
    /// The controller buttons' labels, one per action.
    std::vector<platform::Ref<platform::Text>> padLabels;
    /// The prompt and the refusals.
    platform::Ref<platform::Text> message;

    /// Waits for a key for slot (action × 2 + 0 or 1).
    void RebindKey(int slot);
    /// Waits for a controller control for an action.
    void RebindPad(int action);
    void ResetDefaults();

    void onEnable() override;
    void onDisable() override;
    void onFrame() override;

    /// Waiting for a key or control now.
    bool capturing() const { return m_capture != Capture::None; }

  private:
    enum class Capture { None, Key, Pad };
    void begin(Capture kind, int slot);
    void end(std::string text);
    void takeKey(platform::Key k);
    void takePad(platform::PadControl c);
    void refresh();
    Capture m_capture = Capture::None;
    int m_slot = 0;
    bool m_armed = false; // the frame that started the capture has passed
};

} // namespace carpark
