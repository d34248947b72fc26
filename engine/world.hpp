// engine/world.hpp: the world owns every entity, the global record, the random
// source, the rooms, the physics world and the view, and runs the frame.
#pragma once
#include "engine/entity.hpp"
#include "engine/hiscore.hpp"
#include "engine/particles.hpp"
#include "engine/random.hpp"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class b2World;

namespace gv {

struct RoomDef {
    std::string name;
    double width = 640, height = 1136;
    /// Creates the room's placed entities, in order.
    std::function<void(World&)> populate;
    /// Place in the scene order: lower first; equal places keep the order of registration.
    int order = 0;
};

/// What the game registers: its global record, rooms, the kinds made at game
/// start, and the first room.
struct GameDef {
    std::function<std::unique_ptr<FieldSet>()> makeGlobals;
    std::vector<RoomDef> rooms;          ///< the scene order comes from each room's `order`; the first is the first room
    std::vector<std::string> startKinds; ///< created at game start, before the first room
    /// Run when the display (window) changes size, to fit the view again.
    std::function<void()> onDisplayChanged;
};
/// The game's definition, filled by the game's static registrations.
GameDef& gameDef();

/// Places an entity of `kind` at (x, y) in a room; placements are created in
/// ascending `order` when the room starts, before its room-start events.
bool placeInRoom(const std::string& room, const std::string& kind, double x, double y, int order);
#define GV_PLACE(Room, Kind, X, Y, Order) \
    static const bool gv_placed_##Kind = ::gv::placeInRoom(#Room, #Kind, X, Y, Order)

class World {
public:
    /// A world over a platform, with the game's definition. Becomes the current world.
    World(Platform& platform, const GameDef& def = gameDef());
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Runs game start (start kinds, their game-start events) and enters
    /// `firstRoom`, or the game's first room when empty.
    void start(const std::string& firstRoom = "");
    /// Runs one frame of the frame loop.
    void frame();

    // Entities.
    template <class T> T& create(double x, double y) {
        auto p = std::make_unique<T>();
        T& ref = *p;
        adopt(std::move(p), x, y);
        return ref;
    }
    /// Creates by kind name; nullptr for an unknown kind.
    Entity* create(const std::string& kind, double x, double y);
    /// Runs the removal handler at once; the entity is freed after the current dispatch.
    void destroy(Entity& e);
    void deactivate(Entity& e) { e.active_ = false; }
    void activate(Entity& e) { e.active_ = true; }
    /// Deactivates every entity except `keep`.
    void deactivateAll(Entity* keep = nullptr);
    void activateAll();

    /// Every live, active entity of T (and its sub-kinds), in creation order.
    template <class T, class F> void each(F&& fn) {
        for (size_t i = 0; i < entities_.size(); ++i) {
            Entity* e = entities_[i].get();
            if (!e->active()) continue;
            if (T* t = e->template as<T>()) fn(*t);
        }
    }
    template <class T> int count() {
        int n = 0;
        each<T>([&](T&) { ++n; });
        return n;
    }
    /// The first live, active entity of T, or nullptr.
    template <class T> T* first() {
        for (auto& p : entities_)
            if (p->active())
                if (T* t = p->template as<T>()) return t;
        return nullptr;
    }
    /// Resolves a handle; nullptr when the entity is gone or not a T.
    template <class T = Entity> T* get(Ref r) {
        Entity* e = byId(r.id);
        if (!e || e->dead_) return nullptr;
        return e->template as<T>();
    }
    /// Every entity, deactivated ones included, in creation order.
    const std::vector<std::unique_ptr<Entity>>& entities() const { return entities_; }

    // Rooms.
    /// Goes to a room at the end of the current event phase (the same room restarts it).
    void gotoRoom(const std::string& name);
    void restartRoom() { gotoRoom(room_.name); }
    /// The room after the current one in the scene order, or "" for the last. At game start,
    /// before any room, the current one is the room the game is starting in.
    std::string nextRoomName() const;
    /// Goes to the next room in the scene order, as gotoRoom does. In the last
    /// room there is no next one: it says so on the debug console and stays.
    void gotoNextRoom();
    const RoomDef& room() const { return room_; }
    /// Ends the program at the end of the current event phase.
    void endGame() { ended_ = true; }
    bool ended() const { return ended_; }

    // The global record of the game.
    FieldSet& globals() { return *globals_; }
    template <class G> G& globalsAs() { return static_cast<G&>(*globals_); }

    Random& random() { return random_; }

    /// Frames per second of every room (R), from kMinFps to kMaxFps.
    double fps() const { return fps_; }
    /// Sets R, held within kMinFps to kMaxFps (60 for none: 0, less, or not a number): below one
    /// frame a second a frame's sleep outlasts any wait for the window to close, and every
    /// count of frames (k × R) ends up outside the numbers the game keeps.
    void setFps(double r);
    static constexpr double kMinFps = 1;
    static constexpr double kMaxFps = 1000;
    long frameCount() const { return frame_; }

