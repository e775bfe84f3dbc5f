/*
 * Follows game settings along their path: loaded from PrefStore, applied to audio, rendering,
 * steering, camera and key bindings, changed through setSettings, and read back after the store is
 * reopened. Broken or conflicting stored values must end as defaults with a warning. The last
 * tests cover the text form of a binding and the messages for keys and controls already taken.
 * Applied settings live in process-wide state, so the fixture resets them around each of its
 * tests.
 */
#include "prefs/game_settings.h"

#include "platform/audio.h"
#include "platform/pref_store.h"
#include "platform/scene_object.h"
#include "platform/vehicle.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using carpark::prefs::GameSettings;
using platform::Action;
using platform::Key;
using platform::PadControl;
using platform::PrefStore;

class GameSettingsTest : public ::testing::Test {
  protected:
    GameSettingsTest() {
        platform::clearRenderQuality();
        carpark::prefs::loadAndApplySettings(); // the fresh store: every default
    }
    // The body runs before world is destroyed, so the defaults are applied while the test's world
    // still exists. Without this, bindings, volumes or a recorder from one test would carry over
    // into the next.
    ~GameSettingsTest() override {
        platform::Audio::setBackend(nullptr);
        platform::clearRenderQuality();
        carpark::prefs::applySettings(GameSettings{});
    }
    testsupport::TestWorld world;
};

TEST_F(GameSettingsTest, AStoreFromBeforeSettingsLoadsDefaultsAndKeepsItsProgress) {
    // Progress of both flows as the game stored it before there were settings.
    PrefStore::setInt("TotalCoins", 1250);
    PrefStore::setInt("CurrentLevel_Easy_Done3", 1);
    PrefStore::setString("Control", "Tilt");
    PrefStore::setString("Audio", "Off");
    PrefStore::setString("Level", "4");
    // Committed before the reopen so that a pending write seen further down can only come from
    // loading the settings.
    PrefStore::commit();
    world.reopenStore();
    carpark::prefs::loadAndApplySettings();
    EXPECT_EQ(carpark::prefs::settings(), GameSettings{});
    EXPECT_FALSE(PrefStore::hasPending()); // loading writes nothing
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1250);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done3"), 1);
    EXPECT_EQ(PrefStore::getString("Control"), "Tilt");
    EXPECT_EQ(PrefStore::getString("Audio"), "Off");
    EXPECT_EQ(PrefStore::getString("Level"), "4");
    EXPECT_EQ(platform::renderQuality(), nullptr); // the renderer keeps its own defaults
    EXPECT_EQ(platform::Bindings::table(), platform::Bindings::defaults());
}

