// online/zul_login.cpp: the login dialog entity.
#include "online/zul_login.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_requests.hpp"
#include "online/zul_response.hpp"
#include "online/zul_runtime.hpp"

namespace gv {

GV_REGISTER_KIND(obj_zul_login);

bool zulDialogOnline(Entity& dialogEntity) {
    if (zulOnline()) return true;
    world().dialogs().message(zulErrorEncode("no_connection"));
    world().destroy(dialogEntity);
    return false;
}

void obj_zul_login::onCreate() {
    if (!zulDialogOnline(*this)) return;
    login = world().dialogs().login("", "");
    global().status = "login";
}

void obj_zul_login::onDialog(const DialogAnswer& answer) {
    // A cancelled dialog sends nothing: an empty login would only come back "wrong".
    if (answer.id != 0 && answer.id == login && answer.ok) {
        zulDoLogin_get(answer.username, answer.password);
        zulSetReplyFrames(global().timeout);
    }
    // Any answer ends this dialog's entity, whichever dialog it belongs to.
    world().destroy(*this);
}

}  // namespace gv