    /// Physics updates per second; 0 freezes every body.
    void setPhysicsSpeed(double stepsPerSecond) { physicsSpeed_ = stepsPerSecond; }
    double physicsSpeed() const { return physicsSpeed_; }
    /// World gravity in metres per second squared (y downward).
    void setGravity(double gx, double gy);
    b2World& physics() { return *physics_; }

    View& view() { return view_; }
    /// The overlay's logical size.
    void setOverlaySize(double w, double h) { overlayW_ = w; overlayH_ = h; }
    double overlayWidth() const { return overlayW_; }
    double overlayHeight() const { return overlayH_; }

    Particles& particles() { return particles_; }
    /// The local high-score table; it survives rooms.
    HighScores& highScores() { return highScores_; }

    const InputState& input() const { return input_; }
    Platform& platform() { return platform_; }
    Canvas& canvas() { return platform_.canvas(); }
    Audio& audio() { return platform_.audio(); }
    System& system() { return platform_.system(); }
    Observer& observer() { return platform_.observer(); }
    Http& http() { return platform_.http(); }
    Dialogs& dialogs() { return platform_.dialogs(); }
    void log(const std::string& line) { platform_.system().log(line); }
    /// The protected files, through the platform's store: a file written is told to the
    /// platform, a key found unreadable to the player.
    KvFiles& files() { return files_; }

    /// Delivers an HTTP reply / dialog answer to every live entity now,
    /// deactivated ones included.
    void deliverHttp(const HttpReply& reply);
    void deliverDialog(const DialogAnswer& answer);

    /// Whether pointer (px, py) is inside the entity's exact outline.
    bool hitTest(const Entity& e, double px, double py) const;
    /// The point query: of the live, active entities whose exact outline holds
    /// (px, py), the one drawn on top (smallest depth; of equal depths the one
    /// created last). Hidden entities count; nullptr when none holds the point.
    Entity* entityAt(double px, double py);

    /// The world whose frame or call is under way, else the last one made (world()).
    static World& current();

private:
    class Running;
    void adopt(std::unique_ptr<Entity> e, double x, double y);
    void enterRoom(const std::string& name);
    bool applyPendingRoom();
    void sweep();
    void runTimers();
    void runInput();
    void runSteps();
    void animate();
    void runPhysics();
    void advancePaths();
    void runContacts();
    void draw();
    /// Calls fn on each entity live and active at the start, skipping ones removed meanwhile.
    template <class F> void dispatch(F&& fn, bool activeOnly = true);
    /// The entity with that id, removed ones not yet freed included, or nullptr.
    Entity* byId(long id) const;
    /// Marks an entity removed; it is freed at the next sweep outside any dispatch.
    void markDead(Entity& e) {
        e.dead_ = true;
        sweepDue_ = true;
    }

    Platform& platform_;
    KvFiles files_;
    GameDef def_;
    std::unique_ptr<FieldSet> globals_;
    /// In creation order, which is also the order of their ids (given in ascending order).
    std::vector<std::unique_ptr<Entity>> entities_;
    bool sweepDue_ = false;  ///< an entity was removed since the last sweep
    long nextId_ = 100001;
    RoomDef room_;
    std::string startingRoom_;  ///< the room game start leads into, until a room is entered
    std::string pendingRoom_;
    bool hasPendingRoom_ = false;
    long roomEntries_ = 0;  ///< rooms entered so far, restarts included
    bool ended_ = false;
    Random random_;
    double fps_ = 60;
    double physicsSpeed_ = 60;
    long frame_ = 0;
    std::unique_ptr<b2World> physics_;
    struct ContactTracker;
    std::unique_ptr<ContactTracker> contacts_;
    View view_;
    double overlayW_ = 640, overlayH_ = 1136;
    Particles particles_;
    HighScores highScores_;
    InputState input_;
    int dispatchDepth_ = 0;
    /// The entity lists of the dispatches under way, one per nesting level, kept between frames
    /// so that a dispatch does not allocate its list each time.
    std::vector<std::vector<Entity*>> snapshots_;
    /// The frame's drawn entities in creation order, their depths and the order they are drawn
    /// in (indices into the list); kept so that a picture whose depths did not change is drawn
    /// in the order found last time instead of sorting the entities again each frame.
    std::vector<Entity*> drawList_;
    std::vector<double> drawDepths_;
    std::vector<std::uint32_t> drawOrder_;
    std::vector<Entity*> drawn_;
    std::vector<std::pair<long, long>> contactPairs_;
};

/// The current world (World::current()): a convenience for the game's free functions, which
/// run inside one world's frame or call; an entity reaches its own through Entity::world().
inline World& world() { return World::current(); }

}  // namespace gv
