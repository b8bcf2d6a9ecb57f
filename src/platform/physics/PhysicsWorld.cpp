/*
 * Runs the scene's bodies through Box2D and tells behaviours which triggers touch. Solid shapes
 * live in one stepped world, while triggers live in a separate world per layer that is never
 * advanced and is searched with box queries. A step copies changed transforms into the bodies,
 * applies the force zones from the last step's pairs, moves the bodies, writes their poses back,
 * and then compares the new touching pairs with the old to send exit, enter and stay reports.
 * Reports run behaviour code that can switch or destroy colliders, so the stored pairs are updated
 * before sending, and serials, weak references and the leaves_ counter show what is still there.
 */
#include "platform/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/core/ContentJson.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/physics/AreaEffector2D.h"
#include "platform/physics/BodyPose.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"

namespace zb {
namespace {
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kDefaultFriction = 0.4f;
/// Scale changes smaller than this keep the shapes as they are.
constexpr float kScaleEpsilon = 1e-6f;
// One bit per layer, bit 0 for layer 0; all bits set means that a layer meets every layer.
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr Vec2 kDefaultGravity{0, -9.81f};

// Makes a layer fit for indexing the 32-entry tables and for shifting a 32-bit mask: 31 stays 31,
// while -1 and 40 both become 0.
int ValidLayer(int layer) { return layer >= 0 && layer < 32 ? layer : 0; }

b2BodyType ToB2(BodyType t) {
    switch (t) {
        case BodyType::Static: return b2_staticBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Dynamic: return b2_dynamicBody;
    }
    return b2_staticBody;
}

/// The Rigidbody2D that gives the object its body now, if any.
Rigidbody2D* ActiveBody(const GameObject& o) {
    if (!o.activeInHierarchy() || o.destroyed()) return nullptr;
    Rigidbody2D* rb = o.GetComponent<Rigidbody2D>();
    return rb && rb->enabled ? rb : nullptr;
}

/// A Box2D polygon welds corners closer than half a slop and falls back to a unit box when too
/// few remain; pieces that would do so are left out instead.
bool SoundPolygon(const std::vector<Vec2>& p) {
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            if ((p[i] - p[j]).Length() < b2_linearSlop) return false;
    float area2 = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        Vec2 a = p[i], b = p[(i + 1) % p.size()];
        area2 += a.x * b.y - a.y * b.x;
    }
    // The sum is twice the area, so the limit stands for an area of 1e-6 square units.
    return std::fabs(area2) > 2e-6f;
}

// Exact on purpose: both poses come from PoseOf, so an untouched transform compares equal, while a
// tolerance would swallow slow moves made in code. Scale is compared separately because it needs
// new fixtures, not a new position.
bool SamePose(const BodyPose& a, const BodyPose& b) { return a.position == b.position && a.angle == b.angle; }

bool SameScale(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) <= kScaleEpsilon && std::fabs(a.y - b.y) <= kScaleEpsilon; }

/// Where an object stands in hierarchy order: the index of its root, then each sibling index.
std::vector<int> HierarchyKey(const GameObject& o) {
    std::vector<int> key;
    const Transform* t = &o.transform();
    for (; t->parent(); t = t->parent()) key.push_back(t->GetSiblingIndex());
    std::vector<GameObject*> roots = Engine::Current().Roots();
    auto it = std::find(roots.begin(), roots.end(), &t->gameObject());
    key.push_back(static_cast<int>(it - roots.begin()));
    // Collected from the object up to its root, then turned round so that keys compare from the
    // root down: {0, 2} sorts before its child {0, 2, 1}, and both sort before {0, 3}.
    std::reverse(key.begin(), key.end());
    return key;
}

int SortingOrderOf(const GameObject& o) {
    // The nearest sprite on the object or above it decides, so a collider on a child without a
    // sprite sorts with its parent's picture.
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (auto* sprite = t->gameObject().GetComponent<SpriteRenderer>()) return sprite->sortingOrder;
    return 0;
}

enum ReportKind { kEnter, kStay, kExit };

void Hook(ReportKind kind, Component& c, Collider2D& other) {
    switch (kind) {
        case kEnter: RunHook(c, "OnTriggerEnter2D", [&] { c.OnTriggerEnter2D(other); }); break;
        case kStay: RunHook(c, "OnTriggerStay2D", [&] { c.OnTriggerStay2D(other); }); break;
        case kExit: RunHook(c, "OnTriggerExit2D", [&] { c.OnTriggerExit2D(other); }); break;
    }
}

/// Sends one report to the behaviours of `self`'s object for as long as both colliders exist
/// (the leave reports of colliders that already left the world).
void SendWhileAlive(ReportKind kind, const Weak<Collider2D>& self, const Weak<Collider2D>& other) {
    if (!self || !other) return;
    GameObject& o = self.get()->gameObject();
    // Goes by index and reads the size anew each time, because a hook may add or remove
    // components.
    for (size_t i = 0; i < o.components().size(); ++i) {
        if (!self || !other) return;
        Hook(kind, *o.components()[i], *other.get());
    }
}

/// Overlap of two shapes (edges and polygons keep their thin skin), with the common cases of
/// the gas bodies answered without the general distance search.
bool ShapesOverlap(const b2Shape* a, const b2Transform& xa, const b2Shape* b, const b2Transform& xb) {
    auto ta = a->GetType(), tb = b->GetType();
    if (ta == b2Shape::e_circle && tb == b2Shape::e_circle) {
        auto* ca = static_cast<const b2CircleShape*>(a);
        auto* cb = static_cast<const b2CircleShape*>(b);
        // Compares squares to spare the root, and touching counts: radii 1 and 2 with centres 3
        // apart give 9 <= 9.
        float r = ca->m_radius + cb->m_radius;
        return b2DistanceSquared(b2Mul(xa, ca->m_p), b2Mul(xb, cb->m_p)) <= r * r;
    }
    if (ta == b2Shape::e_polygon && tb == b2Shape::e_circle) {
        b2Manifold m;
        b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(a), xa, static_cast<const b2CircleShape*>(b), xb);
        return m.pointCount > 0;
    }
    // Swaps the two so that the polygon comes first; the call goes one level deep.
    if (ta == b2Shape::e_circle && tb == b2Shape::e_polygon) return ShapesOverlap(b, xb, a, xa);
    return b2TestOverlap(a, 0, b, 0, xa, xb);
}
}  // namespace

