// Contact tracking and event dispatch: which pairs of colliders touch, kept from Bullet's
// manifold start and end hooks, and the trigger and collision events sent after each step.
#include "platform/physics.h"

#include "platform/detail/physics_internal.h"
#include "platform/dispatch.h"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace platform {
namespace {

// A trigger pair starts when the shapes overlap; a collision pair when they are within a
// millimetre. Both last until Bullet drops the contact (2 cm apart), so a body resting on a
// boundary does not flicker in and out.
constexpr float kTriggerEnterDistance = 0.0f;
constexpr float kContactEnterDistance = 0.001f;

Handle handleOf(const Collider* c) {
    return static_cast<const Identity*>(c)->handle();
}

bool handleLess(Handle a, Handle b) {
    return a.index != b.index ? a.index < b.index : a.generation < b.generation;
}

// Bullet reports manifolds gaining their first point and losing their last through
// process-wide hooks; the world that is running keeps the ones of its own dispatcher.
PhysicsSystem::Impl* g_tracking = nullptr;

// A manifold of this world began or ended: noted for the step's events, then passed on to the
// callback installed before ours.
void manifoldChanged(btPersistentManifold* const& m, bool started) {
    PhysicsSystem::Impl* impl = g_tracking;
    if (!impl) {
        return;
    }
    if (impl->ownsManifold(m)) {
        impl->changes.push_back({m, started});
    }
    if (auto* previous = started ? impl->previousStarted : impl->previousEnded) {
        previous(m);
    }
}

void manifoldStarted(btPersistentManifold* const& m) {
    manifoldChanged(m, true);
}

void manifoldEnded(btPersistentManifold* const& m) {
    manifoldChanged(m, false);
}

std::vector<std::vector<Ref<Component>>>& receiverPool() {
    static std::vector<std::vector<Ref<Component>>> pool = [] {
        std::vector<std::vector<Ref<Component>>> p(4);
        for (auto& list : p) {
            list.reserve(16);
        }
        return p;
    }();
    return pool;
}

std::size_t& receiverDepth() {
    static std::size_t depth = 0;
    return depth;
}

template <class F> void sendTo(Collider& self, F&& call) {
    // The collider's own object, then its body's object when that is another one.
    SceneObject* objects[2] = {&self.object(), nullptr};
    if (RigidBody* rb = self.attachedRigidBody(); rb && &rb->object() != &self.object()) {
        objects[1] = &rb->object();
    }
    for (SceneObject* o : objects) {
        if (!o) {
            continue;
        }
        // Callbacks may add components; take the list first. The lists are kept per nesting
        // depth, shared by every kind of event and sized up front, so events in play reuse them.
        std::vector<std::vector<Ref<Component>>>& pool = receiverPool();
        std::size_t& depth = receiverDepth();
        if (pool.size() <= depth) {
            pool.resize(depth + 1);
        }
        std::vector<Ref<Component>> receivers = std::move(pool[depth]);
        receivers.clear();
        for (auto& c : o->components()) {
            receivers.emplace_back(c.get());
        }
        ++depth;
        detail::StepClock* clock = detail::g_stepClock;
        for (Ref<Component>& r : receivers) {
            Component* c = r.get();
            if (c && c->isActiveAndEnabled()) {
                auto started = clock ? std::chrono::steady_clock::now()
                                     : std::chrono::steady_clock::time_point{};
                {
                    DispatchScope scope; // its end commits the callback's preference writes
                    call(*c);
                }
                if (clock) {
                    clock->callbackSeconds +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                            .count();
                }
            }
        }
        --depth;
        pool[depth] = std::move(receivers);
    }
}

} // namespace

void PhysicsSystem::Impl::startContactTracking() {
    receiverPool(); // made now, not at the first event in play
    previousStarted = gContactStartedCallback;
    previousEnded = gContactEndedCallback;
    gContactStartedCallback = manifoldStarted;
    gContactEndedCallback = manifoldEnded;
    g_tracking = this;
}

void PhysicsSystem::Impl::stopContactTracking() {
    g_tracking = nullptr;
    if (gContactStartedCallback == manifoldStarted) {
        gContactStartedCallback = previousStarted;
    }
    if (gContactEndedCallback == manifoldEnded) {
        gContactEndedCallback = previousEnded;
    }
}

