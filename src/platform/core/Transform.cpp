/*
 * Works out world values from local ones by walking up the parent chain on each call; nothing is
 * cached, so a changed local field shows in the next read. In the plane, x and y go through affine
 * matrices, while z is simply summed. The tree is held from both ends, the parent pointer and the
 * parent's ordered child list, with parentless objects listed by the engine instead, so SetParent
 * changes these together. IsChildOf guards that step, since a cycle would make the upward walks
 * endless.
 */
#include "platform/core/Transform.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace zb {

const Lifetime& Transform::lifetime() const { return owner_->lifetime(); }

namespace {
// A half turn about x or y mirrors the object in the plane; other angles about those axes
// foreshorten it, as an orthographic view of the turned object would.
Vec2 PlaneScale(const Transform& t) {
    // Turning about y narrows x, and turning about x narrows y: 60 degrees about y halves the
    // width (cos = 0.5), and 180 gives -1, a mirror image.
    constexpr float kDeg = kPi / 180.0f;
    return {t.localScale.x * std::cos(t.localEulerAngles.y * kDeg), t.localScale.y * std::cos(t.localEulerAngles.x * kDeg)};
}
}  // namespace

Affine2 Transform::LocalToWorld() const {
    Affine2 local = Affine2::TRS(localPosition.xy(), localEulerAngles.z, PlaneScale(*this));
    return parent_ ? parent_->LocalToWorld() * local : local;
}

Vec3 Transform::position() const {
    Vec2 p = parent_ ? parent_->LocalToWorld().Apply(localPosition.xy()) : localPosition.xy();
    float z = localPosition.z + (parent_ ? parent_->position().z : 0.0f);
    return {p.x, p.y, z};
}

void Transform::SetPosition(Vec3 world) {
    if (!parent_) {
        localPosition = world;
        return;
    }
    Vec2 p = parent_->LocalToWorld().Inverse().Apply(world.xy());
    localPosition = {p.x, p.y, world.z - parent_->position().z};
}

float Transform::rotationZ() const {
    float r = localEulerAngles.z + (parent_ ? parent_->rotationZ() : 0.0f);
    // fmod keeps the sign of its input, hence the extra step below: 370 becomes 10, while -90
    // stays -90 and is returned as 270.
    r = std::fmod(r, 360.0f);
    return r < 0 ? r + 360.0f : r;
}

Vec3 Transform::lossyScale() const {
    Vec3 s = localScale;
    if (parent_) {
        Vec3 p = parent_->lossyScale();
        s = {s.x * p.x, s.y * p.y, s.z * p.z};
    }
    return s;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(*this)) return;  // would make a cycle
    // Both values depend on the current parent chain, so they must be read before the parent
    // changes.
    Vec3 world = position();
    float worldRot = rotationZ();
    Engine* engine = owner_->engine_;
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    } else if (engine) {
        auto remove = [this](std::vector<GameObject*>& roots) {
            auto it = std::find(roots.begin(), roots.end(), owner_);
            if (it != roots.end()) roots.erase(it);
        };
        remove(engine->sceneRoots_);
        remove(engine->persistentRoots_);
    }
    parent_ = newParent;
    if (engine) engine->HierarchyChanged();
    if (parent_) {
        parent_->children_.push_back(this);
        // A child takes over its new parent's persistent flag; an object made a root keeps its
        // own, which picks the root list it joins.
        owner_->persistent_ = parent_->owner_->persistent_;
    } else if (engine) {
        (owner_->persistent_ ? engine->persistentRoots_ : engine->sceneRoots_).push_back(owner_);
    }
    if (worldPositionStays) {
        SetPosition(world);
        float parentRot = parent_ ? parent_->rotationZ() : 0.0f;
        localEulerAngles.z = worldRot - parentRot;
    }
    if (engine && owner_->inScene_) engine->ObjectActiveChanged(*owner_);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// Takes the first child that matches each name and never backtracks, so a later sibling of the
// same name is not tried. An empty path gives this transform itself.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->owner_->name == part) {
                next = c;
                break;
            }
        at = next;
    }
    return const_cast<Transform*>(at);
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto& s = parent_->children_;
        return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
    }
    Engine* engine = owner_->engine_;
    if (!engine) return 0;
    auto& roots = owner_->persistent_ ? engine->persistentRoots_ : engine->sceneRoots_;
    return static_cast<int>(std::find(roots.begin(), roots.end(), owner_) - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::find(s.begin(), s.end(), this));
    // The limit is the size after removal: with four children, index 9 becomes 3, the last place.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
    if (Engine* engine = owner_->engine_) engine->HierarchyChanged();
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

}  // namespace zb
