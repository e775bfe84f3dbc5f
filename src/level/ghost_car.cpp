#include "level/ghost_car.h"

#include "platform/render.h"
#include "platform/replay_system.h"
#include "platform/scene_object.h"
#include "platform/vehicle.h"

#include <algorithm>
#include <cmath>

namespace carpark {

using platform::Quat;
using platform::SceneObject;
using platform::Vec3;

void GhostCar::describe(platform::TypeBuilder<GhostCar>& t) {
    (void)t;
}

namespace {

// Places `piece` where `node` is, relative to `frame`.
void placeLike(SceneObject& piece, const platform::Transform& node, const platform::Transform& frame) {
    const Quat inv = frame.rotation().inverse();
    piece.transform().setLocalPosition(inv * (node.position() - frame.position()));
    piece.transform().setLocalRotation(inv * node.rotation());
}

// The node's own drawn piece, if it has one, under parent.
void copyPiece(const SceneObject& node, const platform::Transform& frame, SceneObject& parent) {
    const auto* r = node.getComponent<platform::Renderer>();
    if (!r || !r->visible || !r->enabled()) {
        return;
    }
    SceneObject& piece = SceneObject::create(node.name(), &parent);
    placeLike(piece, node.transform(), frame);
    piece.transform().setLocalScale(node.transform().lossyScale());
    auto& copy = piece.addComponent<platform::Renderer>();
    copy.mesh = r->mesh;
    copy.castShadows = false;
    copy.setSharedMaterial(r->sharedMaterial());
    platform::Material& m = copy.material();
    m = r->drawMaterial();
    platform::Color c = m.color();
    c.a = GhostCar::kOpacity;
    m.setColor(c);
}

int wheelOf(const platform::CarController* car, const SceneObject& node) {
    if (!car) {
        return -1;
    }
    for (std::size_t i = 0; i < car->wheelObjects.size() && i < 4; ++i) {
        if (car->wheelObjects[i].get() == &node) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

GhostCar& GhostCar::spawn(const SceneObject& car, std::shared_ptr<const platform::Replay> best) {
    SceneObject& root = SceneObject::create("GhostCar");
    auto& ghost = root.addComponent<GhostCar>();
    const auto* controller = car.getComponent<platform::CarController>();
    const float steer = controller ? controller->steeringAngle() : 0.0f;
    // Every drawn piece of the car, placed relative to the car's own pose; a wheel's pieces go
    // under a pivot at the wheel, which each frame steers and turns.
    auto copyLook = [&](auto& self, const SceneObject& node, const platform::Transform& frame,
                        SceneObject& parent) -> void {
        const int w = wheelOf(controller, node);
        SceneObject* under = &parent;
        const platform::Transform* within = &frame;
        if (w >= 0) {
            SceneObject& pivot = SceneObject::create(node.name(), &parent);
            placeLike(pivot, node.transform(), frame);
            const Quat turned = platform::CarController::wheelTurn(w < 2 ? steer : 0.0f, 0.0f);
            ghost.m_wheels[static_cast<std::size_t>(w)] = {
                &pivot, turned.inverse() * pivot.transform().localRotation()};
            under = &pivot;
            within = &node.transform();
        }
        copyPiece(node, *within, *under);
        for (const auto& child : node.children()) {
            if (child->activeSelf()) {
                self(self, *child, *within, *under);
            }
        }
    };
    copyLook(copyLook, car, car.transform(), root);
    ghost.m_best = std::move(best);
    ghost.m_start = {car.transform().position(), car.transform().rotation(), 0.0f, {}};
    root.transform().setPosition(ghost.m_start.position);
    root.transform().setRotation(ghost.m_start.rotation);
    return ghost;
}

platform::ReplayPose GhostCar::poseAfter(std::size_t steps) const {
    if (!m_best || m_best->poses.empty()) {
        return m_start;
    }
    const auto& poses = m_best->poses;
    // Pose i was kept as step (i + 1) * kPoseEvery began, before that step moved the car: it
    // is the car after one step fewer. The start pose stands at step 0.
    constexpr std::size_t every = platform::Replay::kPoseEvery;
    auto keptAfter = [](std::size_t pose) { return (pose + 1) * every - 1; };
    const std::size_t i = (steps + 1) / every; // the first pose kept after more steps
    if (i >= poses.size()) {
        return poses.back();
    }
    const platform::ReplayPose& from = i == 0 ? m_start : poses[i - 1];
    const platform::ReplayPose& to = poses[i];
    const std::size_t fromStep = i == 0 ? 0 : keptAfter(i - 1);
    const float f =
        static_cast<float>(steps - fromStep) / static_cast<float>(keptAfter(i) - fromStep);
    platform::ReplayPose p{from.position + (to.position - from.position) * f,
                           platform::slerp(from.rotation, to.rotation, f),
                           from.steer + (to.steer - from.steer) * f,
                           {}};
    // The turns are kept unwrapped, so between two poses the wheel rolls the way it went.
    for (std::size_t w = 0; w < p.spin.size(); ++w) {
        p.spin[w] = from.spin[w] + (to.spin[w] - from.spin[w]) * f;
    }
    return p;
}

void GhostCar::onAfterFrame() {
    const platform::ReplaySystem* replays = platform::ReplaySystem::current();
    // Once the attempt has ended (its panel shows) the ghost stays where it was: the step count
    // is gone, and going by it would put the ghost back at the start.
    if (!replays || replays->mode() == platform::ReplaySystem::Mode::Idle) {
        return;
    }
    const platform::ReplayPose p = poseAfter(replays->attemptSteps());
    object().transform().setPosition(p.position);
    object().transform().setRotation(p.rotation);
    for (std::size_t w = 0; w < m_wheels.size(); ++w) {
        if (SceneObject* pivot = m_wheels[w].pivot.get()) {
            // Only the front wheels steer.
            const Quat turn = platform::CarController::wheelTurn(w < 2 ? p.steer : 0.0f, p.spin[w]);
            pivot->transform().setLocalRotation(turn * m_wheels[w].rest);
        }
    }
}

} // namespace carpark