// What the world knows of one collider, from ColliderAwake to ColliderRemoved. known_ owns it
// through a unique_ptr, so its address holds still while fixtures, inWorld_, body lists and pairs
// point at it. The serial is non-zero exactly while the collider is in the world.
struct PhysicsWorld::ColliderRec {
    Collider2D* collider = nullptr;
    std::uint64_t order = 0;   // when it woke: orders colliders switched in the same step
    std::uint64_t serial = 0;  // 0 while out of the world
    BodyRec* body = nullptr;
    std::vector<b2Fixture*> fixtures;
    AreaEffector2D* effector = nullptr;  // the force zone on the same object, looked up on entry
    int layer = 0;
    bool trigger = false;
    bool dirty = false;     // shape fields changed in code
    bool reported = false;  // the shape fault was logged
};

// The body of one object, shared by all its colliders and stored under the object's id. It lasts
// while the object has a collider in the world or an active Rigidbody2D; ReleaseBodyIfUnused ends
// it.
struct PhysicsWorld::BodyRec {
    GameObject* object = nullptr;
    b2Body* body = nullptr;         // in the stepped world; holds the solid shapes
    // In the trigger world of each layer the object's triggers have been on, following `body`;
    // they hold the triggers.
    std::vector<std::pair<int, b2Body*>> sensors;
    Rigidbody2D* rb = nullptr;      // the object's Rigidbody2D while it gives the body
    std::vector<ColliderRec*> colliders;
    BodyPose last;     // the transform's pose when the body last matched it
    Vec2 shapeScale;   // the scale the shapes were built at
    float appliedMass = -1;
    bool massDirty = true;
    std::uint64_t pushStamp = 0;
    // A free body (SetFree) keeps here what Box2D would keep for it inside the body.
    bool free = false;
    // Forces gathered by PushBody since the last step; MoveFreeBodies uses them up and clears
    // them.
    b2Vec2 force{0, 0};
    // Seconds the body has been slow enough to sleep.
    float sleepTime = 0;
};

/// Box2D asks this before two solid shapes may collide: the layer matrix.
class ContactRules : public b2ContactFilter {
public:
    // Keeps a pointer to the world's own table rather than a copy, so a changed matrix counts at
    // once, but the table must outlive the rules.
    explicit ContactRules(const std::uint32_t* matrix) : matrix_(matrix) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        if (a->IsSensor() || b->IsSensor()) return false;
        return Collide(RecOf(a)->layer, RecOf(b)->layer);
    }
    // Reads one direction only, which is enough because SetLayerCollision writes both.
    bool Collide(int la, int lb) const { return (matrix_[ValidLayer(la)] >> ValidLayer(lb)) & 1u; }
    // BuildFixtures stores the record's address in each fixture's user data, so this holds for the
    // fixtures made there and for no others.
    static PhysicsWorld::ColliderRec* RecOf(b2Fixture* f) {
        return reinterpret_cast<PhysicsWorld::ColliderRec*>(f->GetUserData().pointer);
    }

private:
    const std::uint32_t* matrix_;
};

// ---- life and settings ----------------------------------------------------------------------

PhysicsWorld::PhysicsWorld()
    : world_(std::make_unique<b2World>(b2Vec2(kDefaultGravity.x, kDefaultGravity.y))) {
    // Everything collides with everything until settings say otherwise.
    std::fill(std::begin(collide_), std::end(collide_), kAllLayers);
    rules_ = std::make_unique<ContactRules>(collide_);
    world_->SetContactFilter(rules_.get());
}

b2World& PhysicsWorld::TriggerWorld(int layer) {
    // Made when the first trigger of a layer is built, so unused layers cost nothing. Layers out
    // of range share the world of layer 0.
    std::unique_ptr<b2World>& w = triggers_[ValidLayer(layer)];
    if (!w) {
        w = std::make_unique<b2World>(b2Vec2_zero);
        // Triggers are found by queries of their own; a trigger world keeps no contacts to update.
        w->SetContactFilter(rules_.get());
    }
    return *w;
}

