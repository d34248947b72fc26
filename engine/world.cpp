// engine/world.cpp: entity ownership, rooms, and the frame loop in its fixed order.
#include "engine/world.hpp"
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/units.hpp"
#include <algorithm>
#include <box2d/box2d.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

namespace gv {

namespace {
/// The world world() gives: the one whose frame or call is under way, else the last one made.
/// A convenience for the game's free functions; a world itself and its entities hold their own.
World* gCurrent = nullptr;
/// Physics updates per second below which an update is cut into sub-steps.
constexpr double kMinStepRate = 30;

struct Placement {
    std::string kind;
    double x, y;
    int order;
};
std::map<std::string, std::vector<Placement>>& placements() {
    static std::map<std::string, std::vector<Placement>> p;
    return p;
}
}  // namespace

std::string dateStamp(const Date& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

/// Makes a world the current one for the length of one of its calls, and gives the one before
/// back after it, so two worlds in one process each run with world() as themselves.
class World::Running {
public:
    explicit Running(World* w) : before_(gCurrent) { gCurrent = w; }
    ~Running() { gCurrent = before_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    World* before_;
};

GameDef& gameDef() {
    static GameDef def;
    return def;
}

bool placeInRoom(const std::string& room, const std::string& kind, double x, double y, int order) {
    placements()[room].push_back({kind, x, y, order});
    return true;
}

World& World::current() {
    if (!gCurrent) throw std::logic_error("no world");
    return *gCurrent;
}

/// Keeps the set of touching body pairs from Box2D's begin and end callbacks,
/// and lets ghost pairs pass through while still being seen.
struct World::ContactTracker : b2ContactListener {
    std::map<std::pair<long, long>, int> touching;

    static std::pair<long, long> key(b2Contact* c) {
        long a = static_cast<long>(c->GetFixtureA()->GetBody()->GetUserData().pointer);
        long b = static_cast<long>(c->GetFixtureB()->GetBody()->GetUserData().pointer);
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    }
    /// Pairs that began touching while a frame was cut into sub-steps: seen by
    /// that frame's contacts even when they parted again before its end.
    std::set<std::pair<long, long>> began;
    bool keepBegun = false;

    void BeginContact(b2Contact* c) override {
        ++touching[key(c)];
        if (keepBegun) began.insert(key(c));
    }
    void EndContact(b2Contact* c) override {
        auto it = touching.find(key(c));
        if (it != touching.end() && --it->second <= 0) touching.erase(it);
    }
    void PreSolve(b2Contact* c, const b2Manifold*) override {
        const b2Filter& fa = c->GetFixtureA()->GetFilterData();
        const b2Filter& fb = c->GetFixtureB()->GetFilterData();
        auto* da = reinterpret_cast<const std::uint16_t*>(c->GetFixtureA()->GetUserData().pointer);
        auto* db = reinterpret_cast<const std::uint16_t*>(c->GetFixtureB()->GetUserData().pointer);
        std::uint16_t ghostA = da ? *da : 0, ghostB = db ? *db : 0;
        if ((ghostA & fb.categoryBits) || (ghostB & fa.categoryBits)) c->SetEnabled(false);
    }
};

World::World(Platform& platform, const GameDef& def)
    : platform_(platform), files_(platform.files()), def_(def), physics_(std::make_unique<b2World>(b2Vec2(0, 0))),
      contacts_(std::make_unique<ContactTracker>()) {
    gCurrent = this;
    std::stable_sort(def_.rooms.begin(), def_.rooms.end(),
                     [](const RoomDef& a, const RoomDef& b) { return a.order < b.order; });
    globals_ = def_.makeGlobals ? def_.makeGlobals() : std::make_unique<FieldSet>();
    physics_->SetContactListener(contacts_.get());
    files_.onWrite = [this](const std::string& name) { observer().fileWritten(name); };
    files_.onAlert = [this](const std::string& text) { dialogs().message(text); };
}

World::~World() {
    for (auto& e : entities_) e->body_.reset();
    entities_.clear();
    if (gCurrent == this) gCurrent = nullptr;
}

void World::setFps(double r) {
    fps_ = r > 0 ? std::min(std::max(r, kMinFps), kMaxFps) : 60;  // NaN is not above 0
    physicsSpeed_ = fps_;
}

void World::setGravity(double gx, double gy) {
    physics_->SetGravity(b2Vec2(static_cast<float>(gx), static_cast<float>(gy)));
}

void World::start(const std::string& firstRoom) {
    Running running(this);
    startingRoom_ = firstRoom;
    if (startingRoom_.empty() && !def_.rooms.empty()) startingRoom_ = def_.rooms.front().name;
    for (const auto& k : def_.startKinds) create(k, 0, 0);
    dispatch([](Entity& e) { e.onGameStart(); });
    std::string room = startingRoom_;
    if (hasPendingRoom_) {
        room = pendingRoom_;
        hasPendingRoom_ = false;
    }
    enterRoom(room);
    sweep();
}

void World::adopt(std::unique_ptr<Entity> p, double x, double y) {
    Running running(this);
    Entity& e = *p;
    e.world_ = this;
    e.id = nextId_++;
    e.x = e.xprevious = x;
    e.y = e.yprevious = y;
    e.timers.fill(-1);
    entities_.push_back(std::move(p));
    e.onCreate();
}

Entity* World::create(const std::string& kind, double x, double y) {
    const KindFactory* f = kindFactory(kind);
    if (!f) return nullptr;
    auto p = (*f)();
    Entity* raw = p.get();
    adopt(std::move(p), x, y);
    return raw;
}

void World::destroy(Entity& e) {
    if (e.dead_) return;
    markDead(e);
    e.onDestroy();
}

Entity* World::byId(long id) const {
    auto it = std::lower_bound(entities_.begin(), entities_.end(), id,
                               [](const std::unique_ptr<Entity>& e, long wanted) { return e->id < wanted; });
    return it != entities_.end() && (*it)->id == id ? it->get() : nullptr;
}

void World::deactivateAll(Entity* keep) {
    for (auto& e : entities_)
        if (e.get() != keep && !e->dead_) e->active_ = false;
}

void World::activateAll() {
    for (auto& e : entities_) e->active_ = true;
}

void World::gotoRoom(const std::string& name) {
    pendingRoom_ = name;
    hasPendingRoom_ = true;
    if (dispatchDepth_ == 0 && !room_.name.empty()) {
        // outside any event (a script command): take effect at once
        applyPendingRoom();
    }
}

std::string World::nextRoomName() const {
    // At game start no room has been entered yet: the game is starting in its first room.
    const std::string& here = room_.name.empty() ? startingRoom_ : room_.name;
    for (size_t i = 0; i + 1 < def_.rooms.size(); ++i)
        if (def_.rooms[i].name == here) return def_.rooms[i + 1].name;
    return "";
}

void World::gotoNextRoom() {
    const std::string next = nextRoomName();
    if (next.empty()) {
        log("no room after " + (room_.name.empty() ? startingRoom_ : room_.name));
        return;
    }
    gotoRoom(next);
}

bool World::applyPendingRoom() {
    if (!hasPendingRoom_) return false;
    hasPendingRoom_ = false;
    enterRoom(pendingRoom_);
    return true;
}

void World::enterRoom(const std::string& name) {
    ++roomEntries_;
    // The old room's entities go without their removal handlers.
    for (auto& e : entities_)
        if (!e->persistent) markDead(*e);
    sweep();
    // The particle system belongs to the whole program: its bursts fly on across a restart.
    RoomDef def;
    def.name = name;
    for (const auto& r : def_.rooms)
        if (r.name == name) def = r;
    room_ = def;
    view_ = View{0, 0, def.width, def.height, static_cast<int>(def.width), static_cast<int>(def.height), true};
    observer().roomEntered(name);
    auto list = placements()[name];
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.order < b.order; });
    ++dispatchDepth_;
    for (const auto& p : list) create(p.kind, p.x, p.y);
    if (def.populate) def.populate(*this);
    --dispatchDepth_;
    dispatch([](Entity& e) { e.onRoomStart(); });
}

void World::sweep() {
    if (dispatchDepth_ > 0 || !sweepDue_) return;
    sweepDue_ = false;
    auto it = std::remove_if(entities_.begin(), entities_.end(), [&](std::unique_ptr<Entity>& e) {
        if (!e->dead_) return false;
        e->body_.reset();
        return true;
    });
    entities_.erase(it, entities_.end());
}

template <class F> void World::dispatch(F&& fn, bool activeOnly) {
    const auto level = static_cast<std::size_t>(dispatchDepth_);
    if (snapshots_.size() <= level) snapshots_.resize(level + 1);
    // Taken out while it runs: a handler's own dispatch one level deeper may grow the pool.
    std::vector<Entity*> snapshot = std::move(snapshots_[level]);
    snapshot.resize(entities_.size());
    for (std::size_t i = 0; i < entities_.size(); ++i) snapshot[i] = entities_[i].get();
    ++dispatchDepth_;
    for (Entity* e : snapshot) {
        if (e->dead_ || (activeOnly && !e->active_)) continue;
        fn(*e);
    }
    --dispatchDepth_;
    snapshots_[level] = std::move(snapshot);
}

// Replies and answers are not among what a deactivated entity misses (step,
// timers, contacts, input, drawing): a reply that comes during a pause must
// still reach whoever waits for it.
void World::deliverHttp(const HttpReply& reply) {
    Running running(this);
    dispatch([&](Entity& e) { e.onHttp(reply); }, false);
    sweep();
}

void World::deliverDialog(const DialogAnswer& answer) {
    Running running(this);
    dispatch([&](Entity& e) { e.onDialog(answer); }, false);
    sweep();
}

void World::frame() {
    Running running(this);
    ++frame_;
    // Answers that arrived between frames.
    for (const auto& r : http().pollReplies()) deliverHttp(r);
    for (const auto& a : dialogs().pollAnswers()) deliverDialog(a);
    platform_.pollInput(input_);
    bool roomChanged = applyPendingRoom();
    bool inputRun = false;
    const long entries = roomEntries_;

    using Phase = void (World::*)();
    const Phase phases[] = {&World::runTimers, &World::runInput, &World::runSteps,
                            &World::animate,   &World::runPhysics, &World::advancePaths,
                            &World::runContacts};
    if (!roomChanged) {
        for (auto& e : entities_) {
            if (!e->active()) continue;
            e->xprevious = e->x;
            e->yprevious = e->y;
        }
        for (Phase p : phases) {
            (this->*p)();
            inputRun = inputRun || p == &World::runInput;
            sweep();
            if (ended_) break;
            if (applyPendingRoom() || roomEntries_ != entries) {
                roomChanged = true;
                break;
            }
        }
    }
    // A room change ends the frame's steps, but not its input: a key pressed in the frame that
    // a dialog's answer or a timer changed the room goes to the room now current, as a player
    // who pressed it then expects, instead of being lost.
    if (roomChanged && !inputRun && !ended_) {
        runInput();
        sweep();
        applyPendingRoom();
    }
    draw();
    sweep();
    applyPendingRoom();
}

void World::runTimers() {
    dispatch([](Entity& e) {
        // Most entities run no timer, and a slot that is not running holds -1 unless the game
        // put another value there: twelve of those are told in one comparison of memory.
        static const std::array<double, 12> kIdle = [] {
            std::array<double, 12> a;
            a.fill(-1);
            return a;
        }();
        if (std::memcmp(e.timers.data(), kIdle.data(), sizeof kIdle) == 0) return;
        if (std::none_of(e.timers.begin(), e.timers.end(), [](double t) { return t > 0; })) return;
        // A timer that a handler sets during this pass starts counting next frame,
        // so that k frames are always k frames whichever slot set it.
        const std::array<double, 12> before = e.timers;
        for (int i = 0; i < 12; ++i) {
            if (e.dead_ || !e.active_) return;
            if (e.timers[i] != before[i]) continue;
            if (e.timers[i] > 0) {
                e.timers[i] -= 1;
                if (e.timers[i] <= 0) {
                    e.timers[i] = -1;
                    e.onTimer(i);
                }
            }
        }
    });
}

void World::runInput() {
    std::vector<int> keys(input_.keysPressed.begin(), input_.keysPressed.end());
    const bool backAsked = input_.padPressed.count(pad::b) || input_.keysPressed.count(vk::escape);
    if (backAsked && !input_.keysPressed.count(vk::back)) keys.push_back(vk::back);
    // A key or button that changes the room hands the frame's later ones to the new room.
    for (int key : keys) {
        dispatch([key](Entity& e) { e.onKey(key); });
        if (ended_) return;
        sweep();
        applyPendingRoom();
    }
    for (int button : input_.padPressed) {
        dispatch([button](Entity& e) { e.onPadButton(button); });
        if (ended_) return;
        sweep();
        applyPendingRoom();
    }
    const double px = input_.pointerX, py = input_.pointerY;
    dispatch([&](Entity& e) {
        if (e.sprite.empty() && e.mask.empty()) return;
        bool inside = hitTest(e, px, py);
        if (inside && !e.hovered_) {
            e.hovered_ = true;
            e.onEnter();
        } else if (!inside && e.hovered_) {
            e.hovered_ = false;
            e.onLeave();
        }
        if (!inside || e.dead_) return;
        if (input_.pressed) e.onPress();
        if (!e.dead_ && e.active_ && input_.held) e.onHold();
        if (!e.dead_ && e.active_ && input_.released) e.onRelease();
    });
}

void World::runSteps() {
    dispatch([](Entity& e) { e.onStep(); });
}

void World::animate() {
    for (auto& e : entities_) {
        if (!e->active() || e->sprite.empty() || e->imageSpeed == 0) continue;
        const SpriteInfo* s = e->spriteInfo(e->sprite);
        if (!s || s->frames() <= 1) continue;
        e->imageIndex += e->imageSpeed;
        const double n = s->frames();
        if (e->imageIndex >= n) e->imageIndex -= n * std::floor(e->imageIndex / n);
        if (e->imageIndex < 0) e->imageIndex += n * std::ceil(-e->imageIndex / n);
    }
}

void World::runPhysics() {
    particles_.step();
    if (physicsSpeed_ <= 0) return;  // frozen: no step, so no force is spent
    int steps = std::max(1, static_cast<int>(std::lround(physicsSpeed_ / fps_)));
    const float dt = static_cast<float>(1.0 / physicsSpeed_);
    for (auto& e : entities_) {
        if (!e->body_) continue;
        const bool enabled = e->active();
        if (e->body_->raw()->IsEnabled() != enabled) e->body_->raw()->SetEnabled(enabled);
        if (enabled) e->body_->rememberPrevious();
    }
    if (physicsSpeed_ >= kMinStepRate) {
        for (int i = 0; i < steps; ++i) physics_->Step(dt, 8, 3);
    } else {
        // Box2D moves a body at most 2 m a step, so a slow rate would cap fast
        // bodies: each update is cut into equal sub-steps of at most 1/30 s. The
        // update's forces act through all of them (the same impulse as one step),
        // and its contacts are still dispatched once, after the last.
        const int sub = static_cast<int>(std::ceil(kMinStepRate / physicsSpeed_ - 1e-9));
        const float subDt = static_cast<float>(1.0 / (physicsSpeed_ * sub));
        physics_->SetAutoClearForces(false);
        contacts_->keepBegun = true;
        for (int i = 0; i < steps; ++i) {
            for (int j = 0; j < sub; ++j) physics_->Step(subDt, 8, 3);
            physics_->ClearForces();
        }
        contacts_->keepBegun = false;
        physics_->SetAutoClearForces(true);
    }
    for (auto& e : entities_) {
        if (!e->body_ || !e->active()) continue;
        e->x = e->body_->x();
        e->y = e->body_->y();
    }
}

void World::advancePaths() {
    bool movedBody = false;
    for (auto& e : entities_)
        if (e->active() && e->onPath_) {
            e->advancePath();
            movedBody = movedBody || e->body_;
        }
    // The contacts that follow see a body where its path put it this frame, not where the
    // physics step left it: a step of no time finds and updates the touching pairs without
    // moving anything. Forces given for a frozen world stay for its first real step.
    if (movedBody) {
        physics_->SetAutoClearForces(false);
        physics_->Step(0, 8, 3);
        physics_->SetAutoClearForces(true);
    }
}

void World::runContacts() {
    // Taken out while the rules run, as a dispatch's list is.
    std::vector<std::pair<long, long>> pairs = std::move(contactPairs_);
    pairs.clear();
    for (auto& [k, n] : contacts_->touching) pairs.push_back(k);
    for (auto& k : contacts_->began)
        if (!contacts_->touching.count(k)) pairs.push_back(k);
    contacts_->began.clear();
    ++dispatchDepth_;
    for (auto [a, b] : pairs) {
        Entity* ea = get(Ref{a});
        Entity* eb = get(Ref{b});
        if (!ea || !eb || !ea->active() || !eb->active()) continue;
        // Both sides' rules run for the frame even when the first removes itself:
        // a removed entity stays readable until the dispatch ends.
        ea->onContact(*eb);
        if (!eb->dead_ && eb->active()) eb->onContact(*ea);
    }
    --dispatchDepth_;
    contactPairs_ = std::move(pairs);
}

bool World::hitTest(const Entity& e, double px, double py) const {
    const std::string& name = e.mask.empty() ? e.sprite : e.mask;
    const SpriteInfo* s = e.spriteInfo(name);
    if (!s || s->width == 0 || e.xscale == 0 || e.yscale == 0) return false;
    double dx = px - e.x, dy = -(py - e.y);  // math orientation
    // A point farther from the origin than any corner of the scaled outline, whatever its
    // angle, is outside: most entities are far from the pointer, and this spares them the
    // rotation. The bound is loose by a unit and a part in a million, so that rounding never
    // turns away a point the exact test below would take.
    const double reachX = std::max(std::fabs(s->originX), std::fabs(s->width - s->originX)) * std::fabs(e.xscale);
    const double reachY = std::max(std::fabs(s->originY), std::fabs(s->height - s->originY)) * std::fabs(e.yscale);
    if (dx * dx + dy * dy > (reachX * reachX + reachY * reachY) * (1 + 1e-6) + 1) return false;
    double a = degToRad(e.angle);
    double lx = dx * std::cos(a) + dy * std::sin(a);
    double ly = -(-dx * std::sin(a) + dy * std::cos(a));
    lx = lx / e.xscale + s->originX;
    ly = ly / e.yscale + s->originY;
    if (lx < 0 || ly < 0 || lx >= s->width || ly >= s->height) return false;
    if (!s->precise || s->masks.empty()) return true;
    int frame = s->frames() > 0 ? static_cast<int>(std::floor(e.imageIndex)) % s->frames() : 0;
    if (frame < 0) frame += s->frames();
    return s->solidAt(frame, static_cast<int>(lx), static_cast<int>(ly));
}

Entity* World::entityAt(double px, double py) {
    Entity* top = nullptr;
    for (auto& p : entities_) {
        Entity& e = *p;
        if (!e.active() || (e.sprite.empty() && e.mask.empty())) continue;
        if (top && e.depth > top->depth) continue;
        if (hitTest(e, px, py)) top = &e;
    }
    return top;
}

void World::draw() {
    Canvas& c = canvas();
    platform_.beginDraw();
    c.setView(view_, overlayW_, overlayH_);
    c.setLayer(Layer::Room);
    // Greater depth first; of equal depths, the one created first. The order is worked out
    // again only when the drawn entities' depths, taken in creation order, differ from last
    // time's: the same sequence of depths always sorts into the same order.
    drawList_.resize(entities_.size());
    std::size_t n = 0;
    for (auto& e : entities_)
        if (e->active() && e->visible) drawList_[n++] = e.get();
    drawList_.resize(n);
    bool sameDepths = drawDepths_.size() == n;
    for (std::size_t i = 0; i < n && sameDepths; ++i)
        sameDepths = std::memcmp(&drawDepths_[i], &drawList_[i]->depth, sizeof(double)) == 0;
    if (!sameDepths) {
        drawDepths_.resize(n);
        drawOrder_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            drawDepths_[i] = drawList_[i]->depth;
            drawOrder_[i] = static_cast<std::uint32_t>(i);
        }
        std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return drawDepths_[a] > drawDepths_[b]; });
    }
    // Taken out while the entities draw, as a dispatch's list is.
    std::vector<Entity*> list = std::move(drawn_);
    list.resize(n);
    for (std::size_t i = 0; i < n; ++i) list[i] = drawList_[drawOrder_[i]];
    ++dispatchDepth_;
    bool particlesDrawn = false;
    for (Entity* e : list) {
        if (!particlesDrawn && e->depth < particles_.depth) {
            particles_.draw(c);
            particlesDrawn = true;
        }
        if (!e->dead_) e->onDraw(c);
    }
    if (!particlesDrawn) particles_.draw(c);
    c.setTarget(0);
    c.setLayer(Layer::Overlay);
    for (Entity* e : list)
        if (!e->dead_) e->onDrawOverlay(c);
    c.setLayer(Layer::Room);
    --dispatchDepth_;
    drawn_ = std::move(list);
    platform_.endDraw();
}

}  // namespace gv
