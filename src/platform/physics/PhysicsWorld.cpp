#include "platform/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <fstream>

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
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
constexpr float kDefaultFriction = 0.4f;
/// Scale changes smaller than this keep the shapes as they are.
constexpr float kScaleEpsilon = 1e-6f;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr Vec2 kDefaultGravity{0, -9.81f};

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
    return std::fabs(area2) > 2e-6f;
}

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
    std::reverse(key.begin(), key.end());
    return key;
}

int SortingOrderOf(const GameObject& o) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (auto* sprite = t->gameObject().GetComponent<SpriteRenderer>()) return sprite->sortingOrder;
    return 0;
}

enum ReportKind { kEnter, kStay, kExit };

/// Sends one trigger report to the behaviours of `self`'s object, with `other`.
void Send(ReportKind kind, Collider2D& self, Collider2D& other) {
    GameObject& o = self.gameObject();
    Weak<Collider2D> otherAlive(&other);
    for (size_t i = 0; i < o.components().size(); ++i) {
        if (!otherAlive) return;
        Component* c = o.components()[i].get();
        switch (kind) {
            case kEnter: c->OnTriggerEnter2D(other); break;
            case kStay: c->OnTriggerStay2D(other); break;
            case kExit: c->OnTriggerExit2D(other); break;
        }
    }
}

void SendBoth(ReportKind kind, const Weak<Collider2D>& a, const Weak<Collider2D>& b) {
    if (a && b) Send(kind, *a.get(), *b.get());
    if (a && b) Send(kind, *b.get(), *a.get());
}
}  // namespace

struct PhysicsWorld::ColliderRec {
    Collider2D* collider = nullptr;
    std::uint64_t serial = 0;  // 0 while out of the world
    BodyRec* body = nullptr;
    std::vector<b2Fixture*> fixtures;
    AreaEffector2D* effector = nullptr;  // the force zone on the same object, looked up on entry
    std::vector<std::uint64_t> touching;  // serials touched at the last step (triggers only)
    int layer = 0;
    bool trigger = false;
    bool dirty = false;     // shape fields changed in code
    bool reported = false;  // the shape fault was logged
};

struct PhysicsWorld::BodyRec {
    GameObject* object = nullptr;
    b2Body* body = nullptr;
    std::vector<ColliderRec*> colliders;
    BodyPose last;     // the transform's pose when the body last matched it
    Vec2 shapeScale;   // the scale the shapes were built at
    float appliedMass = -1;
    bool massDirty = true;
    std::uint64_t pushStamp = 0;
};

/// Box2D asks this before two solid shapes may collide: the layer matrix, and no contacts at
/// all for triggers (their overlaps are found by the world itself, for every kind of body).
class ContactRules : public b2ContactFilter {
public:
    explicit ContactRules(const std::uint32_t* matrix) : matrix_(matrix) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        if (a->IsSensor() || b->IsSensor()) return false;
        return Collide(a, b);
    }
    bool Collide(b2Fixture* a, b2Fixture* b) const {
        int la = LayerOf(a), lb = LayerOf(b);
        return (matrix_[la] >> lb) & 1u;
    }
    static int LayerOf(b2Fixture* f) {
        auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
        return ValidLayer(c->gameObject().layer);
    }

private:
    const std::uint32_t* matrix_;
};

namespace {
Collider2D* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }
}  // namespace

// ---- life and settings ----------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : world_(std::make_unique<b2World>(b2Vec2(kDefaultGravity.x, kDefaultGravity.y))) {
    std::fill(std::begin(collide_), std::end(collide_), kAllLayers);
    rules_ = std::make_unique<ContactRules>(collide_);
    world_->SetContactFilter(rules_.get());
}

PhysicsWorld::~PhysicsWorld() {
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
        collide_[a] |= 1u << b;
        collide_[b] |= 1u << a;
    } else {
        collide_[a] &= ~(1u << b);
        collide_[b] &= ~(1u << a);
    }
    for (auto& [serial, rec] : bySerial_)
        for (b2Fixture* f : rec->fixtures) f->Refilter();
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (collide_[a] >> b) & 1u;
}

