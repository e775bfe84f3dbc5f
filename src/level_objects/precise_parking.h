#pragma once
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/ui.h"

namespace carpark {

/// The career flow's graded bay: scores how close and how parallel the career car stands to
/// the bay (0..2) on a gauge, and reports a finished park at 1.45.
class PreciseParking : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<PreciseParking>& t);

    platform::Ref<platform::Slider> Parking;

    static constexpr float kFinishScore = 1.45f;
    /// The best score there is: pivots together, axes parallel.
    static constexpr float kMaxScore = 2.0f;
    /// The score of a car pivot at distance d whose forward axis has dot c with the bay's.
    static float score(float d, float c);

    void onTriggerStay(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;
    bool finished() const { return m_finished; }
    /// The gauge's score on the step that finished the park (0 before).
    float finishScore() const { return m_finishScore; }

  private:
    static constexpr float minDistance = 4.0f;
    static constexpr float minDot = 0.85f;
    bool m_finished = false;
    float m_finishScore = 0.0f;
};

} // namespace carpark
