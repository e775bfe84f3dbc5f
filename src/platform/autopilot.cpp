#include "platform/autopilot.h"

#include "platform/time.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kBraking = 1.8f;     // m/s², the comfortable stop the speed profile plans for
constexpr float kStuckAfter = 1.5f;  // seconds of pushing without moving
constexpr float kRecoverFor = 1.4f;  // seconds of backing off
constexpr float kPullOut = 4.0f;     // metres before the bay where a forward approach lines up
constexpr float kBackUpFrom = 10.0f; // metres beyond the bay where a reverse approach starts
constexpr float kDetourSide = 3.5f;  // metres beside a blocked spot
constexpr float kDetourAhead = 5.0f; // metres past it
// A longer car's rear cuts further inside a turn (by about wheelbase^2 / 2r), so it takes
// turns slower than this reference length allows, down to this share of the corner speed.
constexpr float kReferenceWheelbase = 2.6f;
constexpr float kLongCarCornerShare = 0.7f;
// Parked means lined up with the bay too; a car that stopped askew pulls out along the bay's
// axis and tries again, this many times at most.
constexpr float kAlignedCos = 0.97f;
constexpr int kMaxRealigns = 2;
// Room kept for detour legs, so backing off an obstacle in play does not allocate; a route
// that needs more still gets them.
constexpr std::size_t kDetourRoom = 16;

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

/// Sine of the signed angle from heading to dir in the ground plane; positive to the right.
float sideOf(Vec3 heading, Vec3 dir) {
    Vec3 h = normalize(flat(heading));
    Vec3 d = normalize(flat(dir));
    Vec3 right{h.z, 0, -h.x};
    return dot(d, right);
}

} // namespace

void AutopilotDriver::setRoute(std::vector<Vec3> points) {
    m_points = std::move(points);
    buildLegs();
}

void AutopilotDriver::setParking(const ParkingGoal& goal) {
    m_goal = goal;
    m_goal.forward = normalize(flat(goal.forward));
    if (length(m_goal.forward) == 0) {
        m_goal.forward = {0, 0, 1};
    }
    m_hasGoal = true;
    buildLegs();
}

void AutopilotDriver::clearParking() {
    m_hasGoal = false;
    buildLegs();
}

void AutopilotDriver::restart() {
    m_leg = 0;
    m_legStarted = false;
    m_parked = false;
    m_stuckTime = 0;
    m_recoverTime = 0;
    m_realigns = 0;
}

void AutopilotDriver::buildLegs() {
    m_legs.clear();
    m_legs.reserve(m_points.size() + 3 + kDetourRoom);
    for (Vec3 p : m_points) {
        m_legs.push_back({p, false, false, cruiseSpeed});
    }
    if (m_hasGoal) {
        const Vec3 bay = m_goal.position;
        const Vec3 f = m_goal.forward;
        if (!m_goal.reverse) {
            m_legs.push_back({bay - f * kPullOut, false, false, cornerSpeed});
            m_legs.push_back({bay, false, true, parkingSpeed});
        } else {
            m_legs.push_back({bay + f * 4.0f, false, false, cornerSpeed});
            m_legs.push_back({bay + f * kBackUpFrom, false, true, cornerSpeed});
            m_legs.push_back({bay, true, true, parkingSpeed});
        }
    }
    restart();
}

DriveInput AutopilotDriver::update(const CarState& car, float dt) {
    DriveInput in;
    // Braking with the reverse flag set only brakes: a held brake at rest would back away.
    if (m_parked || m_leg >= static_cast<int>(m_legs.size())) {
        in.brake = 1;
        in.reverse = true;
        return in;
    }
    if (m_recoverTime > 0) {
        return recoverStep(dt);
    }

    if (!m_legStarted) {
        m_legStart = car.position;
        m_legStarted = true;
    }
    const Leg& leg = m_legs[static_cast<std::size_t>(m_leg)];
    Vec3 toTarget = flat(leg.target - car.position);
    float dist = length(toTarget);
    Vec3 along = normalize(flat(leg.target - m_legStart));
    if (length(along) == 0) {
        along = normalize(toTarget);
    }
    if (leg.stop) {
        if (stopAtLegEnd(car, dist, along, in)) {
            return in;
        }
    } else if (dist < reachRadius || dot(flat(car.position - leg.target), along) > 0) {
        nextLeg();
        return update(car, dt);
    }

    const Pursuit aim = pursue(leg, car);
    // Reversing, the front wheels swing the rear the other way.
    in.steer = leg.backwards ? -aim.steer : aim.steer;
    holdSpeed(leg, car.speedKmh, targetSpeed(leg, car, dist, aim), in);
    watchForStuck(leg, car, aim.heading, dt, in);
    return in;
}

