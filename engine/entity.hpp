// engine/entity.hpp: the base of every entity kind, with its event handlers,
// and the registry of kinds by name.
#pragma once
#include "engine/assets.hpp"
#include "engine/canvas.hpp"
#include "engine/fields.hpp"
#include "engine/path.hpp"
#include "engine/physics.hpp"
#include "engine/platform.hpp"
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace gv {

class World;
struct SpriteInfo;

/// Declares a kind inside its class: its name and its base kind.
#define GV_KIND(Name, Base)                                        \
public:                                                            \
    using Super = Base;                                            \
    static constexpr const char* kKindName = #Name;                \
    const char* kind() const override { return #Name; }

/// Registers a kind in one .cpp file, so the driver can create it by name.
/// Its base kinds become known by name too, so that acting on "every entity
/// of a kind and its sub-kinds" also works for a base that is never made itself.
#define GV_REGISTER_KIND(Name)                                                     \
    static const bool gv_registered_##Name = ::gv::registerKind(                   \
        #Name, Name::Super::kKindName, [] { return std::make_unique<Name>(); }) && \
        ::gv::registerBaseKinds<Name::Super>()

class Entity : public FieldSet {
public:
    static constexpr const char* kKindName = "";
    virtual const char* kind() const { return ""; }
    virtual ~Entity();

    long id = 0;
    double x = 0, y = 0;
    double xprevious = 0, yprevious = 0;  ///< position at the start of the frame
    double depth = 0;       ///< greater depth is drawn first
    bool visible = true;
    bool persistent = false;  ///< survives room changes
    std::string sprite;     ///< sprite drawn by the default draw and used for the outline
    std::string mask;       ///< outline sprite when not the drawn one
    double imageIndex = 0;  ///< frame, advanced by imageSpeed each frame
    double imageSpeed = 1;
    double xscale = 1, yscale = 1;
    double angle = 0;       ///< drawn angle, degrees counter-clockwise
    Color blend = kWhite;
    double alpha = 1;
    std::array<double, 12> timers;  ///< frames left; < 0 when not running

    /// Live and not deactivated.
    bool active() const { return active_ && !dead_; }
    bool dead() const { return dead_; }

    // Event handlers: empty unless a kind defines them.
    virtual void onCreate() {}
    virtual void onStep() {}
    virtual void onTimer(int) {}
    virtual void onPress() {}
    virtual void onRelease() {}
    virtual void onHold() {}
    virtual void onEnter() {}
    virtual void onLeave() {}
    /// A key went down in this frame (virtual-key code).
    virtual void onKey(int) {}
    /// A gamepad button (pad::) went down in this frame; B also arrives as the Back key.
    virtual void onPadButton(int) {}
    /// Every frame while this entity's body touches other's.
    virtual void onContact(Entity&) {}
    /// Draws in the playfield pass; the default draws the entity's sprite.
    virtual void onDraw(Canvas& canvas);
    /// Draws in the overlay pass.
    virtual void onDrawOverlay(Canvas&) {}
    virtual void onDestroy() {}
    virtual void onHttp(const HttpReply&) {}
    virtual void onDialog(const DialogAnswer&) {}
    virtual void onRoomStart() {}
    virtual void onGameStart() {}
    /// Draws the entity's sprite with its own frame, scale, angle, tint and alpha.
    void drawSelf(Canvas& canvas);

    void fields(FieldVisitor&) override {}

    /// The body, if the kind made one.
    Body* body() { return body_.get(); }
    /// Makes the entity's body at its position (replacing any other).
    Body& makeBody(const BodyDef& def);
    void removeBody();
    /// Moves the entity and its body.
    void moveTo(double nx, double ny);

    /// Starts following `path` at `speed` units per frame. The path's first
    /// point is put where the entity stands now; the world moves it along the
    /// path every frame, right after the physics, and at the end it stops and stays.
    void pathStart(const Path& path, double speed);
    /// Stops following the path where the entity is.
    void pathEnd() { onPath_ = false; }
    /// Whether the entity is following a path (false once it reached the end).
    bool onPath() const { return onPath_; }
    /// Progress along the current or last path: 0 at its start, 1 at its end.
    double pathPosition() const;
    /// Units per frame along the path; the entity's own handlers may change it.
    double pathSpeed = 0;

    /// The kind and its base kinds, most specific first.
    std::vector<std::string> kinds() const;
    bool isKind(const std::string& name) const;
    /// Whether the entity is of kind K or of a kind below it, a kind registered by name under
    /// it included (the kind tree, not only the C++ classes).
    template <class K> bool is() const { return isKind(K::kKindName); }

    /// The world the entity lives in (before it joins one: the current world).
    World& world();
    Ref ref() const { return Ref{id}; }

    /// This entity as a T, or nullptr: dynamic_cast, with the answer remembered per type, since
    /// an entity's type never changes and a cast that fails walks the whole class chain.
    template <class T> T* as() {
        const std::type_info* asked = &typeid(T);
        for (const KindMemo& m : kindMemo_)
            if (m.type == asked) return m.is ? cast<T>() : nullptr;
        T* t = dynamic_cast<T*>(this);
        kindMemo_[kindMemoNext_] = KindMemo{asked, t != nullptr};
        kindMemoNext_ = static_cast<unsigned char>((kindMemoNext_ + 1) % kindMemo_.size());
        return t;
    }

    /// The asset record of a sprite name (its `sprite` or `mask`), or nullptr. The last two
    /// names asked are remembered while the asset table stays as it was.
    const SpriteInfo* spriteInfo(const std::string& name) const {
        // Asked several times a frame for each entity (its frames, its outline, its size): the
        // answer remembered is given here, without a call.
        const unsigned long version = assets().version();
        for (const SpriteMemo& m : spriteMemo_)
            if (m.assetsVersion == version && m.name == name) return m.info;
        return spriteInfoLookedUp(name, version);
    }

private:
    friend class World;
    template <class T> T* cast() {
        if constexpr (std::is_base_of_v<Entity, T>) return static_cast<T*>(this);
        else return dynamic_cast<T*>(this);
    }
    struct KindMemo {
        const std::type_info* type = nullptr;
        bool is = false;
    };
    std::array<KindMemo, 6> kindMemo_{};
    unsigned char kindMemoNext_ = 0;
    struct SpriteMemo {
        std::string name;
        unsigned long assetsVersion = 0;
        const SpriteInfo* info = nullptr;
    };
    mutable std::array<SpriteMemo, 2> spriteMemo_{};
    mutable unsigned char spriteMemoNext_ = 0;
    /// Looks the sprite up in the assets and remembers it in place of the oldest answer.
    const SpriteInfo* spriteInfoLookedUp(const std::string& name, unsigned long version) const;
    World* world_ = nullptr;
    bool active_ = true;
    bool dead_ = false;
    bool hovered_ = false;
    std::unique_ptr<Body> body_;
    Path path_;
    double pathX_ = 0, pathY_ = 0;  ///< where the path's first point lies
    double pathDistance_ = 0;       ///< units travelled along the path
    bool onPath_ = false;
    /// Moves along the path by the path speed; stops at either end.
    void advancePath();
};

using KindFactory = std::function<std::unique_ptr<Entity>()>;
bool registerKind(const std::string& name, const std::string& base, KindFactory f);
/// Makes a base kind known by name, without a factory, unless it is registered already.
bool registerBaseKind(const std::string& name, const std::string& base);
/// Registers K and every kind above it as base kinds (up to Entity).
template <class K> bool registerBaseKinds() {
    if constexpr (!std::is_same_v<K, Entity>) {
        registerBaseKind(K::kKindName, K::Super::kKindName);
        return registerBaseKinds<typename K::Super>();
    }
    return true;
}
/// The factory for a kind name, or nullptr (also for a base kind that is never made itself).
const KindFactory* kindFactory(const std::string& name);
/// The base kind's name ("" at the root).
std::string kindBase(const std::string& name);
/// Whether the name is a kind, a base kind included.
bool kindExists(const std::string& name);

}  // namespace gv
