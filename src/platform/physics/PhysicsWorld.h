#pragma once
// The 2D physics world: the bridge to Box2D and the only code that speaks to it.
//
// The app adds it once at start-up (`engine.AddSystem<PhysicsWorld>()`, before the first scene);
// it outlives scene loads. Each physics step (one of 1/60 s per frame while the time scale is
// above 0) runs in this order:
//   1. transforms moved by code since the last step teleport their bodies; field changes of
//      bodies and colliders are taken up
//   2. force zones push the dynamic bodies they touched at the end of the last step
//   3. Box2D steps (a dynamic body with no solid shape is moved by the world itself, with the
//      same sums Box2D would use for it)
//   4. moving bodies write their position and rotation back to their transforms; a body beyond
//      kWorldLimit units is switched off (with a log line)
//   5. trigger contacts are found and reported: first every leave, then every enter, then every
//      stay, each in the order in which the colliders joined the world. Each report goes to the
//      behaviours of both objects, each with the other collider.
// A collider that leaves the world while it touches others (its object switched off or removed,
// its `enabled` flag cleared) reports the leave at once, to both sides. A pair reports enter on
// the step it starts touching and stay on every later step while it touches.
//
// Triggers report against every other collider, whatever the two bodies are, unless the layer
// matrix keeps the two layers apart; colliders of the same object never report each other.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

class b2World;
class b2Body;
class b2Fixture;
struct b2Vec2;

namespace zb {

class Collider2D;
class Rigidbody2D;
class AreaEffector2D;
class ContactRules;

class PhysicsWorld : public EngineSystem {
public:
    /// Bodies farther than this from the origin, in world units, are switched off.
    static constexpr float kWorldLimit = 1000.0f;
    /// Pointer hit-testing comes after the UI's (which asks first with a higher priority).
    static constexpr int kHitPriority = 0;

    PhysicsWorld();
    ~PhysicsWorld() override;

    // ---- settings ----
    /// Gravity in world units per second squared; (0, -9.81) unless set.
    void SetGravity(Vec2 gravity);
    Vec2 gravity() const;
    /// Lets two layers (0 to 31) collide and report contacts, or keeps them apart. Every pair of
    /// layers collides unless set otherwise. Layers outside 0 to 31 are ignored.
    void SetLayerCollision(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const;
    /// Reads the physics settings of the content: {"gravity": [x, y], "ignore": [[a, b], ...]}
    /// (each pair of layers that never collide). Returns false with `error` naming the fault;
    /// nothing is changed then. A missing file keeps the defaults and is not an error.
    bool LoadSettings(const std::filesystem::path& file, std::string& error);

    // ---- queries ----
    /// The first collider (in the order colliders joined the world) that overlaps the circle and
    /// lies on a layer of `layerMask` (bit n: layer n), or nullptr. Triggers count. Uses the
    /// positions of the last physics step.
    Collider2D* OverlapCircle(Vec2 point, float radius, std::uint32_t layerMask) const;
    /// Number of colliders in the world.
    int colliderCount() const;

    // ---- EngineSystem ----
    void PhysicsStep(float dt) override;
    /// The topmost collider under a screen point: highest sorting order of the object's sprite
    /// (or the nearest ancestor's; 0 without one), then the latest in hierarchy order. Uses the
    /// objects' current transforms. Switched-off colliders take no press.
    GameObject* HitTest(Vec2 screen) override;
    int HitPriority() const override { return kHitPriority; }
    void SceneUnloading() override;

    /// The world of the running engine, or nullptr when it has none.
    static PhysicsWorld* Current();

    // ---- used by the physics components ----
    void ColliderAwake(Collider2D& c);
    void ColliderChanged(Collider2D& c);  // active or enabled may have changed
    void ColliderRemoved(Collider2D& c);
    void ShapeChanged(Collider2D& c);
    /// A Rigidbody2D came, went or was switched on or off.
    void BodyChanged(GameObject& object);
    b2Body* BodyOf(const GameObject& object) const;
    /// Pushes the centre of the object's dynamic body with a force for the next step, waking it.
    void AddForce(const GameObject& object, Vec2 force);
    bool InWorld(const Collider2D& c) const;

private:
    friend class ContactRules;
    struct BodyRec;
    struct ColliderRec;
    /// Two touching colliders: their serials (a < b) and their records.
    struct Pair {
        std::uint64_t a, b;
        ColliderRec* ra;
        ColliderRec* rb;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
    };

    BodyRec& EnsureBody(GameObject& object);
    void ReleaseBodyIfUnused(BodyRec& body);
    void Enter(ColliderRec& rec);
    void Leave(ColliderRec& rec, bool report);
    void BuildFixtures(ColliderRec& rec);
    void DestroyFixtures(ColliderRec& rec);
    void ApplyBodySettings(BodyRec& body);
    /// A dynamic body with no solid shape (a trigger's) meets nothing in the stepped world: it is
    /// kept out of Box2D's step, which would solve it as an island of its own, and moved here.
    void SetFree(BodyRec& body);
    void PushBody(BodyRec& body, b2Vec2 force);
    /// Moves the free bodies by one step; true when some other body still needs Box2D's step.
    bool MoveFreeBodies(float dt);
    void MoveSensors(BodyRec& body);
    void SyncFromTransforms();
    void ApplyEffectors(float dt);
    void WriteBack();
    void FindPairs(std::vector<Pair>& out);
    void Deliver(const std::vector<Pair>& now);
    void SendBoth(int kind, const Pair& pair, bool checked);
    ColliderRec* Find(std::uint64_t serial) const;

    /// The world that holds the triggers of `layer`, made when the first one joins.
    b2World& TriggerWorld(int layer);

    // Solid shapes live in the world that Box2D steps; triggers in worlds of their own, one per
    // layer, that are only searched: Box2D spends no time on contacts it would throw away, and a
    // trigger searches only the layers it meets.
    std::unique_ptr<b2World> world_;
    std::unique_ptr<b2World> triggers_[32];
    std::uint32_t triggersTold_ = 0;  // trigger worlds (by layer bit) told of a new or moved shape since their last step
    std::unique_ptr<ContactRules> rules_;
    std::map<std::uint64_t, std::unique_ptr<BodyRec>> bodies_;                    // by object id
    std::unordered_map<const Collider2D*, std::unique_ptr<ColliderRec>> known_;  // Awake to removal
    std::vector<ColliderRec*> inWorld_;                                          // by serial
    std::vector<Pair> pairs_;                                                    // touching, sorted
    std::uint32_t collide_[32];                                                  // layer matrix rows
    std::uint64_t nextSerial_ = 1;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t pushStamp_ = 0;
    std::uint64_t leaves_ = 0;  // colliders that left the world so far
};

/// The game's view of the physics world (no-ops and empty answers without a world).
struct Physics2D {
    /// True (the collider) when some collider on a layer of `layerMask` overlaps the circle at
    /// `point` with `radius`, world units, at the positions of the last physics step.
    static Collider2D* OverlapCircle(Vec2 point, float radius, int layerMask);
    static void SetLayerCollision(int a, int b, bool collide);
    static void SetGravity(Vec2 gravity);
    static Vec2 gravity();
};

/// The bit of a layer in a layer mask.
constexpr int LayerBit(int layer) { return layer >= 0 && layer < 32 ? static_cast<int>(1u << layer) : 0; }

}  // namespace zb