bool PhysicsWorld::LoadSettings(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) return true;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    std::string name = file.filename().string();
    if (j.is_discarded() || !j.is_object()) return error = name + ": not a JSON object", false;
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
    std::fill(std::begin(collide_), std::end(collide_), kAllLayers);
    for (auto [a, b] : ignore) SetLayerCollision(a, b, false);
    SetLayerCollision(0, 0, true);  // refilters the world once more
    return true;
}

int PhysicsWorld::colliderCount() const { return static_cast<int>(bySerial_.size()); }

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
    BodyPose pose = PoseOf(object.transform());
    b2BodyDef def;
    Rigidbody2D* rb = ActiveBody(object);
    def.type = rb ? ToB2(rb->bodyType) : b2_staticBody;
    def.position = {pose.position.x, pose.position.y};
    def.angle = pose.angle;
    rec->body = world_->CreateBody(&def);
    rec->last = pose;
    rec->shapeScale = pose.scale;
    BodyRec& ref = *rec;
    bodies_.emplace(object.id(), std::move(rec));
    ApplyBodySettings(ref);
    return ref;
}

void PhysicsWorld::ReleaseBodyIfUnused(BodyRec& body) {
    if (!body.colliders.empty() || ActiveBody(*body.object)) return;
    world_->DestroyBody(body.body);
    bodies_.erase(body.object->id());
}

void PhysicsWorld::ApplyBodySettings(BodyRec& rec) {
    Rigidbody2D* rb = ActiveBody(*rec.object);
    b2Body* b = rec.body;
    b2BodyType type = rb ? ToB2(rb->bodyType) : b2_staticBody;
    if (b->GetType() != type) {
        b->SetType(type);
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
    if (type != b2_dynamicBody || (!rec.massDirty && rec.appliedMass == rb->mass)) return;
    b->ResetMassData();
    b2MassData md;
    b->GetMassData(&md);
    float mass = rb->mass > 0 ? rb->mass : 1.0f;
    if (md.mass > 0) {
        md.I *= mass / md.mass;
    } else {
        md.center = b2Vec2_zero;
        md.I = 0;
    }
    md.mass = mass;
    b->SetMassData(&md);
    rec.appliedMass = rb->mass;
    rec.massDirty = false;
}

void PhysicsWorld::BodyChanged(GameObject& object) {
    auto it = bodies_.find(object.id());
    if (it != bodies_.end()) {
        ApplyBodySettings(*it->second);
        ReleaseBodyIfUnused(*it->second);
    } else if (ActiveBody(object)) {
        EnsureBody(object);
    }
}

// ---- colliders ------------------------------------------------------------------------------

void PhysicsWorld::ColliderAwake(Collider2D& c) {
    c.world_ = this;
    auto rec = std::make_unique<ColliderRec>();
    rec->collider = &c;
    known_[&c] = std::move(rec);
}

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
    if (it->second->serial) Leave(*it->second, true);
    known_.erase(&c);  // the leave reports may have run code; look the entry up again
    c.world_ = nullptr;
}

void PhysicsWorld::ShapeChanged(Collider2D& c) {
    auto it = known_.find(&c);
    if (it != known_.end()) it->second->dirty = true;
}

void PhysicsWorld::Enter(ColliderRec& rec) {
    GameObject& o = rec.collider->gameObject();
    BodyRec& body = EnsureBody(o);
    rec.serial = nextSerial_++;
    rec.body = &body;
    rec.effector = o.GetComponent<AreaEffector2D>();
    rec.touching.clear();
    body.colliders.push_back(&rec);
    bySerial_[rec.serial] = &rec;
    BuildFixtures(rec);
}