TEST_F(GameSettingsTest, ChangesAreStoredAppliedAndSurviveARestart) {
    int heard = 0;
    platform::Connection c = carpark::prefs::onSettingsChanged().connect([&] { ++heard; });
    auto recorder = std::make_shared<platform::RecordingAudioBackend>();
    platform::Audio::setBackend(recorder);

    GameSettings s = carpark::prefs::settings();
    s.musicVolume = 0.3f;
    s.effectsVolume = 0.4f;
    s.qualityChosen = true;
    s.shadows = false;
    s.shadowResolution = 1024;
    s.antiAliasing = platform::AntiAliasing::Fxaa;
    s.renderScale = 0.75f;
    s.steeringSensitivity = 1.25f;
    s.tiltDeadZone = 0.2f;
    s.startCamera = 2;
    s.parkingSensors = false;
    s.lookBackCamera = true;
    s.ghostCar = false;
    s.controlsHelpSeen = true;
    s.bindings[static_cast<std::size_t>(Action::Handbrake)] = {{Key::LeftShift, Key::B},
                                                                PadControl::RightShoulder};
    carpark::prefs::setSettings(s);
    EXPECT_EQ(heard, 1);
    carpark::prefs::setSettings(s); // no change, nothing heard
    EXPECT_EQ(heard, 1);

    // Applied at once: the mixer, the renderer's quality, the steering, the bindings.
    platform::SceneObject& o = platform::SceneObject::create("Speaker");
    auto& source = o.addComponent<platform::AudioSource>();
    // One source plays the same clip twice and only the music flag changes in between, which picks
    // the volume it is scaled by: 0.5 times 0.4 gives 0.2 as an effect, 0.5 times 0.3 gives 0.15
    // as music.
    source.volume = 0.5f;
    source.playOneShot(platform::AudioClipRef{"coin"});
    source.music = true;
    source.playOneShot(platform::AudioClipRef{"coin"});
    ASSERT_EQ(recorder->plays.size(), 2u);
    EXPECT_FLOAT_EQ(recorder->plays[0].volume, 0.5f * 0.4f);
    EXPECT_FLOAT_EQ(recorder->plays[1].volume, 0.5f * 0.3f);
    ASSERT_NE(platform::renderQuality(), nullptr);
    EXPECT_EQ(platform::renderQuality()->shadowMapSize, 0);
    EXPECT_EQ(platform::renderQuality()->antiAliasing, platform::AntiAliasing::Fxaa);
    EXPECT_FLOAT_EQ(platform::renderQuality()->renderScale, 0.75f);
    EXPECT_FLOAT_EQ(platform::VehicleSettings::steeringSensitivity(), 1.25f);
    EXPECT_FLOAT_EQ(platform::VehicleSettings::tiltDeadZone(), 0.2f);
    EXPECT_EQ(platform::ChaseCamera::startView(), 2);
    EXPECT_EQ(platform::Bindings::of(Action::Handbrake).pad, PadControl::RightShoulder);

    // A music voice already sounding follows the music volume at once; an effect's does not.
    platform::SceneObject& band = platform::SceneObject::create("Band");
    auto& tune = band.addComponent<platform::AudioSource>();
    tune.clip = platform::AudioClipRef{"music"};
    tune.music = true;
    tune.loop = true;
    tune.play();
    // The recorder files voice volumes by handle index, so the index is taken while the voice
    // plays and used to follow that same voice through both changes.
    const unsigned voice = tune.handle().index;
    EXPECT_FLOAT_EQ(recorder->voiceVolumes.at(voice), 0.3f);
    s.musicVolume = 0.6f;
    carpark::prefs::setSettings(s);
    EXPECT_FLOAT_EQ(recorder->voiceVolumes.at(voice), 0.6f);
    s.effectsVolume = 0.9f;
    carpark::prefs::setSettings(s);
    EXPECT_FLOAT_EQ(recorder->voiceVolumes.at(voice), 0.6f);
    tune.stop();

    ASSERT_TRUE(PrefStore::commit());
    world.reopenStore();
    // Whole structs are compared, so a field that is applied but not stored, or stored with too
    // little precision, fails here.
    EXPECT_EQ(carpark::prefs::loadSettings(), s);
    // Shadows switched back on come back at the resolution chosen before.
    s.shadows = true;
    carpark::prefs::setSettings(s);
    EXPECT_EQ(platform::renderQuality()->shadowMapSize, 1024);
}

TEST_F(GameSettingsTest, BrokenStoredValuesFallBackToTheirDefaultsWithAWarning) {
    struct Case {
        const char* key;
        int number;        // stored when text is null
        const char* text;  // stored as a text instead
    };
    // The bindings break in three ways: an unknown second key in Drive, no separators in Reverse,
    // an unknown control in Pause. One bad part drops the whole entry, so Drive does not keep its
    // Up alone.
    const Case cases[] = {
        {"cp.settings.musicVolume", 250, nullptr},
        {"cp.settings.effectsVolume", -1, nullptr},
        {"cp.settings.steeringSensitivity", 0, nullptr},
        {"cp.settings.tiltDeadZone", 0, "lots"},
        {"cp.settings.startCamera", 7, nullptr},
        {"cp.settings.ghostCar", 2, nullptr},
        {"cp.settings.shadows", 1, nullptr}, // marks the quality chosen; the next two are broken
        {"cp.settings.shadowResolution", 1000, nullptr},
        {"cp.settings.antiAliasing", 0, "ultra"},
        {"cp.bind.Drive", 0, "Up,Jetpack;RightTrigger"},
        {"cp.bind.Reverse", 0, "Down"},
        {"cp.bind.Pause", 0, "P,;Turbo"},
    };
    for (const Case& k : cases) {
        if (k.text) {
            PrefStore::setString(k.key, k.text);
        } else {
            PrefStore::setInt(k.key, k.number);
        }
    }
    testsupport::LogRecorder log;
    const GameSettings s = carpark::prefs::loadSettings();
    GameSettings expected;
    // The one valid entry, shadows, is enough to count the quality as chosen; shadowResolution and
    // antiAliasing still end at their defaults without undoing that.
    expected.qualityChosen = true;
    EXPECT_EQ(s, expected);
    for (const Case& k : cases) {
        if (std::string_view(k.key) != "cp.settings.shadows") {
            EXPECT_TRUE(log.contains(k.key)) << k.key << " is not named in a warning";
        }
    }
}