void AutopilotDriver::nextLeg() {
    m_legStart = m_legs[static_cast<std::size_t>(m_leg)].target;
    ++m_leg;
    m_stuckTime = 0;
}

DriveInput AutopilotDriver::recoverStep(float dt) {
    // Backing off an obstacle: the other way, wheels turned the other way.
    DriveInput in;
    m_recoverTime -= dt;
    in.throttle = 0.6f;
    in.reverse = m_recoverBackwards;
    in.steer = m_recoverSteer;
    return in;
}

bool AutopilotDriver::stopAtLegEnd(const CarState& car, float dist, Vec3 along, DriveInput& in) {
    const Leg& leg = m_legs[static_cast<std::size_t>(m_leg)];
    float tolerance = m_goal.tolerance;
    bool last = m_leg + 1 == static_cast<int>(m_legs.size());
    // The turn-round point of a reverse approach only needs to be roughly met.
    if (!last) {
        tolerance = reachRadius;
    }
    bool passed = dot(flat(car.position - leg.target), along) > 0;
    if (!(dist < tolerance || (passed && dist < tolerance * 2.5f))) {
        return false;
    }
    in.brake = 1;
    in.reverse = true;
    if (!(std::fabs(car.speedKmh) < 0.5f)) {
        return true; // still rolling
    }
    if (!last) {
        nextLeg();
        return true;
    }
    Vec3 f = m_goal.forward;
    Vec3 side{f.z, 0, -f.x};
    bool aligned = dot(normalize(flat(car.forward)), f) > kAlignedCos &&
                   std::fabs(dot(flat(car.position - m_goal.position), side)) < m_goal.tolerance;
    if (aligned || m_realigns >= kMaxRealigns) {
        m_parked = true;
    } else {
        // Stopped askew: pull out along the bay's axis and come in again.
        ++m_realigns;
        Vec3 out = m_goal.reverse ? m_goal.position + f * kBackUpFrom
                                  : m_goal.position - f * (2 * kPullOut);
        m_legs.insert(m_legs.begin() + m_leg, Leg{out, !m_goal.reverse, true, parkingSpeed});
        m_legStarted = false;
    }
    return true;
}

AutopilotDriver::Pursuit AutopilotDriver::pursue(const Leg& leg, const CarState& car) const {
    // Pure pursuit: aim at a point a little ahead on the line from the leg's start to its end.
    Pursuit p;
    Vec3 start = m_legStart;
    p.seg = flat(leg.target - start);
    float segLen = length(p.seg);
    float ahead = std::max(3.0f, std::fabs(car.speedKmh) / 3.6f * 0.9f);
    Vec3 aim = leg.target;
    if (segLen > 0.01f) {
        Vec3 u = p.seg / segLen;
        float s = dot(flat(car.position - start), u);
        float t = std::min(s + ahead, segLen);
        aim = start + u * t;
        aim.y = car.position.y;
    }
    p.heading = leg.backwards ? -car.forward : car.forward;
    Vec3 toAim = flat(aim - car.position);
    float ld = std::max(length(toAim), 0.5f);
    p.sinAlpha = sideOf(p.heading, toAim);
    p.behind = dot(normalize(toAim), normalize(flat(p.heading))) < 0;
    if (p.behind) {
        p.sinAlpha = p.sinAlpha >= 0 ? 1.0f : -1.0f; // aim behind: full lock towards it
    }
    float delta = std::atan(2.0f * car.wheelbase * p.sinAlpha / ld);
    float lock = std::max(car.lockDegrees, 1.0f) * kPi / 180.0f;
    p.steer = clampf(delta / lock, -1, 1);
    return p;
}

