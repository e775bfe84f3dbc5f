#pragma once
// What level objects need of the running level, whichever flow's controller runs it. Gates,
// coins and bays reach the controller only through this, so level objects never depend on the
// level folder; each flow's controller implements it and registers itself at start.
#include "platform/component.h"
#include "platform/handle.h"

namespace carpark {

class LevelHost {
  public:
    /// The host of the level now running, or null when none started or it was destroyed.
    static LevelHost* current();

    /// A gate was passed: its sound.
    virtual void playCheckpointSound() = 0;
    /// A coin was picked up: its sound.
    virtual void playCoinSound() = 0;
    /// A continue puts the car back here; each gate passed moves it to itself.
    virtual void setRelocationPoint(platform::SceneObject& point) = 0;
    /// Gates the bay waits for before it opens.
    virtual int gatesToOpenBay() const = 0;
    /// A graded bay reports a finished park; false when it could not be saved, so the bay lets
    /// the car finish again. Flows whose bay raises the parked signal instead have nothing to
    /// do here.
    virtual bool parkFinished() { return true; }
    /// A gate that counts itself was passed: `passed` gates so far. Flows whose gates count
    /// through the level signals have nothing to do here.
    virtual void gatePassed(int passed) { (void)passed; }

  protected:
    LevelHost() = default;
    ~LevelHost() = default;
    LevelHost(const LevelHost&) = default;
    LevelHost& operator=(const LevelHost&) = default;

    /// Makes `self` (the component that is this host) the running level's host. Held weakly:
    /// once the component is destroyed, current() reads null.
    static void becomeCurrent(platform::Component& self, LevelHost& host);
};

} // namespace carpark