void PhysicsWorld::Leave(ColliderRec& rec, bool report) {
    std::uint64_t serial = rec.serial;
    std::vector<std::pair<Weak<Collider2D>, Weak<Collider2D>>> left;
    auto keep = std::remove_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) {
        if (p.a != serial && p.b != serial) return false;
        auto a = bySerial_.find(p.a), b = bySerial_.find(p.b);
        if (a != bySerial_.end() && b != bySerial_.end()) left.emplace_back(a->second->collider, b->second->collider);
        return true;
    });
    pairs_.erase(keep, pairs_.end());
    DestroyFixtures(rec);
    bySerial_.erase(serial);
    rec.serial = 0;
    rec.touching.clear();
    rec.effector = nullptr;
    BodyRec* body = rec.body;
    rec.body = nullptr;
    if (body) {
        auto& list = body->colliders;
        list.erase(std::remove(list.begin(), list.end(), &rec), list.end());
        ReleaseBodyIfUnused(*body);
    }
    // Reports go out once the world is consistent again: they may switch other objects.
    if (report)
        for (auto& [a, b] : left) SendBoth(kExit, a, b);
}

void PhysicsWorld::BuildFixtures(ColliderRec& rec) {
    Collider2D& c = *rec.collider;
    BodyRec& body = *rec.body;
    rec.trigger = c.isTrigger;
    rec.layer = c.gameObject().layer;
    rec.dirty = false;
    std::vector<ShapePiece> pieces;
    std::string error;
    if (!c.Pieces(body.shapeScale, pieces, error)) {
        if (!rec.reported)
            Log::Error("physics: " + Engine::PathOf(c.gameObject()) + ": " + std::string(c.TypeName()) + ": " + error +
                       "; the collider is left out");
        rec.reported = true;
        return;
    }
    b2FixtureDef def;
    def.isSensor = c.isTrigger;
    def.density = 1;
    def.friction = kDefaultFriction;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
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
                edge.SetTwoSided({piece.points[0].x, piece.points[0].y}, {piece.points[1].x, piece.points[1].y});
                def.shape = &edge;
                break;
        }
        rec.fixtures.push_back(body.body->CreateFixture(&def));
    }
    body.massDirty = true;
    ApplyBodySettings(body);
}

void PhysicsWorld::DestroyFixtures(ColliderRec& rec) {
    if (!rec.body) return;
    for (b2Fixture* f : rec.fixtures) rec.body->body->DestroyFixture(f);
    rec.fixtures.clear();
    rec.body->massDirty = true;
}

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::PhysicsStep(float dt) {
    SyncFromTransforms();
    ApplyEffectors(dt);
    world_->Step(dt, kVelocityIterations, kPositionIterations);
    WriteBack();
    std::vector<Pair> now;
    FindPairs(now);
    Deliver(now);
}

void PhysicsWorld::SyncFromTransforms() {
    // Colliders switched on or off by their own flag, or changed in code.
    std::vector<Collider2D*> flips;
    for (auto& [collider, rec] : known_) {
        Collider2D& c = *rec->collider;
        GameObject& o = c.gameObject();
        bool want = c.enabled && o.activeInHierarchy() && !o.destroyed();
        if (want != (rec->serial != 0)) {
            flips.push_back(&c);
            continue;
        }
        if (!rec->serial) continue;
        if (rec->dirty || rec->trigger != c.isTrigger) {
            DestroyFixtures(*rec);
            BuildFixtures(*rec);
        } else if (rec->layer != o.layer) {
            rec->layer = o.layer;
            for (b2Fixture* f : rec->fixtures) f->Refilter();
        }
    }
    for (Collider2D* c : flips) ColliderChanged(*c);

    for (auto& [id, rec] : bodies_) {
        BodyRec& body = *rec;
        if (ActiveBody(*body.object) || body.body->GetType() != b2_staticBody) ApplyBodySettings(body);
        BodyPose pose = PoseOf(body.object->transform());
        if (!SameScale(pose.scale, body.shapeScale)) {
            body.shapeScale = pose.scale;
            for (ColliderRec* c : body.colliders) {
                DestroyFixtures(*c);
                BuildFixtures(*c);
            }
        }
        if (!SamePose(pose, body.last)) {
            body.body->SetTransform({pose.position.x, pose.position.y}, pose.angle);
            body.body->SetAwake(true);
            body.last = pose;
        }
    }
}