TEST_F(GameSettingsTest, StoredBindingsThatShareAKeyAllGoBackToTheDefaults) {
    // Each text is a valid binding by itself; the clash appears only between them, with V on two
    // actions. Giving up the whole table, and not one of the two, means no default can collide
    // with a stored binding that was kept.
    PrefStore::setString("cp.bind.Camera", "V,;Y");
    PrefStore::setString("cp.bind.Pause", "V,;Start");
    testsupport::LogRecorder log;
    EXPECT_EQ(carpark::prefs::loadSettings().bindings, platform::Bindings::defaults());
    EXPECT_TRUE(log.contains("default bindings"));
}

TEST(Binding, TextRoundTripsAndRefusesWhatIsNotABinding) {
    for (const platform::ActionBinding& b : platform::Bindings::defaults()) {
        platform::ActionBinding read;
        ASSERT_TRUE(carpark::prefs::parseBinding(carpark::prefs::bindingText(b), read));
        EXPECT_EQ(read, b);
    }
    // Key::Count marks an empty key slot. It is written as nothing, but the comma stays, which
    // tells a binding with one key from a malformed text such as Up;B.
    EXPECT_EQ(carpark::prefs::bindingText({{Key::Space, Key::Count}, PadControl::B}), "Space,;B");
    // This starts as a real binding so that the check after the loop can show that a refused text
    // leaves it untouched, even when its first part was readable, as in Up,W;Nope.
    platform::ActionBinding out{{Key::C, Key::Count}, PadControl::Y};
    for (const char* bad : {"", "Up", "Up;B", "Up,W", "Up;W,B", "Up,W;Nope", "up,W;B"}) {
        EXPECT_FALSE(carpark::prefs::parseBinding(bad, out)) << bad;
    }
    EXPECT_EQ(out, (platform::ActionBinding{{Key::C, Key::Count}, PadControl::Y}));
}

TEST(Binding, AConflictNamesTheActionThatHasTheKeyOrControl) {
    const platform::BindingTable& t = platform::Bindings::defaults();
    using carpark::prefs::keyConflict;
    using carpark::prefs::padConflict;
    // A message means the key is refused, an empty string that it is free. The asking action's own
    // binding does not count as a conflict, so Drive may take W again, while Esc and H are refused
    // with reasons of their own.
    EXPECT_EQ(keyConflict(t, Action::Handbrake, Key::W), "W is already bound to Drive");
    EXPECT_EQ(keyConflict(t, Action::Drive, Key::Left), "Left is already bound to Steer left");
    EXPECT_EQ(keyConflict(t, Action::Pause, Key::Escape), "Esc is kept for going back in the menus");
    EXPECT_EQ(keyConflict(t, Action::Pause, Key::H), "H is kept for the horn");
    EXPECT_EQ(keyConflict(t, Action::Drive, Key::W), ""); // its own key
    EXPECT_EQ(keyConflict(t, Action::Drive, Key::G), "");
    EXPECT_EQ(padConflict(t, Action::Drive, PadControl::Start), "Start is already bound to Pause");
    EXPECT_EQ(padConflict(t, Action::Drive, PadControl::Back),
              "Back is kept for cancelling a new binding");
    EXPECT_EQ(padConflict(t, Action::Drive, PadControl::X), "");
}

} // namespace
