// online/zul_relogin.hpp: obj_zul_relogin, the re-login dialog: asks for the
// password of the current user name. Events: create, dialog answer.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class obj_zul_relogin final : public Entity {
    GV_KIND(obj_zul_relogin, Entity)
public:
    int relogin = 0;  ///< handle of its password dialog

    void onCreate() override;
    void onDialog(const DialogAnswer& answer) override;
    void onDraw(Canvas&) override {}
    void fields(FieldVisitor& v) override { v("relogin", relogin); }
};

}  // namespace gv