void PhysicsWorld::ApplyEffectors(float dt) {
    std::map<const AreaEffector2D*, std::uint64_t> stamps;
    for (auto& [serial, rec] : bySerial_) {
        AreaEffector2D* e = rec->effector;
        if (!e || !e->enabled || !rec->trigger || rec->touching.empty()) continue;
        auto [it, fresh] = stamps.emplace(e, 0);
        if (fresh) it->second = ++pushStamp_;
        std::uint64_t stamp = it->second;
        float magnitude = e->forceMagnitude;
        if (e->forceVariation != 0) {
            constexpr int kSteps = 10000;
            float u = static_cast<float>(Random::Range(0, kSteps + 1)) / kSteps;  // 0 to 1
            magnitude += e->forceVariation * (2 * u - 1);
        }
        Vec2 d = e->Direction();
        b2Vec2 force(d.x * magnitude, d.y * magnitude);
        for (std::uint64_t other : rec->touching) {
            auto o = bySerial_.find(other);
            if (o == bySerial_.end() || !o->second->body) continue;
            BodyRec& body = *o->second->body;
            b2Body* b = body.body;
            if (b->GetType() != b2_dynamicBody || body.pushStamp == stamp) continue;
            body.pushStamp = stamp;
            b->ApplyForceToCenter(force, true);
            if (e->drag > 0) b->SetLinearVelocity((1.0f / (1.0f + dt * e->drag)) * b->GetLinearVelocity());
            if (e->angularDrag > 0) b->SetAngularVelocity(b->GetAngularVelocity() / (1.0f + dt * e->angularDrag));
        }
    }
}

void PhysicsWorld::WriteBack() {
    std::vector<std::uint64_t> farAway;
    for (auto& [id, rec] : bodies_) {
        BodyRec& body = *rec;
        b2Body* b = body.body;
        if (b->GetType() == b2_staticBody || !b->IsAwake()) continue;
        b2Vec2 p = b->GetPosition();
        Transform& t = body.object->transform();
        t.SetPosition({p.x, p.y, t.position().z});
        float parentRot = t.parent() ? t.parent()->rotationZ() : 0.0f;
        t.localEulerAngles.z = b->GetAngle() * kRadToDeg - parentRot;
        body.last = PoseOf(t);
        if (std::fabs(p.x) > kWorldLimit || std::fabs(p.y) > kWorldLimit) farAway.push_back(id);
    }
    for (std::uint64_t id : farAway) {
        auto it = bodies_.find(id);
        if (it == bodies_.end()) continue;
        GameObject& o = *it->second->object;
        b2Vec2 p = it->second->body->GetPosition();
        Log::Error("physics: " + Engine::PathOf(o) + " left the world at (" + std::to_string(p.x) + ", " +
                   std::to_string(p.y) + ") and was switched off");
        o.SetActive(false);
        // A child of a switched-off parent is still out; any body that stays behind stops.
        if (auto again = bodies_.find(id); again != bodies_.end()) {
            again->second->body->SetLinearVelocity(b2Vec2_zero);
            again->second->body->SetAwake(false);
        }
    }
}

