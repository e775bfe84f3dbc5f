#include "level/ghost_car.h"

#include "platform/render.h"
#include "platform/replay_system.h"
#include "platform/scene_object.h"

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

// Every drawn piece of the car, placed relative to the car's own pose, under the ghost root.
void copyLook(const SceneObject& node, const platform::Transform& car, SceneObject& ghost) {
    if (const auto* r = node.getComponent<platform::Renderer>(); r && r->visible && r->enabled()) {
        SceneObject& piece = SceneObject::create(node.name(), &ghost);
        const Quat inv = car.rotation().inverse();
        piece.transform().setLocalPosition(inv * (node.transform().position() - car.position()));
        piece.transform().setLocalRotation(inv * node.transform().rotation());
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
    for (const auto& child : node.children()) {
        if (child->activeSelf()) {
            copyLook(*child, car, ghost);
        }
    }
}

} // namespace

GhostCar& GhostCar::spawn(const SceneObject& car, std::shared_ptr<const platform::Replay> best) {
    SceneObject& root = SceneObject::create("GhostCar");
    copyLook(car, car.transform(), root);
    auto& ghost = root.addComponent<GhostCar>();
    ghost.m_best = std::move(best);
    ghost.m_start = {car.transform().position(), car.transform().rotation()};
    root.transform().setPosition(ghost.m_start.position);
    root.transform().setRotation(ghost.m_start.rotation);
    return ghost;
}

platform::ReplayPose GhostCar::poseAt(double seconds) const {
    if (!m_best || m_best->poses.empty()) {
        return m_start;
    }
    const auto& poses = m_best->poses;
    // Pose i was kept as step (i + 1) * kPoseEvery began (a step early: not to be seen); the
    // start pose stands at step 0.
    const double every = static_cast<double>(m_best->fixedStep) * platform::Replay::kPoseEvery;
    const double at = std::max(0.0, seconds / every);
    const std::size_t i = static_cast<std::size_t>(at);
    if (i >= poses.size()) {
        return poses.back();
    }
    const platform::ReplayPose& from = i == 0 ? m_start : poses[i - 1];
    const platform::ReplayPose& to = poses[i];
    const float f = static_cast<float>(at - static_cast<double>(i));
    return {from.position + (to.position - from.position) * f,
            platform::slerp(from.rotation, to.rotation, f)};
}

void GhostCar::onAfterFrame() {
    const platform::ReplaySystem* replays = platform::ReplaySystem::current();
    const platform::ReplayPose p = poseAt(replays ? replays->attemptSeconds() : 0.0);
    object().transform().setPosition(p.position);
    object().transform().setRotation(p.rotation);
}

} // namespace carpark