PhysicsWorld::~PhysicsWorld() {
    // Colliders may outlive the world; with world_ cleared, their later hooks and ShapeChanged
    // calls do nothing.
    for (auto& [collider, rec] : known_) rec->collider->world_ = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() { return Engine::Exists() ? Engine::Current().GetSystem<PhysicsWorld>() : nullptr; }

void PhysicsWorld::SetGravity(Vec2 g) { world_->SetGravity({g.x, g.y}); }

Vec2 PhysicsWorld::gravity() const {
    b2Vec2 g = world_->GetGravity();
    return {g.x, g.y};
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    if (collide) {
        // Both rows are written to keep the matrix symmetric: for layers 2 and 5, row 2 gets bit 5
        // and row 5 gets bit 2.
        collide_[a] |= 1u << b;
        collide_[b] |= 1u << a;
    } else {
        collide_[a] &= ~(1u << b);
        collide_[b] &= ~(1u << a);
    }
    // Box2D keeps its answer for contacts that already exist; Refilter makes it ask the rules
    // again.
    for (ColliderRec* rec : inWorld_)
        for (b2Fixture* f : rec->fixtures) f->Refilter();
    // Refiltering also touches the proxies of trigger fixtures, so every trigger world is due for
    // the empty step that clears its list of moves.
    triggersTold_ = kAllLayers;
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (collide_[a] >> b) & 1u;
}

// Reads the whole file into local values before it touches the world, so an error leaves gravity
// and the layer matrix as they were. A file that does not exist is no error and changes nothing.
bool PhysicsWorld::LoadSettings(const std::filesystem::path& file, std::string& error) {
    std::string name = file.filename().string();
    std::string why;
    std::optional<nlohmann::json> read = ReadContentJson(file, why);
    if (!read && why == kNoSuchContentFile) return true;
    if (!read && why != "not valid JSON") return error = name + ": " + why, false;
    // Text that is not valid JSON becomes a null value here, so it ends in the same message as
    // JSON of the wrong type.
    const nlohmann::json j = read.value_or(nlohmann::json());
    if (!j.is_object()) return error = name + ": not a JSON object", false;
    // Starts from the present gravity, which therefore stays when the file has no "gravity" key.
    Vec2 g = gravity();
    std::vector<std::pair<int, int>> ignore;
    for (auto& [key, value] : j.items()) {
        if (key == "gravity") {
            if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
                return error = name + ": \"gravity\" must be [x, y]", false;
            g = {value[0].get<float>(), value[1].get<float>()};
            if (!std::isfinite(g.x) || !std::isfinite(g.y)) return error = name + ": \"gravity\" must be finite", false;
        } else if (key == "ignore") {
            if (!value.is_array()) return error = name + ": \"ignore\" must be a list of layer pairs", false;
            for (auto& pair : value) {
                bool ok = pair.is_array() && pair.size() == 2 && pair[0].is_number_integer() && pair[1].is_number_integer();
                // A malformed entry turns into -1, so the range check below refuses both wrong
                // types and wrong layers.
                int a = ok ? pair[0].get<int>() : -1, b = ok ? pair[1].get<int>() : -1;
                if (a < 0 || a > 31 || b < 0 || b > 31)
                    return error = name + ": every \"ignore\" entry must be [a, b] with layers from 0 to 31", false;
                ignore.emplace_back(a, b);
            }
        } else {
            return error = name + ": unknown key \"" + key + "\"", false;
        }
    }
    SetGravity(g);
    // The file gives the full list of ignored pairs, so exceptions left from earlier settings are
    // dropped first.
    std::fill(std::begin(collide_), std::end(collide_), kAllLayers);
    for (auto [a, b] : ignore) SetLayerCollision(a, b, false);
    SetLayerCollision(0, 0, true);  // refilters the world once more
    return true;
}

int PhysicsWorld::colliderCount() const { return static_cast<int>(inWorld_.size()); }

PhysicsWorld::ColliderRec* PhysicsWorld::Find(std::uint64_t serial) const {
    // Works because inWorld_ is sorted by serial. A collider that left and came back has a new
    // serial, so an old one finds nothing.
    auto it = std::lower_bound(inWorld_.begin(), inWorld_.end(), serial,
                               [](const ColliderRec* r, std::uint64_t s) { return r->serial < s; });
    return it != inWorld_.end() && (*it)->serial == serial ? *it : nullptr;
}

b2Body* PhysicsWorld::BodyOf(const GameObject& object) const {
    auto it = bodies_.find(object.id());
    return it == bodies_.end() ? nullptr : it->second->body;
}

bool PhysicsWorld::InWorld(const Collider2D& c) const {
    auto it = known_.find(&c);
    return it != known_.end() && it->second->serial != 0;
}

// ---- bodies ---------------------------------------------------------------------------------

PhysicsWorld::BodyRec& PhysicsWorld::EnsureBody(GameObject& object) {
    auto it = bodies_.find(object.id());
    if (it != bodies_.end()) return *it->second;
    auto rec = std::make_unique<BodyRec>();
    rec->object = &object;
    // Looked up before the body definition, since it decides whether the body starts as static or
    // takes the component's type.
    rec->rb = ActiveBody(object);
    BodyPose pose = PoseOf(object.transform());
    b2BodyDef def;
    def.type = rec->rb ? ToB2(rec->rb->bodyType) : b2_staticBody;
    def.position = {pose.position.x, pose.position.y};
    def.angle = pose.angle;
    rec->body = world_->CreateBody(&def);
    // Recorded as already matched, so the next sync does not take the starting pose for a move.
    rec->last = pose;
    rec->shapeScale = pose.scale;
    // Taken before the unique_ptr is moved into the map; the record itself stays where it is.
    BodyRec& ref = *rec;
    bodies_.emplace(object.id(), std::move(rec));
    ApplyBodySettings(ref);
    return ref;
}

void PhysicsWorld::ReleaseBodyIfUnused(BodyRec& body) {
    // Looked up afresh because the component may have been switched off since the last call; a
    // body with no colliders lives on only for an active Rigidbody2D.
    body.rb = ActiveBody(*body.object);
    if (!body.colliders.empty() || body.rb) return;
    world_->DestroyBody(body.body);
    for (auto& [layer, sensor] : body.sensors) TriggerWorld(layer).DestroyBody(sensor);
    // Destroys the record that `body` refers to, so a caller must not touch it after this function
    // returns.
    bodies_.erase(body.object->id());
}

// Brings the Box2D body in line with the Rigidbody2D fields, and makes it static when there is no
// enabled one. It runs at each step for such bodies, so every part first checks whether anything
// changed or is cheap to set again.
void PhysicsWorld::ApplyBodySettings(BodyRec& rec) {
    // Whichever way this ends, the body is then free or stepped by Box2D as its settings say.
    struct Settle {
        PhysicsWorld& world;
        BodyRec& rec;
        ~Settle() { world.SetFree(rec); }
    } settle{*this, rec};
    Rigidbody2D* rb = rec.rb && rec.rb->enabled ? rec.rb : nullptr;
    b2Body* b = rec.body;
    b2BodyType type = rb ? ToB2(rb->bodyType) : b2_staticBody;
    if (b->GetType() != type) {
        b->SetType(type);
        // Box2D works the mass out anew from the fixtures when the type changes, which loses the
        // mass set here.
        rec.massDirty = true;
    }
    if (!rb) return;
    b->SetGravityScale(rb->gravityScale);
    b->SetLinearDamping(rb->linearDrag);
    b->SetAngularDamping(rb->angularDrag);
    if (b->IsFixedRotation() != rb->freezeRotation) {
        b->SetFixedRotation(rb->freezeRotation);
        rec.massDirty = true;
    }
    // appliedMass keeps the field as it was given, even when 1 is used in place of a value that is
    // not positive, so an unchanged field does not cause the work again.
    if (type != b2_dynamicBody || (!rec.massDirty && rec.appliedMass == rb->mass)) return;
    // Starts from the mass, centre and inertia that the fixtures give at density 1; the wanted
    // mass then replaces the total while the centre stays.
    b->ResetMassData();
    b2MassData md;
    b->GetMassData(&md);
    float mass = rb->mass > 0 ? rb->mass : 1.0f;
    if (md.mass > 0) {
        // Inertia grows in proportion to mass: shapes of mass 4 and inertia 2 with a wanted mass
        // of 6 get 2 * 6 / 4 = 3.
        md.I *= mass / md.mass;
    } else {
        // Without shapes that carry mass the body acts as a point at its origin. This is also the
        // state that SetFree looks for.
        md.center = b2Vec2_zero;
        md.I = 0;
    }
    md.mass = mass;
    b->SetMassData(&md);
    rec.appliedMass = rb->mass;
    rec.massDirty = false;
}

// Chooses who moves the body. A free one is disabled in Box2D, so world_->Step passes over it and
// MoveFreeBodies moves it instead.
void PhysicsWorld::SetFree(BodyRec& rec) {
    b2Body* b = rec.body;
    // Only a body whose step is the plain sum below: no shape, so no contact, mass at its origin
    // and nothing to turn it.
    bool free = rec.rb && b->GetType() == b2_dynamicBody && !b->GetFixtureList() && b->GetInertia() == 0 &&
                b->GetLocalCenter() == b2Vec2_zero;
    if (free == rec.free) return;
    rec.free = free;
    b->SetEnabled(!free);
    // A body that gains a shape between a push and the step hands its gathered force to Box2D,
    // which would otherwise never see it. This comes after SetEnabled so that the body is back in
    // the simulation.
    if (!free && b->IsAwake() && (rec.force.x != 0 || rec.force.y != 0)) b->ApplyForceToCenter(rec.force, false);
    rec.force.SetZero();
    rec.sleepTime = 0;
}

void PhysicsWorld::PushBody(BodyRec& rec, b2Vec2 force) {
    b2Body* b = rec.body;
    if (!rec.free) {
        b->ApplyForceToCenter(force, true);
        return;
    }
    // Does by hand what the wake argument of ApplyForceToCenter does for the other bodies, and
    // restarts the time to sleep.
    if (!b->IsAwake()) {
        b->SetAwake(true);
        rec.sleepTime = 0;
    }
    rec.force += force;
}

// An object without a dynamic body ignores the force. On others it adds up until the next step.
void PhysicsWorld::AddForce(const GameObject& object, Vec2 force) {
    auto it = bodies_.find(object.id());
    if (it != bodies_.end() && it->second->body->GetType() == b2_dynamicBody) PushBody(*it->second, {force.x, force.y});
}

// Returns true when some moving body that is not free is awake, which tells PhysicsStep that Box2D
// has work to do.
bool PhysicsWorld::MoveFreeBodies(float dt) {
    // The step Box2D gives a lone body with no contacts, with the same sums in the same order:
    // gravity and the forces, damping, the cap on one step's travel, then sleep.
    const float h = dt;
    const b2Vec2 gravity = world_->GetGravity();
    const float linTolSqr = b2_linearSleepTolerance * b2_linearSleepTolerance;
    const float angTolSqr = b2_angularSleepTolerance * b2_angularSleepTolerance;
    bool others = false;
    for (auto& [id, rec] : bodies_) {
        BodyRec& body = *rec;
        b2Body* b = body.body;
        if (!body.free) {
            others = others || (b->GetType() != b2_staticBody && b->IsAwake());
            continue;
        }
        // A sleeping body stays put, and a force left over on it is dropped rather than kept for
        // when it wakes.
        if (!b->IsAwake()) {
            body.force.SetZero();
            body.sleepTime = 0;
            continue;
        }
        const float mass = b->GetMass();
        // ApplyBodySettings gives every dynamic body a mass above 0, so the division holds.
        const float invMass = 1.0f / mass;
        // A free body has no inertia, so only damping and the rotation cap change its spin.
        const float invI = 0.0f, torque = 0.0f;
        b2Vec2 v = b->GetLinearVelocity();
        float w = b->GetAngularVelocity();
        // Gravity is multiplied by the mass and divided by it again, while a force is only
        // divided: mass 2, gravity -10, force 4 and h 0.02 give -0.2 + 0.04 = -0.16.
        v += h * invMass * (b->GetGravityScale() * mass * gravity + body.force);
        w += h * invI * torque;
        // This form slows the body without ever reversing it, however large the damping: 5 at h
        // 0.02 gives a factor of 1 / 1.1, about 0.91.
        v *= 1.0f / (1.0f + h * b->GetLinearDamping());
        w *= 1.0f / (1.0f + h * b->GetAngularDamping());
        b2Vec2 translation = h * v;
        // Shortens the velocity so that one step covers at most b2_maxTranslation; the direction
        // stays.
        if (b2Dot(translation, translation) > b2_maxTranslationSquared) {
            float ratio = b2_maxTranslation / translation.Length();
            v *= ratio;
        }
        float rotation = h * w;
        if (rotation * rotation > b2_maxRotationSquared) {
            float ratio = b2_maxRotation / b2Abs(rotation);
            w *= ratio;
        }
        // The mass lies at the body's origin, so the world centre is also the position that
        // SetTransform expects.
        b2Vec2 c = b->GetWorldCenter();
        float a = b->GetAngle();
        c += h * v;
        a += h * w;
        b->SetTransform(c, a);
        b->SetLinearVelocity(v);
        b->SetAngularVelocity(w);
        body.force.SetZero();
        if (world_->GetAllowSleeping()) {
            // Rest has to be unbroken: one step above either tolerance starts the count again from
            // zero.
            if (!b->IsSleepingAllowed() || w * w > angTolSqr || b2Dot(v, v) > linTolSqr) body.sleepTime = 0.0f;
            else body.sleepTime += h;
            if (body.sleepTime >= b2_timeToSleep) {
                b->SetAwake(false);
                body.sleepTime = 0;
            }
        }
    }
    return others;
}

void PhysicsWorld::MoveSensors(BodyRec& body) {
    // Nothing steps the trigger bodies, so they must be carried along whenever the main body's
    // pose changes, or FindPairs would search at the old place. The layer's bit asks for the empty
    // step that clears the recorded move.
    for (auto& [layer, sensor] : body.sensors) {
        sensor->SetTransform(body.body->GetPosition(), body.body->GetAngle());
        triggersTold_ |= 1u << layer;
    }
}

void PhysicsWorld::BodyChanged(GameObject& object) {
    auto it = bodies_.find(object.id());
    if (it != bodies_.end()) {
        // The order counts: the settings read rb, and the release comes last because it may
        // destroy the record.
        it->second->rb = ActiveBody(object);
        ApplyBodySettings(*it->second);
        ReleaseBodyIfUnused(*it->second);
    } else if (ActiveBody(object)) {
        // Gives a Rigidbody2D a body of its own even when its object has no collider in the world.
        EnsureBody(object);
    }
}

// ---- colliders ------------------------------------------------------------------------------

void PhysicsWorld::ColliderAwake(Collider2D& c) {
    // Only registers the collider. It joins the world through ColliderChanged, called from
    // OnEnable or from the sync at the next step.
    c.world_ = this;
    auto rec = std::make_unique<ColliderRec>();
    rec->collider = &c;
    rec->order = nextOrder_++;
    known_[&c] = std::move(rec);
}

// Compares what the flags ask for with what the record says, so calling it again without a change
// does nothing.
void PhysicsWorld::ColliderChanged(Collider2D& c) {
    auto it = known_.find(&c);
    if (it == known_.end()) return;
    ColliderRec& rec = *it->second;
    GameObject& o = c.gameObject();
    bool want = c.enabled && o.activeInHierarchy() && !o.destroyed();
    if (want && !rec.serial) Enter(rec);
    else if (!want && rec.serial) Leave(rec, true);
}

void PhysicsWorld::ColliderRemoved(Collider2D& c) {
    auto it = known_.find(&c);
    if (it == known_.end()) return;
    // Leaves while the record still exists, so that partners get their exit report before the
    // collider is forgotten.
    if (it->second->serial) Leave(*it->second, true);
    known_.erase(&c);  // the leave reports may have run code; look the entry up again
    c.world_ = nullptr;
}

void PhysicsWorld::ShapeChanged(Collider2D& c) {
    auto it = known_.find(&c);
    // Only marks the record; several changes before a step cost one rebuild in SyncFromTransforms.
    if (it != known_.end()) it->second->dirty = true;
}

void PhysicsWorld::Enter(ColliderRec& rec) {
    GameObject& o = rec.collider->gameObject();
    BodyRec& body = EnsureBody(o);
    rec.serial = nextSerial_++;  // serials only grow: inWorld_ stays sorted
    rec.body = &body;
    rec.effector = o.GetComponent<AreaEffector2D>();
    body.colliders.push_back(&rec);
    inWorld_.push_back(&rec);
    // Comes last because it reads rec.body. If the shape is faulty the collider still counts as
    // being in the world, only without fixtures, so correcting the fields and calling ShapeChanged
    // is enough to bring it in.
    BuildFixtures(rec);
}

void PhysicsWorld::Leave(ColliderRec& rec, bool report) {
    // Lets report loops further up the call stack notice that records they hold may have gone out
    // of use.
    ++leaves_;
    // Copied because the record's serial is cleared below, while the search in inWorld_ still
    // needs it.
    std::uint64_t serial = rec.serial;
    std::vector<std::pair<Weak<Collider2D>, Weak<Collider2D>>> left;
    // Takes the collider's pairs out before anything is reported, so Deliver cannot report the
    // same exit again. remove_if keeps the order of the rest, which the binary search in Deliver
    // relies on.
    auto keep = std::remove_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) {
        if (p.a != serial && p.b != serial) return false;
        left.emplace_back(p.ra->collider, p.rb->collider);
        return true;
    });
    pairs_.erase(keep, pairs_.end());
    // Must run while rec.body is still set, so that the body is marked for a new mass.
    DestroyFixtures(rec);
    auto at = std::lower_bound(inWorld_.begin(), inWorld_.end(), serial,
                               [](const ColliderRec* r, std::uint64_t s) { return r->serial < s; });
    if (at != inWorld_.end() && *at == &rec) inWorld_.erase(at);
    rec.serial = 0;
    rec.effector = nullptr;
    BodyRec* body = rec.body;
    // Cleared before the release, which may destroy the body record.
    rec.body = nullptr;
    if (body) {
        auto& list = body->colliders;
        list.erase(std::remove(list.begin(), list.end(), &rec), list.end());
        ReleaseBodyIfUnused(*body);
    }
    // Reports go out once the world is consistent again: they may switch other objects.
    if (report)
        for (auto& [a, b] : left) {
            SendWhileAlive(kExit, a, b);
            SendWhileAlive(kExit, b, a);
        }
}