void PhysicsSystem::Impl::dropPairsOf(const Collider& c) {
    Handle h = handleOf(&c);
    auto names = [h](const PairKey& k) { return k.a == h || k.b == h; };
    std::erase_if(triggerPairs, [&](const auto& kv) { return names(kv.first); });
    solidPairs.eraseIf([&](const PairKey& k, PairState&) { return names(k); });
    // Its manifolds normally leave with its collision object before the next step; one that
    // stays would name the pair again, and a pair found again begins again.
    manifolds.forEach([&](const btPersistentManifold* m, ManifoldRecord& r) {
        if (r.track == Track::Attached && names(r.key)) {
            r.track = Track::Pending;
            pending.push_back(m);
        }
    });
}

bool PhysicsSystem::Impl::ownsManifold(const btPersistentManifold* m) {
    // The dispatcher keeps each manifold's place in its list in m_index1a, also while the
    // manifold is being released: a manifold of another world fails the look-up.
    int i = m->m_index1a;
    return i >= 0 && i < dispatcher.getNumManifolds() &&
           dispatcher.getManifoldByIndexInternal(i) == m;
}

PhysicsSystem::Impl::ManifoldRecord*
PhysicsSystem::Impl::findManifold(const btPersistentManifold* m) {
    return manifolds.find(m);
}

PhysicsSystem::Impl::PairState* PhysicsSystem::Impl::findPair(const PairKey& key) {
    if (PairState* solid = solidPairs.find(key)) {
        return solid;
    }
    auto it = std::lower_bound(triggerPairs.begin(), triggerPairs.end(), key,
                               [](const auto& kv, const PairKey& k) { return kv.first < k; });
    return it != triggerPairs.end() && !(key < it->first) ? &it->second : nullptr;
}

void PhysicsSystem::Impl::applyManifoldChanges() {
    // In the order Bullet reported them: a manifold may end and start again within a step, and
    // a freed one's address may come back as a new manifold. Nothing here reads a manifold.
    for (const ManifoldChange& ch : changes) {
        ManifoldRecord* r = manifolds.find(ch.manifold);
        if (ch.started) {
            if (!r) {
                manifolds.insert(ch.manifold, {});
                pending.push_back(ch.manifold);
            }
            continue;
        }
        if (!r) {
            continue; // points put in without the narrow phase (no start was reported)
        }
        if (r->track == Track::Attached) {
            if (PairState* p = findPair(r->key)) {
                // A solid pair is looked at again only when its last manifold went.
                if (--p->touching <= 0 && !p->trigger) {
                    solidEnded.push_back(r->key);
                }
            }
        } else if (r->track == Track::Pending) {
            auto at = std::find(pending.begin(), pending.end(), ch.manifold);
            if (at != pending.end()) {
                *at = pending.back();
                pending.pop_back();
            }
        }
        manifolds.erase(ch.manifold);
    }
    changes.clear();
}