void PhysicsWorld::FindPairs(std::vector<Pair>& out) {
    struct Query : b2QueryCallback {
        const ContactRules* rules;
        b2Fixture* self;
        ColliderRec* rec;
        const std::map<const Collider2D*, std::unique_ptr<ColliderRec>>* known;
        std::vector<Pair>* out;
        bool ReportFixture(b2Fixture* f) override {
            if (f->GetBody() == self->GetBody()) return true;  // the same object
            Collider2D* other = ColliderOf(f);
            if (&other->gameObject() == &rec->collider->gameObject()) return true;
            if (!rules->Collide(self, f)) return true;
            if (!b2TestOverlap(self->GetShape(), 0, f->GetShape(), 0, self->GetBody()->GetTransform(),
                               f->GetBody()->GetTransform()))
                return true;
            auto it = known->find(other);
            if (it == known->end() || !it->second->serial) return true;
            std::uint64_t s = it->second->serial;
            out->push_back(rec->serial < s ? Pair{rec->serial, s} : Pair{s, rec->serial});
            rec->touching.push_back(s);
            return true;
        }
    } query;
    query.rules = rules_.get();
    query.known = &known_;
    query.out = &out;
    for (auto& [serial, rec] : bySerial_) {
        rec->touching.clear();
        if (!rec->trigger) continue;
        query.rec = rec;
        for (b2Fixture* f : rec->fixtures) {
            query.self = f;
            world_->QueryAABB(&query, f->GetAABB(0));
        }
        std::sort(rec->touching.begin(), rec->touching.end());
        rec->touching.erase(std::unique(rec->touching.begin(), rec->touching.end()), rec->touching.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void PhysicsWorld::Deliver(const std::vector<Pair>& now) {
    std::vector<std::pair<Weak<Collider2D>, Weak<Collider2D>>> exits;
    std::vector<Pair> enters, stays;
    size_t i = 0, k = 0;
    while (i < pairs_.size() || k < now.size()) {
        if (k == now.size() || (i < pairs_.size() && pairs_[i] < now[k])) {
            auto a = bySerial_.find(pairs_[i].a), b = bySerial_.find(pairs_[i].b);
            if (a != bySerial_.end() && b != bySerial_.end()) exits.emplace_back(a->second->collider, b->second->collider);
            ++i;
        } else if (i == pairs_.size() || now[k] < pairs_[i]) {
            enters.push_back(now[k++]);
        } else {
            stays.push_back(now[k++]);
            ++i;
        }
    }
    pairs_ = now;
    for (auto& [a, b] : exits) SendBoth(kExit, a, b);
    // A collider that left the world while reports ran has already reported its leave.
    auto send = [this](ReportKind kind, const Pair& p) {
        if (!std::binary_search(pairs_.begin(), pairs_.end(), p)) return;
        auto a = bySerial_.find(p.a), b = bySerial_.find(p.b);
        if (a == bySerial_.end() || b == bySerial_.end()) return;
        SendBoth(kind, a->second->collider, b->second->collider);
    };
    for (const Pair& p : enters) send(kEnter, p);
    for (const Pair& p : stays) send(kStay, p);
}

void PhysicsWorld::SceneUnloading() {
    // Objects of a scene that is left report nothing to each other on the way out.
    pairs_.clear();
    for (auto& [serial, rec] : bySerial_) rec->touching.clear();
}

// ---- queries --------------------------------------------------------------------------------

Collider2D* PhysicsWorld::OverlapCircle(Vec2 point, float radius, std::uint32_t layerMask) const {
    if (!(radius >= 0) || !std::isfinite(radius) || !std::isfinite(point.x) || !std::isfinite(point.y)) return nullptr;
    struct Query : b2QueryCallback {
        b2CircleShape circle;
        b2Transform at;
        std::uint32_t mask = 0;
        const std::map<const Collider2D*, std::unique_ptr<ColliderRec>>* known;
        std::uint64_t best = 0;
        Collider2D* found = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = ColliderOf(f);
            if (!((mask >> ValidLayer(c->gameObject().layer)) & 1u)) return true;
            if (!b2TestOverlap(&circle, 0, f->GetShape(), 0, at, f->GetBody()->GetTransform())) return true;
            auto it = known->find(c);
            if (it == known->end() || !it->second->serial) return true;
            if (!found || it->second->serial < best) {
                best = it->second->serial;
                found = c;
            }
            return true;
        }
    } query;
    query.circle.m_radius = radius;
    query.at.Set({point.x, point.y}, 0);
    query.mask = layerMask;
    query.known = &known_;
    b2AABB box;
    box.lowerBound = {point.x - radius, point.y - radius};
    box.upperBound = {point.x + radius, point.y + radius};
    world_->QueryAABB(&query, box);
    return query.found;
}

GameObject* PhysicsWorld::HitTest(Vec2 screen) {
    Engine& engine = Engine::Current();
    Vec2 world = engine.ScreenToWorld ? engine.ScreenToWorld(screen) : screen;
    GameObject* best = nullptr;
    int bestOrder = 0;
    std::vector<int> bestKey;
    for (auto& [serial, rec] : bySerial_) {
        Collider2D& c = *rec->collider;
        if (!c.OverlapPoint(world)) continue;
        GameObject& o = c.gameObject();
        if (&o == best) continue;
        int order = SortingOrderOf(o);
        std::vector<int> key = HierarchyKey(o);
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
    return w ? w->gravity() : kDefaultGravity;
}

}  // namespace zb