// Records the trigger flag and layer it builds from, so the next sync can tell when they differ.
// It only adds fixtures: a caller that rebuilds must run DestroyFixtures first.
void PhysicsWorld::BuildFixtures(ColliderRec& rec) {
    Collider2D& c = *rec.collider;
    BodyRec& body = *rec.body;
    rec.trigger = c.isTrigger;
    rec.layer = c.gameObject().layer;
    // Cleared even if the shape turns out faulty, so a bad collider is not tried again at each
    // step.
    rec.dirty = false;
    std::vector<ShapePiece> pieces;
    std::string error;
    if (!c.Pieces(body.shapeScale, pieces, error)) {
        // One message per collider; later failures of the same record stay silent.
        if (!rec.reported)
            Log::Error("physics: " + Engine::PathOf(c.gameObject()) + ": " + std::string(c.TypeName()) + ": " + error +
                       "; the collider is left out");
        rec.reported = true;
        return;
    }
    b2Body* target = body.body;
    if (rec.trigger) {
        // Triggers of one object on the same layer share a body in that layer's world; the first
        // of them creates it at the main body's pose.
        auto sensor = std::find_if(body.sensors.begin(), body.sensors.end(),
                                   [&](const std::pair<int, b2Body*>& s) { return s.first == ValidLayer(rec.layer); });
        if (sensor == body.sensors.end()) {
            b2BodyDef def;
            def.position = body.body->GetPosition();
            def.angle = body.body->GetAngle();
            body.sensors.emplace_back(ValidLayer(rec.layer), TriggerWorld(rec.layer).CreateBody(&def));
            sensor = body.sensors.end() - 1;
        }
        target = sensor->second;
        triggersTold_ |= 1u << ValidLayer(rec.layer);
    }
    b2FixtureDef def;
    def.isSensor = rec.trigger;
    // Sets only how mass is spread among the shapes; ApplyBodySettings scales the total to the
    // Rigidbody2D's mass.
    def.density = 1;
    def.friction = kDefaultFriction;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&rec);
    for (const ShapePiece& piece : pieces) {
        b2CircleShape circle;
        b2PolygonShape polygon;
        b2EdgeShape edge;
        switch (piece.kind) {
            case ShapePiece::Kind::Circle:
                circle.m_p = {piece.points[0].x, piece.points[0].y};
                circle.m_radius = piece.radius;
                def.shape = &circle;
                break;
            case ShapePiece::Kind::Polygon: {
                // Leaves out this one piece and goes on with the next; the others still get
                // fixtures.
                if (!SoundPolygon(piece.points)) continue;
                b2Vec2 v[b2_maxPolygonVertices];
                int n = static_cast<int>(std::min<size_t>(piece.points.size(), b2_maxPolygonVertices));
                for (int i = 0; i < n; ++i) v[i] = {piece.points[i].x, piece.points[i].y};
                polygon.Set(v, n);
                def.shape = &polygon;
                break;
            }
            case ShapePiece::Kind::Edge:
                if ((piece.points[0] - piece.points[1]).Length() < b2_linearSlop) continue;
                // Two-sided edges stop bodies coming from either side, whatever the order of the
                // points.
                edge.SetTwoSided({piece.points[0].x, piece.points[0].y}, {piece.points[1].x, piece.points[1].y});
                def.shape = &edge;
                break;
        }
        // Box2D copies the shape into the fixture, so the local shape objects may end with the
        // loop pass.
        rec.fixtures.push_back(target->CreateFixture(&def));
    }
    // Triggers sit on other bodies and add no mass. For solids the mass and the choice of who
    // moves the body must be right before the next step.
    if (!rec.trigger) {
        body.massDirty = true;
        ApplyBodySettings(body);
    }
}

