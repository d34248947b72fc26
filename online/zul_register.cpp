// online/zul_register.cpp: the registration dialogs' entity.
#include "online/zul_register.hpp"
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "online/zul_requests.hpp"
#include "online/zul_runtime.hpp"

namespace gv {

// Chains two text dialogs: the answer to the first opens the second, and the answer to that sends
// the registration. Typed values go into the globals, where zulRegister_get reads them, so both
// must be stored before it is called.
GV_REGISTER_KIND(obj_zul_register);

void obj_zul_register::onCreate() {
    const Globals& g = global();
    username = g.registerusername;
    email = g.registeremail;
    registeru = world().dialogs().text("Select your Username", username);
}

void obj_zul_register::onDialog(const DialogAnswer& answer) {
    // registere is 0 until its dialog opens, so an id of 0 would otherwise match it.
    if (answer.id == 0) return;
    Globals& g = global();
    if ((answer.id == registeru || answer.id == registere) && !answer.ok) {
        // Cancelled: no registration, and what was typed before stays the next default.
        world().destroy(*this);
        return;
    }
    if (answer.id == registeru) {
        g.registerusername = answer.result;
        registere = world().dialogs().text("!!Enter your E-mail to recover your Account!!", email);
    } else if (answer.id == registere) {
        g.registeremail = answer.result;
        zulSetReplyFrames(g.timeout);
        zulRegister_get();
        world().destroy(*this);
    }
}

}  // namespace gv