void PhysicsSystem::Impl::collectAndDispatch() {
    applyManifoldChanges();
    // Only manifolds whose pair has not begun are read: a pair that touches stays known until
    // its last manifold loses its last point. Read in the dispatcher's order, so the point a
    // begin reports is the same whichever order the manifolds started in.
    std::sort(pending.begin(), pending.end(),
              [](const btPersistentManifold* x, const btPersistentManifold* y) {
                  return x->m_index1a < y->m_index1a;
              });
    seen.clear();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const btPersistentManifold* m = pending[i];
        const detail::BulletEntry* ea = entryOf(m->getBody0());
        const detail::BulletEntry* eb = entryOf(m->getBody1());
        bool named = false;
        for (int j = 0; ea && eb && j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Collider* ca = ea->colliderAt(pt.m_index0);
            Collider* cb = eb->colliderAt(pt.m_index1);
            if (!ca || !cb || ca == cb) {
                continue;
            }
            if (handleLess(handleOf(cb), handleOf(ca))) {
                std::swap(ca, cb);
            }
            float d = pt.getDistance();
            if (named) {
                assert(seen.back().a == ca && seen.back().b == cb &&
                       "the points of one manifold name one pair of colliders");
                // The first nearest point of the manifold.
                if (d < seen.back().distance) {
                    seen.back().distance = d;
                    seen.back().point = detail::fromBt(pt.getPositionWorldOnB());
                }
                continue;
            }
            named = true;
            seen.push_back({PairKey{handleOf(ca), handleOf(cb)}, ca, cb, d,
                            detail::fromBt(pt.getPositionWorldOnB()), ea->trigger || eb->trigger,
                            i});
        }
        if (!named && m->getNumContacts() > 0) {
            if (ManifoldRecord* r = findManifold(m)) {
                r->track = Track::Ignored;
            }
            pending[i] = nullptr;
        }
    }
    // One entry per pair, in key order: the first contact seen, unless a later one is nearer.
    // Sorted as small (key, place) items: live colliders have distinct slot indices, so the two
    // indices alone order pairs as their full keys do.
    order.clear();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const PairKey& k = seen[i].key;
        order.push_back(
            {(std::uint64_t(k.a.index) << 32) | k.b.index, static_cast<std::uint32_t>(i)});
    }
    std::sort(order.begin(), order.end(), [](const SortItem& x, const SortItem& y) {
        return x.key != y.key ? x.key < y.key : x.place < y.place;
    });

    using Kind = EventKind;
    // Callbacks run below; take the scratch list so it is ours until the end.
    std::vector<Event> events = std::move(eventScratch);
    events.clear();
    added.clear();
    auto attach = [&](std::size_t from, std::size_t to, PairKey key) {
        for (std::size_t i = from; i < to; ++i) {
            std::size_t place = seen[order[i].place].pending;
            if (ManifoldRecord* r = findManifold(pending[place])) {
                r->track = Track::Attached;
                r->key = key;
            }
            pending[place] = nullptr;
        }
        return static_cast<int>(to - from);
    };
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i + 1;
        while (end < order.size() && order[end].key == order[i].key) {
            ++end;
        }
        Seen& first = seen[order[i].place];
        for (std::size_t k = i + 1; k < end; ++k) {
            const Seen& later = seen[order[k].place];
            if (later.distance < first.distance) {
                first.distance = later.distance;
                first.point = later.point;
            }
        }
        if (PairState* known = findPair(first.key)) {
            // Another manifold of a pair that already touches (a second part, a new tile).
            known->touching += attach(i, end, first.key);
        } else if (first.distance <=
                   (first.trigger ? kTriggerEnterDistance : kContactEnterDistance)) {
            PairState st{Ref<Collider>(first.a), Ref<Collider>(first.b), first.trigger, 0};
            st.touching = attach(i, end, first.key);
            added.push_back({first.key, st});
            events.push_back({first.trigger ? Kind::Enter : Kind::Begin, st.a, st.b, first.point});
        }
        i = end;
    }
    std::erase(pending, nullptr);

    // Known trigger pairs in key order: one that still touches stays, one whose last manifold
    // went exits.
    std::size_t write = 0;
    for (std::size_t known = 0; known < triggerPairs.size(); ++known) {
        PairState& p = triggerPairs[known].second;
        if (p.touching <= 0) {
            if (p.a && p.b) {
                events.push_back({Kind::Exit, p.a, p.b, {}});
            }
            continue;
        }
        events.push_back({Kind::Stay, p.a, p.b, {}});
        if (write != known) {
            triggerPairs[write] = std::move(triggerPairs[known]);
        }
        ++write;
    }
    triggerPairs.resize(write);
    // A solid pair whose last manifold ended ends silently, unless another manifold of it
    // began in the same step.
    for (const PairKey& key : solidEnded) {
        if (PairState* p = solidPairs.find(key); p && p->touching <= 0) {
            solidPairs.erase(key);
        }
    }
    solidEnded.clear();
    // The new trigger pairs came in key order: merge them in from the back.
    std::size_t newTriggers = 0;
    for (auto& [key, state] : added) {
        if (state.trigger) {
            ++newTriggers;
        } else {
            solidPairs.insert(key, state);
        }
    }
    if (newTriggers > 0) {
        std::size_t from = triggerPairs.size();
        triggerPairs.resize(from + newTriggers);
        std::size_t to = triggerPairs.size();
        std::size_t next = added.size();
        while (next > 0) {
            if (!added[next - 1].second.trigger) {
                --next;
            } else if (from > 0 && added[next - 1].first < triggerPairs[from - 1].first) {
                triggerPairs[--to] = std::move(triggerPairs[--from]);
            } else {
                triggerPairs[--to] = std::move(added[--next]);
            }
        }
    }
#ifndef NDEBUG
    checkTracking();