float AutopilotDriver::targetSpeed(const Leg& leg, const CarState& car, float dist,
                                   const Pursuit& aim) const {
    // Slow for sharp turns and for the stop at the end of the leg.
    const float corner = cornerSpeed * clampf(kReferenceWheelbase / std::max(car.wheelbase, 0.1f),
                                              kLongCarCornerShare, 1);
    float target = leg.speed;
    if (std::fabs(aim.sinAlpha) > 0.5f || aim.behind) {
        target = std::min(target, corner);
    }
    if (leg.stop) {
        target = std::min(target, std::max(3.0f, std::sqrt(2 * kBraking * dist) * 3.6f));
    } else if (m_leg + 1 < static_cast<int>(m_legs.size())) {
        const Leg& next = m_legs[static_cast<std::size_t>(m_leg + 1)];
        Vec3 nextDir = normalize(flat(next.target - leg.target));
        float turn = 1 - dot(nextDir, normalize(aim.seg));
        if (turn > 0.3f || next.stop) {
            float slow = std::sqrt(2 * kBraking * std::max(dist - reachRadius, 0.0f)) * 3.6f;
            target = std::min(target, corner + slow);
        }
    }
    return target;
}

void AutopilotDriver::holdSpeed(const Leg& leg, float speedKmh, float target,
                                DriveInput& in) const {
    float moving = leg.backwards ? -speedKmh : speedKmh; // speed in the leg's direction
    float err = target - moving;
    in.reverse = leg.backwards;
    if (moving < -1.0f) {
        // Still rolling the wrong way: brake before driving the other way.
        in.brake = 1;
    } else if (err > 0) {
        in.throttle = clampf(0.25f + err * 0.08f, 0, 1);
    } else if (err < -2.0f) {
        in.brake = clampf(-err * 0.12f, 0, 1);
    }
    if (in.brake > 0 && in.throttle == 0) {
        in.reverse = true;
    }
}

void AutopilotDriver::watchForStuck(const Leg& leg, const CarState& car, Vec3 heading, float dt,
                                    const DriveInput& in) {
    // Pushing without moving for a while means something is in the way.
    if (!(in.throttle > 0.2f && std::fabs(car.speedKmh) < 1.0f)) {
        m_stuckTime = 0;
        return;
    }
    m_stuckTime += dt;
    if (m_stuckTime <= kStuckAfter) {
        return;
    }
    m_stuckTime = 0;
    m_recoverTime = kRecoverFor;
    m_recoverBackwards = !leg.backwards;
    ++m_recoveries;
    // Back off swinging the nose to one side (right first, then alternating) and go round
    // through a point beside the spot where the car stuck.
    float side = m_recoveries % 2 == 1 ? 1.0f : -1.0f;
    m_recoverSteer = leg.backwards ? side : -side;
    Vec3 h = normalize(flat(heading));
    Vec3 right{h.z, 0, -h.x};
    Leg detour{car.position + right * (side * kDetourSide) + h * kDetourAhead, leg.backwards, false,
               cornerSpeed};
    m_legs.insert(m_legs.begin() + m_leg, detour);
    m_legStarted = false;
}

// ---- the component -----------------------------------------------------------------------

void Autopilot::describe(TypeBuilder<Autopilot>& t) {
    t.field("car", &Autopilot::car)
        .field("route", &Autopilot::route)
        .field("bay", &Autopilot::bay)
        .field("reverseIntoBay", &Autopilot::reverseIntoBay)
        .field("cruiseSpeed", &Autopilot::cruiseSpeed);
}

CarController* Autopilot::target() const {
    if (CarController* c = car.get()) {
        return c;
    }
    return object().getComponent<CarController>();
}

void Autopilot::onStart() {
    std::vector<Vec3> points;
    for (const Ref<SceneObject>& r : route) {
        if (SceneObject* o = r.get()) {
            points.push_back(o->transform().position());
        }
    }
    m_driver.cruiseSpeed = cruiseSpeed;
    m_driver.setRoute(std::move(points));
    if (SceneObject* b = bay.get()) {
        ParkingGoal g;
        g.position = b->transform().position();
        g.forward = b->transform().forward();
        g.reverse = reverseIntoBay;
        m_driver.setParking(g);
    }
}

void Autopilot::onStep() {
    CarController* c = target();
    if (!c) {
        return;
    }
    CarState s;
    s.position = c->transform().position();
    s.forward = c->transform().forward();
    s.speedKmh = c->forwardSpeedKmh();
    s.lockDegrees = c->currentLock();
    s.wheelbase = 2 * c->wheelBase.z;
    c->setInput(m_driver.update(s, Time::fixedDeltaTime()));
}

void Autopilot::onDisable() {
    if (CarController* c = target()) {
        c->clearInput();
    }
}

} // namespace platform
