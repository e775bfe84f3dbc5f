#pragma once
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/ui.h"

#include <vector>

namespace carpark {

/// A five-step walkthrough of the level screen (time, checkpoints, camera mode, camera
/// settings), ending with the controls handed back, "Tutorial" stored and the countdown begun.
/// A step's element with a HighLight lights it with the step and puts it out after it.
class Tutorial : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Tutorial>& t);

    int CurrentIndex = 0;
    platform::Ref<platform::SceneObject> TutorialHelper;
    platform::Ref<platform::CanvasGroup> Drv_Controls;
    std::vector<platform::Ref<platform::SceneObject>> PauseButton;
    std::vector<platform::Ref<platform::SceneObject>> Time;
    std::vector<platform::Ref<platform::SceneObject>> CheckPoint;
    std::vector<platform::Ref<platform::SceneObject>> CameraMode;
    std::vector<platform::Ref<platform::SceneObject>> CameraSetting;
    platform::Ref<platform::SceneObject> Ready;
    platform::Ref<platform::SceneObject> Next;

    void onStart() override;
    void NextItem();
    void EnableNext();
    void EnableReady();
    /// Brings the walkthrough up over a level: the tutorial, its overlay and the intro, with
    /// the driving controls faded out and unusable until its end.
    void Show();
};

} // namespace carpark
