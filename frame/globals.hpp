// frame/globals.hpp: the global game state, one record for the whole program.
// It survives every room change and restart.
#pragma once
#include "engine/fields.hpp"
#include "engine/value.hpp"
#include <string>

namespace gv {

struct Globals : FieldSet {
    int music = 1;          ///< background music on
    int audio = 1;          ///< sound effects on
    double score = 0;       ///< score of the current run
    double bestscore = 0;   ///< best score of this player
    Value position = 999999.0;  ///< online rank: a number, or the text the service sent
    double combo = 0;       ///< combo points since the last supply crate
    double level = 1;       ///< difficulty level
    std::string username, password, deviceid, token;
    Value login = 0.0;      ///< 0/1, or the text the service sent
    std::string status, registerusername, registeremail;
    double timeout = 0;     ///< frames of the reply window an account dialog opens (5 x R from the client's start)
    std::string u, p;       ///< the login waiting for the service's answer
    /// The guest identity's secret, which binds its score reports at the service wherever the
    /// device connects from. Kept out of fields(): no dump or script shows or sets it.
    std::string guestkey;

    void fields(FieldVisitor& v) override {
        v("music", music);
        v("audio", audio);
        v("score", score);
        v("bestscore", bestscore);
        v("position", position);
        v("combo", combo);
        v("level", level);
        v("username", username);
        v("password", password);
        v("deviceid", deviceid);
        v("token", token);
        v("login", login);
        v("status", status);
        v("registerusername", registerusername);
        v("registeremail", registeremail);
        v("timeout", timeout);
        v("u", u);
        v("p", p);
    }
};

/// The global record of the current world.
Globals& global();

}  // namespace gv
