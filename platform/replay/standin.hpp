// platform/replay/standin.hpp: a backend in front of another one, made from the table of the
// platform's calls (engine/platform_calls.inc). Every call the game makes comes to it: a call
// that only tells the backend something goes on to it (a handle the game holds turned into the
// backend's own, handleOf), and every other one goes to the stand-in's own code for its kind of
// recording, `on(kind, call, passOn, arguments...)`, where passOn makes the call on the backend
// (or on the protected files that were in place when the stand-in was made). The recorder and
// the player are the two stand-ins.
#pragma once
#include "engine/calls.hpp"
#include "engine/platform.hpp"
#include "platform/replay/format.hpp"
#include <map>
#include <string>
#include <type_traits>

namespace gv::replay {

/// Each call of the table by its interface and name, for a stand-in's code for one call.
enum class Call {
#define GV_CALL(iface, ret, name, ...) iface##_##name,
#include "engine/platform_calls.inc"
};
template <Call C> using CallOf = std::integral_constant<Call, C>;

/// Handles given to the game, each standing for one of the other backend's.
template <class H> class HandleMap {
public:
    void bind(H mine, H theirs) { map_[mine] = theirs; }
    H of(H mine) const {
        auto it = map_.find(mine);
        return it == map_.end() ? H{-1} : it->second;
    }

private:
    std::map<H, H> map_;
};

// How an entry's call reaches what it is made on.
#define GV_STANDIN_TARGET_Canvas inner_.canvas()
#define GV_STANDIN_TARGET_Audio inner_.audio()
#define GV_STANDIN_TARGET_Http inner_.http()
#define GV_STANDIN_TARGET_Dialogs inner_.dialogs()
#define GV_STANDIN_TARGET_System inner_.system()
#define GV_STANDIN_TARGET_Observer inner_.observer()
#define GV_STANDIN_TARGET_Files files_
#define GV_STANDIN_TARGET_Frame inner_
// A told call's handle argument, (Told, Handle, argument), turned into the backend's own.
#define GV_STANDIN_HANDLE(kind, ...) __VA_OPT__(GV_STANDIN_HANDLE_(__VA_ARGS__))
#define GV_STANDIN_HANDLE_(handle, arg) arg = self().handleOf(Tag::handle, arg);
// The body of an entry's override: a told call passed on, any other given to the stand-in.
#define GV_STANDIN_BODY(kind, ...) GV_STANDIN_BODY_##kind
#define GV_STANDIN_BODY_Told(rec, iface, ret, name, ...) \
    GV_STANDIN_HANDLE rec return GV_STANDIN_TARGET_##iface.name(GV_PASSED(__VA_ARGS__));
#define GV_STANDIN_BODY_OTHER(rec, iface, ret, name, ...)                                                \
    return self().on(GV_KIND_OF rec, CallOf<Call::iface##_##name>{},                                     \
                     [&]() -> ret { return GV_STANDIN_TARGET_##iface.name(GV_PASSED(__VA_ARGS__)); }     \
                         __VA_OPT__(, ) GV_PASSED(__VA_ARGS__));
#define GV_STANDIN_BODY_Outward GV_STANDIN_BODY_OTHER
#define GV_STANDIN_BODY_Fact GV_STANDIN_BODY_OTHER
#define GV_STANDIN_BODY_Made GV_STANDIN_BODY_OTHER
#define GV_STANDIN_BODY_Sent GV_STANDIN_BODY_OTHER
#define GV_STANDIN_BODY_Arrived GV_STANDIN_BODY_OTHER
#define GV_STANDIN_BODY_File GV_STANDIN_BODY_OTHER
#define GV_STANDIN_BODY_Hidden GV_STANDIN_BODY_OTHER
#define GV_STANDIN_BODY_Input GV_STANDIN_BODY_OTHER

/// The stand-in `Self` (which derives from it) in front of `inner`. Self gives `on` for each kind
/// of recorded call, and may give handleOf (default: the game's handles are the backend's).
template <class Self>
class StandIn : public Platform,
                protected Canvas,
                protected Audio,
                protected Http,
                protected Dialogs,
                protected System,
                protected Observer,
                protected KvStore {
public:
    /// In front of `inner` and of the protected files it has now (normally the disk).
    explicit StandIn(Platform& inner) : inner_(inner), files_(inner.files()) {}
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    Canvas& canvas() override { return *this; }
    Audio& audio() override { return *this; }
    Http& http() override { return *this; }
    Dialogs& dialogs() override { return *this; }
    System& system() override { return *this; }
    Observer& observer() override { return *this; }
    KvStore& files() override { return *this; }

#define GV_CALL(iface, ret, name, qual, rec, ...) \
    ret name(GV_DEFINED(__VA_ARGS__)) qual override { GV_STANDIN_BODY rec(rec, iface, ret, name, __VA_ARGS__) }
#include "engine/platform_calls.inc"

    /// The backend's handle for one the game holds.
    template <class H> H handleOf(Tag, H mine) { return mine; }

protected:
    Self& self() { return static_cast<Self&>(*this); }
    Platform& inner_;
    KvStore& files_;
};

}  // namespace gv::replay