void PhysicsWorld::DestroyFixtures(ColliderRec& rec) {
    for (b2Fixture* f : rec.fixtures) f->GetBody()->DestroyFixture(f);
    rec.fixtures.clear();
    // The mass is not worked out here; the next ApplyBodySettings does it, once for any number of
    // removed shapes.
    if (rec.body) rec.body->massDirty = true;
}

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::PhysicsStep(float dt) {
    // Must come first: changes made in code since the last step have to reach the bodies before
    // WriteBack overwrites the transforms.
    SyncFromTransforms();
    ApplyEffectors(dt);
    // With no shape in it and no other body awake, Box2D's step would do nothing.
    if (MoveFreeBodies(dt) || world_->GetProxyCount() > 0) world_->Step(dt, kVelocityIterations, kPositionIterations);
    // Before FindPairs, because it also carries the trigger bodies to the poses just reached;
    // pairs are then found at the new positions.
    WriteBack();
    // The trigger worlds are never stepped; a step of no time lets them forget the moves they were
    // told. A world told of nothing has nothing to forget.
    for (int layer = 0; layer < 32; ++layer)
        if (triggers_[layer] && ((triggersTold_ >> layer) & 1u)) triggers_[layer]->Step(0, 0, 0);
    triggersTold_ = 0;
    std::vector<Pair> now;
    FindPairs(now);
    Deliver(now);
}

