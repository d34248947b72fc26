// engine/entity.cpp: the entity base and the registry of kinds.
#include "engine/entity.hpp"
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include <map>

namespace gv {

namespace {
struct KindEntry {
    std::string base;
    KindFactory factory;
};
// The map is built on the first call, since registrations run from static initialisers in other
// source files, whose order is not fixed.
std::map<std::string, KindEntry>& registry() {
    static std::map<std::string, KindEntry> r;
    return r;
}
}  // namespace

bool registerKind(const std::string& name, const std::string& base, KindFactory f) {
    registry()[name] = KindEntry{base, std::move(f)};
    return true;
}

// An existing entry is left alone, so a kind that already has a factory keeps it. In the opposite
// order, registerKind overwrites the entry without a factory.
bool registerBaseKind(const std::string& name, const std::string& base) {
    registry().try_emplace(name, KindEntry{base, nullptr});
    return true;
}

const KindFactory* kindFactory(const std::string& name) {
    auto it = registry().find(name);
    return it == registry().end() || !it->second.factory ? nullptr : &it->second.factory;
}

std::string kindBase(const std::string& name) {
    auto it = registry().find(name);
    return it == registry().end() ? "" : it->second.base;
}

bool kindExists(const std::string& name) { return registry().count(name) > 0; }

Entity::~Entity() = default;

std::vector<std::string> Entity::kinds() const {
    std::vector<std::string> out;
    // The limit of 32 names ends the walk even if base names form a loop.
    for (std::string k = kind(); !k.empty() && out.size() < 32; k = kindBase(k)) out.push_back(k);
    return out;
}

bool Entity::isKind(const std::string& name) const {
    for (const auto& k : kinds())
        if (k == name) return true;
    return false;
}

World& Entity::world() { return world_ ? *world_ : World::current(); }

const SpriteInfo* Entity::spriteInfoLookedUp(const std::string& name, unsigned long version) const {
    // The two slots are overwritten in turn. A null result is remembered too, until the asset
    // version changes.
    SpriteMemo& m = spriteMemo_[spriteMemoNext_];
    spriteMemoNext_ = static_cast<unsigned char>((spriteMemoNext_ + 1) % spriteMemo_.size());
    m.name = name;
    m.assetsVersion = version;
    m.info = assets().sprite(name);
    return m.info;
}

void Entity::onDraw(Canvas& canvas) { drawSelf(canvas); }

void Entity::drawSelf(Canvas& canvas) {
    if (sprite.empty()) return;
    canvas.sprite(sprite, static_cast<int>(imageIndex), x, y, xscale, yscale, angle, blend, alpha);
}

Body& Entity::makeBody(const BodyDef& def) {
    // The old body is destroyed first; assignment alone would build the new one while the old
    // still existed.
    body_.reset();
    body_ = std::make_unique<Body>(world(), *this, def, x, y);
    return *body_;
}

void Entity::removeBody() { body_.reset(); }

void Entity::moveTo(double nx, double ny) {
    x = nx;
    y = ny;
    if (body_) body_->setPosition(nx, ny);
}

void Entity::pathStart(const Path& path, double speed) {
    path_ = path;
    pathSpeed = speed;
    pathDistance_ = 0;
    const PathPoint first = path_.at(0);
    // The offset maps path points to room positions: an entity at x 100 with a first point at x 10
    // gets 90, so distance 0 gives 100 again.
    pathX_ = x - first.x;
    pathY_ = y - first.y;
    onPath_ = !path_.points.empty();
}

double Entity::pathPosition() const {
    const double len = path_.length();
    return len > 0 ? pathDistance_ / len : 0;
}

void Entity::advancePath() {
    if (!onPath_) return;
    const double len = path_.length();
    pathDistance_ += pathSpeed;
    // Overshoot is cut to the length: at speed 30 on a path of length 100, distances run 30, 60,
    // 90, 100, and the last step still moves the entity before following ends.
    if (pathDistance_ >= len) {
        pathDistance_ = len;
        onPath_ = false;
    } else if (pathDistance_ <= 0) {
        pathDistance_ = 0;
        onPath_ = pathSpeed >= 0;  // a path run backwards stops at its start
    }
    const PathPoint p = path_.at(pathDistance_);
    moveTo(pathX_ + p.x, pathY_ + p.y);
}

}  // namespace gv
