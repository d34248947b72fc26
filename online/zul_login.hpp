// online/zul_login.hpp: obj_zul_login, the login dialog: asks for a user name
// and a password and sends the dialog login. Events: create, dialog answer.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class obj_zul_login final : public Entity {
    GV_KIND(obj_zul_login, Entity)
public:
    int login = 0;  ///< handle of its login dialog (not the global `login` flag)

    void onCreate() override;
    void onDialog(const DialogAnswer& answer) override;
    void onDraw(Canvas&) override {}
    void fields(FieldVisitor& v) override { v("login", login); }
};

/// While the network is down an account dialog shows this and goes at once.
/// Returns false when it did so.
bool zulDialogOnline(Entity& dialogEntity);

}  // namespace gv