void PhysicsWorld::SyncFromTransforms() {
    // Colliders switched on or off by their own flag join or leave in the order they woke.
    std::vector<ColliderRec*> flips;
    // Only collects the colliders to switch, since switching sends reports whose code may change
    // known_ in the middle of the loop.
    for (auto& [collider, rec] : known_) {
        Collider2D& c = *rec->collider;
        GameObject& o = c.gameObject();
        bool want = c.enabled && o.activeInHierarchy() && !o.destroyed();
        if (want != (rec->serial != 0)) {
            flips.push_back(rec.get());
            continue;
        }
        if (!rec->serial) continue;
        // A changed trigger flag needs new fixtures because solids and triggers live in different
        // worlds.
        if (rec->dirty || rec->trigger != c.isTrigger) {
            DestroyFixtures(*rec);
            BuildFixtures(*rec);
        } else if (rec->layer != o.layer && rec->trigger) {
            // A trigger moves to the world of its new layer.
            DestroyFixtures(*rec);
            BuildFixtures(*rec);
        } else if (rec->layer != o.layer) {
            rec->layer = o.layer;
            // A solid stays in the same world on any layer, so asking the contact rules again is
            // enough.
            for (b2Fixture* f : rec->fixtures) f->Refilter();
        }
    }
    // The map's own order says nothing about age; sorting by wake order gives colliders switched
    // together a repeatable order of serials.
    std::sort(flips.begin(), flips.end(), [](const ColliderRec* a, const ColliderRec* b) { return a->order < b->order; });
    std::vector<Collider2D*> flipped;
    for (ColliderRec* rec : flips) flipped.push_back(rec->collider);
    for (Collider2D* c : flipped) ColliderChanged(*c);  // leave reports may remove later entries

    for (auto& [id, rec] : bodies_) {
        BodyRec& body = *rec;
        // A static body without a Rigidbody2D has no settings to follow. One that has lost its
        // component but is not yet static passes, and is made static.
        if (body.rb || body.body->GetType() != b2_staticBody) ApplyBodySettings(body);
        BodyPose pose = PoseOf(body.object->transform());
        // The scale is built into the fixtures' corners and radii, so a new scale means building
        // them again.
        if (!SameScale(pose.scale, body.shapeScale)) {
            body.shapeScale = pose.scale;
            for (ColliderRec* c : body.colliders) {
                DestroyFixtures(*c);
                BuildFixtures(*c);
            }
        }
        // The transform was changed from outside since the body last matched it: the body jumps
        // there and wakes, so that it reacts to its new surroundings.
        if (!SamePose(pose, body.last)) {
            body.body->SetTransform({pose.position.x, pose.position.y}, pose.angle);
            body.body->SetAwake(true);
            MoveSensors(body);
            body.last = pose;
        }
    }
}

void PhysicsWorld::ApplyEffectors(float dt) {
    // Each zone pushes each dynamic body it touched at the last step once, however many of
    // their shapes touch.
    struct Push {
        const AreaEffector2D* zone;
        std::uint64_t stamp;
        b2Vec2 force;
    };
    std::vector<Push> pushes;
    auto push = [&](ColliderRec& zoneSide, ColliderRec& other) {
        const AreaEffector2D* e = zoneSide.effector;
        // Only an enabled effector on a trigger collider pushes, and only something that still has
        // a body.
        if (!e || !e->enabled || !zoneSide.trigger || !other.body) return;
        b2Body* b = other.body->body;
        if (b->GetType() != b2_dynamicBody) return;
        Push* p = nullptr;
        for (Push& known : pushes)
            if (known.zone == e) p = &known;
        // The force is worked out at the first body the zone meets, so a random variation is drawn
        // once per step and shared by all the bodies in the zone.
        if (!p) {
            float magnitude = e->forceMagnitude;
            if (e->forceVariation != 0) {
                constexpr int kSteps = 10000;
                float u = static_cast<float>(Random::Range(0, kSteps + 1)) / kSteps;  // 0 to 1
                // Spreads the force evenly to both sides: magnitude 10 with variation 2 gives 8 at
                // u = 0, 10 at 0.5 and 12 at 1.
                magnitude += e->forceVariation * (2 * u - 1);
            }
            Vec2 d = e->Direction();
            pushes.push_back({e, ++pushStamp_, b2Vec2(d.x * magnitude, d.y * magnitude)});
            // A later push_back may move the elements, so this pointer is used within this call
            // only.
            p = &pushes.back();
        }
        if (other.body->pushStamp == p->stamp) return;
        other.body->pushStamp = p->stamp;
        PushBody(*other.body, p->force);
        // Slows the present velocity at once, in the same form as body damping, while the force
        // itself waits for the step.
        if (e->drag > 0) b->SetLinearVelocity((1.0f / (1.0f + dt * e->drag)) * b->GetLinearVelocity());
        if (e->angularDrag > 0) b->SetAngularVelocity(b->GetAngularVelocity() / (1.0f + dt * e->angularDrag));
    };
    for (const Pair& pair : pairs_) {
        // Both sides are asked, since a pair is ordered by serial and the zone may be either one;
        // two zones can also touch each other.
        if (pair.ra->effector) push(*pair.ra, *pair.rb);
        if (pair.rb->effector) push(*pair.rb, *pair.ra);
    }
}

