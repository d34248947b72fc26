// ui/kit/label.hpp: the kit label `Label_Base`: a line of text where it was placed. It never
// binds to a window. Events: create, draw.
#pragma once
#include "ui/kit/component_base.hpp"
#include <string>

namespace gv {

class Label_Base : public ui_component_base {
    GV_KIND(Label_Base, ui_component_base)
public:
    std::string text = "undefined";

    /// Replaces the component creation: a label stays unbound where it was placed.
    void onCreate() override;
    void onDraw(Canvas& canvas) override;
    void fields(FieldVisitor& v) override;
};

}  // namespace gv
