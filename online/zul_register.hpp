// online/zul_register.hpp: obj_zul_register, the registration dialogs: a new
// user name, then an e-mail address, then the registration request.
// Events: create, dialog answer.
#pragma once
#include "engine/entity.hpp"

namespace gv {

class obj_zul_register final : public Entity {
    GV_KIND(obj_zul_register, Entity)
public:
    int registeru = 0;  ///< handle of its user-name dialog
    int registere = 0;  ///< handle of its e-mail dialog; 0 until that dialog opens
    std::string username, email;  ///< the two dialogs' defaults

    void onCreate() override;
    void onDialog(const DialogAnswer& answer) override;
    void onDraw(Canvas&) override {}
    void fields(FieldVisitor& v) override {
        v("registeru", registeru);
        v("registere", registere);
        v("username", username);
        v("email", email);
    }
};

}  // namespace gv