void PhysicsWorld::WriteBack() {
    std::vector<std::uint64_t> farAway;
    for (auto& [id, rec] : bodies_) {
        BodyRec& body = *rec;
        b2Body* b = body.body;
        // Static and sleeping bodies have not moved, so their transforms are left alone.
        if (b->GetType() == b2_staticBody || !b->IsAwake()) continue;
        b2Vec2 p = b->GetPosition();
        Transform& t = body.object->transform();
        // Physics knows only x and y; the depth is read first and handed back unchanged.
        float z = t.parent() ? t.position().z : t.localPosition.z;
        t.SetPosition({p.x, p.y, z});
        float parentRot = t.parent() ? t.parent()->rotationZ() : 0.0f;
        // The body's angle is in world space and the field is relative to the parent: 90 degrees
        // under a parent turned by 30 is stored as 60.
        t.localEulerAngles.z = b->GetAngle() * kRadToDeg - parentRot;
        // Read back from the transform and not from the body, because the way through degrees and
        // parents rounds; otherwise the next sync would take the rounding for a move.
        body.last = PoseOf(t);
        MoveSensors(body);
        // Only noted here, since switching an object off can remove entries from the map being
        // walked.
        if (std::fabs(p.x) > kWorldLimit || std::fabs(p.y) > kWorldLimit) farAway.push_back(id);
    }
    for (std::uint64_t id : farAway) {
        // Looked up again by id, as switching off an earlier object may have removed this one too.
        auto it = bodies_.find(id);
        if (it == bodies_.end()) continue;
        GameObject& o = *it->second->object;
        b2Vec2 p = it->second->body->GetPosition();
        Log::Error("physics: " + Engine::PathOf(o) + " left the world at (" + std::to_string(p.x) + ", " +
                   std::to_string(p.y) + ") and was switched off");
        o.SetActive(false);
        // A body that stays behind (its Rigidbody2D switched off alone) stops where it is.
        if (auto again = bodies_.find(id); again != bodies_.end()) {
            again->second->body->SetLinearVelocity(b2Vec2_zero);
            again->second->body->SetAwake(false);
        }
    }
}

