// online/zul_relogin.cpp: the re-login dialog entity.
#include "online/zul_relogin.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_login.hpp"
#include "online/zul_requests.hpp"
#include "online/zul_runtime.hpp"

namespace gv {

// Asks for the current user's password and sends a dialog login once it is confirmed.
GV_REGISTER_KIND(obj_zul_relogin);

void obj_zul_relogin::onCreate() {
    // When offline, the helper has already destroyed this entity, so it must stop here.
    if (!zulDialogOnline(*this)) return;
    relogin = world().dialogs().text("Password for " + global().username, "");
    global().status = "login";
}

void obj_zul_relogin::onDialog(const DialogAnswer& answer) {
    if (answer.id != 0 && answer.id == relogin && answer.ok) {
        zulDoLogin_get(global().username, answer.result);
        zulSetReplyFrames(global().timeout);
    }
    // Outside the test, so a cancelled or unrelated answer ends the entity too.
    world().destroy(*this);
}

}  // namespace gv