#endif
    // Exits first, so a body that leaves one zone and enters another hears them in that order;
    // within a kind the key order (by handles) holds. Bucketed by hand: a stable sort would
    // take a buffer from the heap every step.
    std::vector<Event> ordered = std::move(orderedScratch);
    ordered.clear();
    for (Kind k : {Kind::Exit, Kind::Enter, Kind::Stay, Kind::Begin}) {
        for (const Event& e : events) {
            if (e.kind == k) {
                ordered.push_back(e);
            }
        }
    }
    events.clear();

    auto velocityOf = [this](Collider& c) {
        RigidBody* rb = c.attachedRigidBody();
        return rb && rb->impl()->inWorld ? preStepVelocity(*rb) : Vec3{};
    };
    for (const Event& e : ordered) {
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        if (!a || !b) {
            continue;
        }
        if (e.kind != Kind::Exit && (!a->isActiveAndEnabled() || !b->isActiveAndEnabled())) {
            continue;
        }
        Ref<Collider> ra(a), rb(b);
        auto both = [&](auto&& call) {
            call(*a, *b);
            Collider* a2 = ra.get();
            Collider* b2 = rb.get();
            if (a2 && b2) {
                call(*b2, *a2);
            }
        };
        switch (e.kind) {
        case Kind::Enter:
            both([](Collider& self, Collider& other) {
                sendTo(self, [&](Component& c) { c.onTriggerEnter(other); });
            });
            break;
        case Kind::Stay:
            both([](Collider& self, Collider& other) {
                sendTo(self, [&](Component& c) { c.onTriggerStay(other); });
            });
            break;
        case Kind::Exit:
            both([](Collider& self, Collider& other) {
                sendTo(self, [&](Component& c) { c.onTriggerExit(other); });
            });
            break;
        case Kind::Begin:
            both([&](Collider& self, Collider& other) {
                Collision col;
                col.collider = &other;
                col.object = &other.object();
                col.rigidBody = other.attachedRigidBody();
                col.point = e.point;
                col.relativeVelocity = velocityOf(other) - velocityOf(self);
                sendTo(self, [&](Component& c) { c.onCollisionBegin(col); });
            });
            break;
        }
    }
    eventScratch = std::move(events);
    orderedScratch = std::move(ordered);
}

void PhysicsSystem::Impl::checkTracking() {
    // Every manifold with points, walked as a step did before the tracking: each pair it names
    // must be known, unless no point of it came within the enter distance yet; each known pair
    // must be named. Reuses the step's scratch lists, which are done with by now.
    seen.clear();
    int withPoints = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) {
            continue;
        }
        ++withPoints;
        const detail::BulletEntry* ea = entryOf(m->getBody0());
        const detail::BulletEntry* eb = entryOf(m->getBody1());
        for (int j = 0; ea && eb && j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Collider* ca = ea->colliderAt(pt.m_index0);
            Collider* cb = eb->colliderAt(pt.m_index1);
            if (!ca || !cb || ca == cb) {
                continue;
            }
            if (handleLess(handleOf(cb), handleOf(ca))) {
                std::swap(ca, cb);
            }
            seen.push_back({PairKey{handleOf(ca), handleOf(cb)},
                            ca,
                            cb,
                            pt.getDistance(),
                            {},
                            ea->trigger || eb->trigger,
                            0});
        }
    }
    assert(static_cast<std::size_t>(withPoints) == manifolds.size() &&
           "the tracked manifolds are the ones holding points");
    (void)withPoints;
    std::sort(seen.begin(), seen.end(), [](const Seen& x, const Seen& y) { return x.key < y.key; });
    for (std::size_t i = 0; i < seen.size();) {
        std::size_t end = i;
        float nearest = seen[i].distance;
        while (end < seen.size() && !(seen[i].key < seen[end].key)) {
            nearest = std::min(nearest, seen[end].distance);
            ++end;
        }
        float enter = seen[i].trigger ? kTriggerEnterDistance : kContactEnterDistance;
        assert((findPair(seen[i].key) || nearest > enter) && "a pair within reach did not begin");
        (void)enter;
        (void)nearest;
        i = end;
    }
    auto checkKnown = [this](const PairKey& key, const PairState& state, bool trigger) {
        auto it = std::lower_bound(seen.begin(), seen.end(), key,
                                   [](const Seen& x, const PairKey& k) { return x.key < k; });
        assert(it != seen.end() && !(key < it->key) && "a known pair is no longer touching");
        assert(state.touching > 0 && "a known pair counts its manifolds");
        assert(state.trigger == trigger && "a pair is kept with its kind");
        (void)it;
        (void)state;
        (void)trigger;
    };
    for (const auto& [key, state] : triggerPairs) {
        checkKnown(key, state, true);
    }
    solidPairs.forEach([&](const PairKey& key, PairState& state) { checkKnown(key, state, false); });
    seen.clear();
}

} // namespace platform