void PhysicsWorld::FindPairs(std::vector<Pair>& out) {
    // A pair of two triggers is looked at once, from the one that joined first; it touches when
    // either shape, asked first, says so. A trigger searches the solid world only when it holds a
    // layer the trigger meets, and the trigger worlds of the layers it meets.
    struct Query : b2QueryCallback {
        const ContactRules* rules;
        b2Fixture* self;
        b2AABB box;
        ColliderRec* rec;
        std::vector<Pair>* out;
        bool ReportFixture(b2Fixture* f) override {
            ColliderRec* other = ContactRules::RecOf(f);
            if (other->body == rec->body || !other->serial) return true;  // the same object
            bool bothTriggers = f->IsSensor();
            if (bothTriggers && other->serial < rec->serial) return true;  // the other one reports it
            if (!rules->Collide(rec->layer, other->layer)) return true;
            // The query finds shapes by enlarged boxes; this compares the closer ones before the
            // costlier shape test.
            if (!b2TestOverlap(box, f->GetAABB(0))) return true;
            const b2Transform& at = self->GetBody()->GetTransform();
            const b2Transform& otherAt = f->GetBody()->GetTransform();
            if (!ShapesOverlap(self->GetShape(), at, f->GetShape(), otherAt) &&
                !(bothTriggers && ShapesOverlap(f->GetShape(), otherAt, self->GetShape(), at)))
                return true;
            std::uint64_t s = other->serial;
            // The smaller serial goes first whichever side found the contact, so a trigger 7
            // touching a solid 3 is stored as 3, 7.
            out->push_back(rec->serial < s ? Pair{rec->serial, s, rec, other} : Pair{s, rec->serial, other, rec});
            return true;
        }
    } query;
    query.rules = rules_.get();
    query.out = &out;
    std::uint32_t solidLayers = 0, triggerLayers = 0;
    // Collects the layers that hold fixtures at all, so the loop below can pass over searches that
    // could find nothing.
    for (const ColliderRec* rec : inWorld_)
        if (!rec->fixtures.empty()) (rec->trigger ? triggerLayers : solidLayers) |= 1u << ValidLayer(rec->layer);
    for (ColliderRec* rec : inWorld_) {
        if (!rec->trigger) continue;
        std::uint32_t meets = collide_[ValidLayer(rec->layer)];
        bool withSolids = (meets & solidLayers) != 0;
        std::uint32_t withTriggers = meets & triggerLayers;
        if (!withSolids && !withTriggers) continue;
        query.rec = rec;
        for (b2Fixture* f : rec->fixtures) {
            query.self = f;
            query.box = f->GetAABB(0);
            if (withSolids) world_->QueryAABB(&query, query.box);
            // A bit set here comes from a trigger that has fixtures, and building those created
            // the layer's world, so the pointer is not null.
            for (int layer = 0; layer < 32; ++layer)
                if ((withTriggers >> layer) & 1u) triggers_[layer]->QueryAABB(&query, query.box);
        }
    }
    // Colliders of several pieces can yield the same pair many times. Sorting brings the copies
    // together for unique and gives Deliver the order its merge needs.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Tells the object of pair.a first, then that of pair.b, each about the other's collider.
void PhysicsWorld::SendBoth(int kind, const Pair& pair, bool checked) {
    // Unless a collider left the world since the reports began, the records are those of the
    // pair; otherwise they are looked up again by serial.
    for (int side = 0; side < 2; ++side) {
        ColliderRec* self = side == 0 ? pair.ra : pair.rb;
        ColliderRec* other = side == 0 ? pair.rb : pair.ra;
        if (checked) {
            self = Find(side == 0 ? pair.a : pair.b);
            other = Find(side == 0 ? pair.b : pair.a);
            // One of the two has left, and Leave has already sent their exit.
            if (!self || !other) return;
        }
        GameObject& o = self->collider->gameObject();
        Collider2D& with = *other->collider;
        std::uint64_t stamp = leaves_;
        for (size_t i = 0; i < o.components().size(); ++i) {
            Hook(static_cast<ReportKind>(kind), *o.components()[i], with);
            // A collider that left the world meanwhile has sent its leave; nothing more of this.
            if (leaves_ != stamp) {
                // Some collider left during the hook. If it was neither of these the reports go
                // on, but the records for the second side are looked up again.
                if (!Find(pair.a) || !Find(pair.b)) return;
                stamp = leaves_;
                checked = true;
            }
        }
    }
}

void PhysicsWorld::Deliver(const std::vector<Pair>& now) {
    // Weak references, since a hook run for one exit may destroy colliders named in a later one.
    std::vector<std::pair<Weak<Collider2D>, Weak<Collider2D>>> exits;
    std::vector<const Pair*> enters, stays;
    size_t i = 0, k = 0;
    // Merges two sorted lists: old pairs 1-2 and 1-3 against new pairs 1-3 and 2-4 give an exit
    // for 1-2, a stay for 1-3 and an enter for 2-4.
    while (i < pairs_.size() || k < now.size()) {
        if (k == now.size() || (i < pairs_.size() && pairs_[i] < now[k])) {
            exits.emplace_back(pairs_[i].ra->collider, pairs_[i].rb->collider);
            ++i;
        } else if (i == pairs_.size() || now[k] < pairs_[i]) {
            enters.push_back(&now[k++]);
        } else {
            stays.push_back(&now[k++]);
            ++i;
        }
    }
    // Stored before any report goes out, so a collider that leaves from within a hook finds its
    // current pairs and reports their exits. The lists above point into `now`, which stays
    // untouched.
    pairs_ = now;
    std::uint64_t start = leaves_;
    // Exits go first, then enters, then stays, so a behaviour hears that one contact ended before
    // it hears of a new one.
    for (auto& [a, b] : exits) {
        SendWhileAlive(kExit, a, b);
        SendWhileAlive(kExit, b, a);
    }
    // A pair whose collider left the world while reports ran has already reported its leave.
    auto send = [&](ReportKind kind, const Pair& p) {
        // While no collider has left, every pair still stands and the search can be spared.
        bool changed = leaves_ != start;
        if (changed && !std::binary_search(pairs_.begin(), pairs_.end(), p)) return;
        SendBoth(kind, p, changed);
    };
    for (const Pair* p : enters) send(kEnter, *p);
    for (const Pair* p : stays) send(kStay, *p);
}

// With the list empty, Leave finds no partners and the next Deliver no old pairs, so neither sends
// an exit.
void PhysicsWorld::SceneUnloading() {
    // Objects of a scene that is left report nothing to each other on the way out.
    pairs_.clear();
}

// ---- queries --------------------------------------------------------------------------------

Collider2D* PhysicsWorld::OverlapCircle(Vec2 point, float radius, std::uint32_t layerMask) const {
    // The negated comparison also refuses a NaN radius; radius 0 is allowed and asks about a
    // single point.
    if (!(radius >= 0) || !std::isfinite(radius) || !std::isfinite(point.x) || !std::isfinite(point.y)) return nullptr;
    struct Query : b2QueryCallback {
        b2CircleShape circle;
        b2Transform at;
        std::uint32_t mask = 0;
        ColliderRec* found = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            ColliderRec* rec = ContactRules::RecOf(f);
            // Reads the object's layer as it is now and not the one recorded at the last step, so
            // a layer just changed in code already counts.
            if (!rec->serial || !((mask >> ValidLayer(rec->collider->gameObject().layer)) & 1u)) return true;
            // Among several hits the lowest serial wins, the collider that joined first, so the
            // answer does not depend on the order in which Box2D visits shapes.
            if (found && found->serial < rec->serial) return true;
            if (ShapesOverlap(&circle, at, f->GetShape(), f->GetBody()->GetTransform())) found = rec;
            return true;
        }
    } query;
    query.circle.m_radius = radius;
    // The transform carries the position, and the circle's own centre stays at its origin.
    query.at.Set({point.x, point.y}, 0);
    query.mask = layerMask;
    b2AABB box;
    box.lowerBound = {point.x - radius, point.y - radius};
    box.upperBound = {point.x + radius, point.y + radius};
    world_->QueryAABB(&query, box);
    // The same query object goes through all the worlds, so the best hit so far carries over from
    // solids to triggers.
    for (auto& w : triggers_)
        if (w) w->QueryAABB(&query, box);
    return query.found ? query.found->collider : nullptr;
}

GameObject* PhysicsWorld::HitTest(Vec2 screen) {
    Engine& engine = Engine::Current();
    // Without a conversion function, screen coordinates are taken as world coordinates.
    Vec2 world = engine.ScreenToWorld ? engine.ScreenToWorld(screen) : screen;
    GameObject* best = nullptr;
    int bestOrder = 0;
    std::vector<int> bestKey;
    for (ColliderRec* rec : inWorld_) {
        Collider2D& c = *rec->collider;
        // Tests against the current transform, so an object moved since the last step is hit where
        // it is now. Edge colliders are never hit.
        if (!c.OverlapPoint(world)) continue;
        GameObject& o = c.gameObject();
        // Another collider of the object that already leads cannot change the result.
        if (&o == best) continue;
        int order = SortingOrderOf(o);
        std::vector<int> key = HierarchyKey(o);
        // The higher sorting order wins; on a tie the object later in the hierarchy does, so a
        // child beats its parent and a later sibling an earlier one.
        if (!best || order > bestOrder || (order == bestOrder && key > bestKey)) {
            best = &o;
            bestOrder = order;
            bestKey = std::move(key);
        }
    }
    return best;
}

// ---- Physics2D ------------------------------------------------------------------------------

Collider2D* Physics2D::OverlapCircle(Vec2 point, float radius, int layerMask) {
    PhysicsWorld* w = PhysicsWorld::Current();
    // The mask is taken bit by bit, so -1 from a caller means all 32 layers.
    return w ? w->OverlapCircle(point, radius, static_cast<std::uint32_t>(layerMask)) : nullptr;
}

void Physics2D::SetLayerCollision(int a, int b, bool collide) {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetLayerCollision(a, b, collide);
}

void Physics2D::SetGravity(Vec2 g) {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetGravity(g);
}

Vec2 Physics2D::gravity() {
    PhysicsWorld* w = PhysicsWorld::Current();
    // Without a physics world this gives the gravity a new world would start with.
    return w ? w->gravity() : kDefaultGravity;
}

}  // namespace zb
