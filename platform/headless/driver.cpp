// platform/headless/driver.cpp: reads the script line by line, runs frames,
// injects input and answers, and prints the state as JSON.
#include "platform/headless/driver.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "platform/headless/headless.hpp"
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <chrono>

namespace gv {

using json = nlohmann::ordered_json;

namespace {

struct ScriptError {
    std::string why;
};

/// The largest whole number a script may give (a count, an entity id): a double holds it
/// exactly and a long takes it.
constexpr double kMaxWhole = 9e15;

/// The most entities a script or replay may bring the world to with `create`: far above what a
/// game ever holds, below where the physics' broad phase runs out of memory or time.
constexpr std::size_t kMaxEntities = 20000;

/// The longest line a script may hold; a longer one (or a stream with no newline at all) is
/// the line's error, not a string that grows until memory runs out.
constexpr std::size_t kMaxLine = 64 * 1024;

/// Reads one line of at most kMaxLine bytes into `line`. False at the end of the stream; sets
/// `tooLong` (and stops reading) when the line does not end within the bound.
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    std::streambuf* buf = in.rdbuf();
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) return !line.empty();
        if (c == '\n') return true;
        if (line.size() == kMaxLine) {
            tooLong = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

json num(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return static_cast<long long>(v);
    if (!std::isfinite(v)) return nullptr;
    return v;
}

std::string hex(Color c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", c & 0xFFFFFF);
    return buf;
}

/// A URL as it may be printed: a password in its user part ("user:password@host") is shown as
/// "(hidden)", since what the driver prints ends up in logs and test reports.
std::string withoutPassword(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t from = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", from), url.size());
    const size_t at = url.rfind('@', end);
    if (at == std::string::npos || at < from) return url;
    const size_t colon = url.find(':', from);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "(hidden)" + url.substr(at);
}

const char* layerName(Layer l) { return l == Layer::Room ? "room" : l == Layer::Overlay ? "overlay" : "surface"; }

/// Writes every field into a JSON object.
class DumpVisitor final : public FieldVisitor {
public:
    explicit DumpVisitor(World& world) : world_(world) {}
    json out = json::object();
    void operator()(const char* n, double& v) override { out[n] = num(v); }
    void operator()(const char* n, int& v) override { out[n] = v; }
    void operator()(const char* n, std::string& v) override { out[n] = v; }
    void operator()(const char* n, Value& v) override {
        if (isText(v)) out[n] = asText(v);
        else out[n] = num(asNumber(v));
    }
    /// A handle whose entity is gone refers to nothing.
    void operator()(const char* n, Ref& v) override { out[n] = world_.get(v) ? json(v.id) : json(nullptr); }
    void operator()(const char* n, std::vector<double>& v) override {
        json a = json::array();
        for (double d : v) a.push_back(num(d));
        out[n] = a;
    }
    void operator()(const char* n, std::vector<Value>& v) override {
        json a = json::array();
        for (const Value& e : v) a.push_back(isText(e) ? json(asText(e)) : num(asNumber(e)));
        out[n] = a;
    }

private:
    World& world_;
};

/// Sets one named field from a script value; `found` tells whether it exists.
class SetVisitor final : public FieldVisitor {
public:
    SetVisitor(std::string name, const json& value) : name_(std::move(name)), value_(value) {}
    bool found = false;
    std::string error;
    void operator()(const char* n, double& v) override {
        if (match(n)) number(v);
    }
    void operator()(const char* n, int& v) override {
        double d = v;
        if (!match(n) || !number(d)) return;
        // beyond an int the cast is undefined (found by the fuzzer): the line's error instead
        if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            error = "field " + name_ + " holds a whole number from " + std::to_string(std::numeric_limits<int>::min()) +
                    " to " + std::to_string(std::numeric_limits<int>::max());
        else v = static_cast<int>(d);
    }
    void operator()(const char* n, std::string& v) override {
        if (!match(n)) return;
        if (value_.is_string()) v = value_.get<std::string>();
        else error = "field " + name_ + " holds a text";
    }
    void operator()(const char* n, Value& v) override {
        if (!match(n)) return;
        if (value_.is_string()) v = value_.get<std::string>();
        else v = value_.get<double>();
    }
    void operator()(const char* n, Ref& v) override {
        double d = 0;
        if (!match(n) || !number(d)) return;
        if (std::fabs(d) > kMaxWhole) error = "field " + name_ + " holds an entity id";
        else v.id = static_cast<long>(d);
    }
    void operator()(const char* n, std::vector<double>& v) override {
        if (match(n)) error = "field " + std::string(n) + " is a list";
        (void)v;
    }
    void operator()(const char* n, std::vector<Value>& v) override {
        if (match(n)) error = "field " + std::string(n) + " is a list";
        (void)v;
    }

private:
    bool match(const char* n) {
        if (name_ != n) return false;
        found = true;
        return true;
    }
    bool number(double& v) {
        if (!value_.is_number()) {
            error = "field " + name_ + " holds a number";
            return false;
        }
        v = value_.get<double>();
        return true;
    }
    std::string name_;
    const json& value_;
};

int keyCode(const std::string& name) {
    static const std::pair<const char*, int> kNames[] = {
        {"back", vk::back}, {"escape", vk::escape}, {"f1", vk::f1},     {"enter", vk::enter},
        {"space", vk::space}, {"tab", vk::tab},     {"up", vk::up},     {"down", vk::down},
        {"left", vk::left},   {"right", vk::right}};
    for (const auto& [n, code] : kNames)
        if (name == n) return code;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    return -1;
}

/// The gamepad button of a driver name, or -1.
int padButton(const std::string& name) {
    static const std::pair<const char*, int> kNames[] = {
        {"a", pad::a}, {"b", pad::b}, {"start", pad::start}, {"dpad_up", pad::dpadUp},
        {"dpad_down", pad::dpadDown}, {"dpad_left", pad::dpadLeft}, {"dpad_right", pad::dpadRight}};
    for (const auto& [n, b] : kNames)
        if (name == n) return b;
    return -1;
}

/// A script's number: finite and within the range of the engine's floats
/// (positions, speeds and stick axes end up in them), else the line's error.
double toNumber(const std::string& s) {
    double d = 0;
    try {
        size_t used = 0;
        d = std::stod(s, &used);
        if (used != s.size()) throw ScriptError{"not a number: " + s};
    } catch (const std::out_of_range&) {
        throw ScriptError{"number out of range: " + s};
    } catch (const std::logic_error&) {
        throw ScriptError{"not a number: " + s};
    }
    if (!std::isfinite(d)) throw ScriptError{"not a finite number: " + s};
    if (std::fabs(d) > std::numeric_limits<float>::max()) throw ScriptError{"number out of range: " + s};
    return d;
}

class Driver {
public:
    Driver(const DriverOptions& o, HeadlessPlatform& platform, World& world)
        : opts_(o), platform_(platform), world_(&world) {}

    int run() {
        if (world_->ended()) return quit();

        std::istream* in = &std::cin;
        std::ifstream file;
        if (opts_.script != "-") {
            file.open(opts_.script);
            if (!file) {
                std::cerr << "error: cannot open script " << opts_.script << "\n";
                return 2;
            }
            in = &file;
        }
        std::string line;
        int n = 0;
        bool tooLong = false;
        while (readLine(*in, line, tooLong)) {
            ++n;
            try {
                if (tooLong) throw ScriptError{"a line over " + std::to_string(kMaxLine) + " bytes"};
                if (!runLine(line)) return 0;
            } catch (const ScriptError& e) {
                std::cout.flush();
                std::cerr << "error: line " << n << ": " << e.why << "\n";
                return 2;
            }
            if (world_->ended()) return quit();
        }
        return 0;
    }

    /// One line of a script as read: a trailing CR dropped, blanks and comments
    /// skipped, the rest run. False when the line ends the script.
    bool runLine(std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // blank as the words are split: a vertical tab or form feed alone is no command
        size_t first = line.find_first_not_of(" \t\v\f\r\n");
        if (first == std::string::npos || line[first] == '#') return true;
        return command(line.substr(first));
    }

    /// Lines are read and checked but change nothing in the world: no frame runs, no entity is
    /// made, nothing is printed or read from disk (for the fuzzer, which reads lines only).
    bool readOnly = false;

private:
    int quit() {
        std::cout << json{{"quit", true}, {"frame", world_->frameCount()}}.dump() << std::endl;
        return 0;
    }

    std::size_t liveEntities() const {
        std::size_t n = 0;
        for (const auto& e : world_->entities())
            if (!e->dead()) ++n;
        return n;
    }

    static std::vector<std::string> words(const std::string& s) {
        std::istringstream is(s);
        std::vector<std::string> w;
        for (std::string x; is >> x;) w.push_back(x);
        return w;
    }
    /// The line after its first `nwords` words and the one separator that follows them.
    static std::string rest(const std::string& line, size_t nwords) {
        const char* kSpace = " \t";
        size_t pos = 0;
        for (size_t i = 0; i < nwords; ++i) {
            pos = line.find_first_not_of(kSpace, pos);
            if (pos == std::string::npos) return "";
            pos = line.find_first_of(kSpace, pos);
            if (pos == std::string::npos) return "";
        }
        return line.substr(pos + 1);
    }
    static long wholeNumber(const std::string& s, const char* what) {
        const double d = toNumber(s);
        if (d != std::floor(d) || std::fabs(d) > kMaxWhole) throw ScriptError{std::string(what) + " must be a whole number, not " + s};
        return static_cast<long>(d);
    }
    static bool onOff(const std::string& s) {
        if (s == "on") return true;
        if (s == "off") return false;
        throw ScriptError{"expected on or off, got " + s};
    }

    /// What a command's handler is given: the whole line and its words (the command first).
    struct Line {
        const std::string& text;
        const std::vector<std::string>& w;
    };

    /// One script command: its name, how it is written (the usage), how many words it takes
    /// (the command included; kAnyWords: the rest of the line is its text), what a line with
    /// too few words is told (empty: "wrong number of arguments"), and what it does. False
    /// from the handler ends the script.
    struct Command {
        const char* name;
        const char* usage;
        size_t minWords, maxWords;
        const char* tooFew;
        bool (Driver::*run)(const Line&);
    };
    static constexpr size_t kAnyWords = std::numeric_limits<size_t>::max();

    static const std::vector<Command>& commands() {
        static const std::vector<Command> kCommands = {
            {"frames", "frames N", 2, 2, "", &Driver::doFrames},
            {"pointer", "pointer X Y", 3, 3, "", &Driver::doPointer},
            {"press", "press", 1, 1, "", &Driver::doPress},
            {"release", "release", 1, 1, "", &Driver::doRelease},
            {"key", "key NAME", 2, 2, "", &Driver::doKey},
            {"keydown", "keydown NAME", 2, 2, "", &Driver::doKey},
            {"keyup", "keyup NAME", 2, 2, "", &Driver::doKey},
            {"type", "type TEXT", 1, kAnyWords, "", &Driver::doType},
            {"stick", "stick H V", 3, 3, "", &Driver::doStick},
            {"button", "button NAME", 2, 2, "", &Driver::doButton},
            {"network", "network on|off", 2, 2, "", &Driver::doNetwork},
            {"background", "background on|off", 2, 2, "", &Driver::doBackground},
            {"reply", "reply STATUS TEXT", 2, kAnyWords, "reply needs a status", &Driver::doReply},
            {"answer", "answer ID RESULT [TEXT]", 3, kAnyWords, "answer needs an id and a result", &Driver::doAnswer},
            {"create", "create KIND X Y", 4, 4, "", &Driver::doCreate},
            {"set", "set TARGET.FIELD VALUE", 3, kAnyWords, "set needs a target and a value", &Driver::doSet},
            {"dump", "dump", 1, 1, "", &Driver::doDump},
            {"events", "events", 1, 1, "", &Driver::doEvents},
            {"drawn", "drawn", 1, 1, "", &Driver::doDrawn},
            {"file", "file NAME", 2, 2, "", &Driver::doFile},
            {"quit", "quit", 1, 1, "", &Driver::doQuit},
        };
        return kCommands;
    }

    friend void gv::scriptUsage(std::ostream&);

    /// Runs one command; false ends the script.
    bool command(const std::string& line) {
        if (line.size() > kMaxLine) throw ScriptError{"a line over " + std::to_string(kMaxLine) + " bytes"};
        const auto w = words(line);
        for (const Command& c : commands()) {
            if (w[0] != c.name) continue;
            if (w.size() < c.minWords && *c.tooFew) throw ScriptError{c.tooFew};
            if (w.size() < c.minWords || w.size() > c.maxWords) throw ScriptError{"wrong number of arguments to " + w[0]};
            return (this->*c.run)(Line{line, w});
        }
        throw ScriptError{"unknown command " + w[0]};
    }

    bool doFrames(const Line& l) {
        const double n = toNumber(l.w[1]);
        if (n < 0 || n != std::floor(n) || n > kMaxWhole) throw ScriptError{"frames needs a whole number"};
        for (long i = 0; !readOnly && i < static_cast<long>(n) && !world_->ended(); ++i) {
            if (opts_.beforeFrame) opts_.beforeFrame();
            world_->frame();
            // live replies take real time: hold the frame rate so they can arrive
            if (platform_.live) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(1e6 / world_->fps())));
        }
        return true;
    }
    bool doPointer(const Line& l) {
        const double x = toNumber(l.w[1]), y = toNumber(l.w[2]);
        platform_.pointer(x, y);
        return true;
    }
    bool doPress(const Line&) {
        platform_.press();
        return true;
    }
    bool doRelease(const Line&) {
        platform_.release();
        return true;
    }
    bool doKey(const Line& l) {
        const int k = keyCode(l.w[1]);
        if (k < 0) throw ScriptError{"unknown key " + l.w[1]};
        const std::string& c = l.w[0];
        if (c == "key") platform_.key(k);
        else if (c == "keydown") platform_.keyDown(k);
        else platform_.keyUp(k);
        return true;
    }
    bool doType(const Line& l) {
        platform_.type(rest(l.text, 1));
        return true;
    }
    bool doStick(const Line& l) {
        const double h = toNumber(l.w[1]), v = toNumber(l.w[2]);
        platform_.stick(h, v);
        return true;
    }
    bool doButton(const Line& l) {
        const int b = padButton(l.w[1]);
        if (b < 0) throw ScriptError{"unknown gamepad button " + l.w[1]};
        platform_.button(b);
        return true;
    }
    bool doNetwork(const Line& l) {
        platform_.network = onOff(l.w[1]);
        return true;
    }
    bool doBackground(const Line& l) {
        platform_.setBackground(onOff(l.w[1]));
        return true;
    }
    bool doReply(const Line& l) {
        const long status = wholeNumber(l.w[1], "the status");
        platform_.reply(static_cast<int>(status), rest(l.text, 2));
        return true;
    }
    bool doAnswer(const Line& l) {
        answer(l.text, l.w);
        return true;
    }
    bool doCreate(const Line& l) {
        const auto& w = l.w;
        if (!kindExists(w[1])) throw ScriptError{"unknown kind " + w[1]};
        if (!kindFactory(w[1])) throw ScriptError{"kind " + w[1] + " is only a base kind: create one of its kinds"};
        const double x = toNumber(w[2]), y = toNumber(w[3]);
        // the count of the living walks the whole world: only needed once the world, the dead
        // not yet taken away included, holds as many (else 20,000 creates walked it 20,000 times)
        if (!readOnly && world_->entities().size() >= kMaxEntities && liveEntities() >= kMaxEntities)
            throw ScriptError{"create would take the world past " + std::to_string(kMaxEntities) + " entities"};
        if (opts_.worldCommand) opts_.worldCommand(l.text);
        if (!readOnly) world_->create(w[1], x, y);
        return true;
    }
    bool doSet(const Line& l) {
        if (opts_.worldCommand) opts_.worldCommand(l.text);
        set(l.text, l.w);
        return true;
    }
    bool doDump(const Line&) {
        if (!readOnly) print(dump());
        return true;
    }
    bool doEvents(const Line&) {
        if (!readOnly) print(events());
        return true;
    }
    bool doDrawn(const Line&) {
        if (!readOnly) print(drawn());
        return true;
    }
    bool doFile(const Line& l) {
        const std::string& name = l.w[1];
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            throw ScriptError{"a file name, not a path: " + name};
        if (readOnly) return true;
        auto map = platform_.disk.inspect(name);  // the files themselves, whatever store the game reads
        if (!map) {
            print(nullptr);
        } else {
            json o = json::object();
            for (auto& [k, v] : *map) o[k] = isText(v) ? json(asText(v)) : num(asNumber(v));
            print(o);
        }
        return true;
    }
    bool doQuit(const Line&) { return false; }

    void answer(const std::string& line, const std::vector<std::string>& w) {
        DialogAnswer a;
        a.id = static_cast<int>(wholeNumber(w[1], "the dialog id"));
        const std::string& r = w[2];
        if (r != "ok" && r != "cancel" && r != "yes" && r != "no") throw ScriptError{"unknown result " + r};
        a.ok = r == "ok" || r == "yes";
        std::string text = rest(line, 3);
        a.result = text;
        size_t sp = text.find(' ');
        a.username = sp == std::string::npos ? text : text.substr(0, sp);
        a.password = sp == std::string::npos ? "" : text.substr(sp + 1);
        platform_.answer(a);
    }

    void set(const std::string& line, const std::vector<std::string>& w) {
        const std::string& tf = w[1];
        size_t dot = tf.find('.');
        if (dot == std::string::npos) throw ScriptError{"set needs TARGET.FIELD"};
        std::string target = tf.substr(0, dot), field = tf.substr(dot + 1);
        std::string raw = rest(line, 2);
        raw.erase(raw.find_last_not_of(" \t") + 1);  // a VALUE ends at its last character
        raw.erase(0, raw.find_first_not_of(" \t"));
        json value;
        if (!raw.empty() && raw.front() == '"') {
            if (raw.size() < 2 || raw.back() != '"') throw ScriptError{"unterminated text"};
            value = raw.substr(1, raw.size() - 2);
        } else {
            value = toNumber(raw);
        }
        if (target == "global") {
            SetVisitor v(field, value);
            world_->globals().fields(v);
            if (!v.found) throw ScriptError{"unknown field global." + field};
            if (!v.error.empty()) throw ScriptError{v.error};
            return;
        }
        std::vector<Entity*> targets;
        if (target.size() > 1 && target[0] == '#') {
            Entity* e = world_->get(Ref{wholeNumber(target.substr(1), "an entity id")});
            if (!e) throw ScriptError{"no entity " + target};
            targets.push_back(e);
        } else {
            if (!kindExists(target)) throw ScriptError{"unknown kind " + target};
            for (auto& e : world_->entities())
                if (!e->dead() && e->isKind(target)) targets.push_back(e.get());
            if (targets.empty()) checkField(target, field, value);
        }
        for (Entity* e : targets) {
            if (setBuiltin(*e, field, value)) continue;
            SetVisitor v(field, value);
            e->fields(v);
            if (!v.found) throw ScriptError{"unknown field " + field + " of " + e->kind()};
            if (!v.error.empty()) throw ScriptError{v.error};
        }
    }

    /// With no entity of the kind about, a field name is still checked against
    /// the kind's list, on an instance that never joins the world (nothing runs).
    static void checkField(const std::string& kind, const std::string& field, const json& value) {
        const KindFactory* make = kindFactory(kind);
        if (!make) return;  // a base kind that is never made: its sub-kinds say nothing about it
        std::unique_ptr<Entity> probe = (*make)();
        if (setBuiltin(*probe, field, value)) return;
        SetVisitor v(field, value);
        probe->fields(v);
        if (!v.found) throw ScriptError{"unknown field " + field + " of " + kind};
        if (!v.error.empty()) throw ScriptError{v.error};
    }

    static bool setBuiltin(Entity& e, const std::string& f, const json& v) {
        auto n = [&] {
            if (!v.is_number()) throw ScriptError{"field " + f + " holds a number"};
            return v.get<double>();
        };
        if (f == "x") e.moveTo(n(), e.y);
        else if (f == "y") e.moveTo(e.x, n());
        else if (f == "depth") e.depth = n();
        else if (f == "visible") e.visible = n() != 0;
        else if (f == "alpha") e.alpha = n();
        else if (f == "image_index") e.imageIndex = n();
        else return false;
        return true;
    }

    json dump() {
        World& w = *world_;
        json d;
        d["frame"] = w.frameCount();
        d["room"] = w.room().name;
        d["room_size"] = {{"w", num(w.room().width)}, {"h", num(w.room().height)}};
        d["fps"] = num(w.fps());
        const View& v = w.view();
        d["view"] = {{"x", num(v.x)}, {"y", num(v.y)}, {"w", num(v.w)}, {"h", num(v.h)}};
        d["port"] = {{"w", v.portW}, {"h", v.portH}};
        DumpVisitor g(w);
        w.globals().fields(g);
        d["globals"] = g.out;
        json list = json::array();
        for (auto& e : w.entities()) {
            if (e->dead()) continue;
            DumpVisitor f(w);
            e->fields(f);
            list.push_back({{"id", e->id}, {"kind", e->kind()}, {"kinds", e->kinds()}, {"x", num(e->x)},
                            {"y", num(e->y)}, {"depth", num(e->depth)}, {"active", e->active()},
                            {"visible", e->visible}, {"fields", f.out}});
        }
        d["entities"] = list;
        return d;
    }

    json events() {
        Recorded r = platform_.take();
        json e;
        e["frame"] = world_->frameCount();
        json sounds = json::array();
        for (auto& s : r.sounds) {
            json o = {{"cue", s.cue}, {"positioned", s.positioned}};
            // a plain sound has no place: null, as a gain that was never set
            o["x"] = s.positioned ? num(s.x) : json(nullptr);
            o["y"] = s.positioned ? num(s.y) : json(nullptr);
            o["priority"] = s.priority;
            o["loop"] = s.loop;
            o["gain"] = s.gain ? num(*s.gain) : json(nullptr);
            sounds.push_back(o);
        }
        e["sounds"] = sounds;
        e["stopped"] = r.stopped;
        e["paused"] = r.paused;
        e["resumed"] = r.resumed;
        e["stopped_all"] = r.stoppedAll;
        json req = json::array();
        for (auto& [url, body] : r.requests) req.push_back({{"url", withoutPassword(url)}, {"body", body}});
        e["requests"] = req;
        json dl = json::array();
        for (auto& d : r.dialogs) dl.push_back({{"id", d.id}, {"type", d.type}, {"text", d.text}, {"default", d.def}});
        e["dialogs"] = dl;
        e["messages"] = r.messages;
        e["urls"] = r.urls;
        json parts = json::array();
        for (auto& p : r.particles)
            parts.push_back({{"type", p.type}, {"n", p.n}, {"x", num(p.x)}, {"y", num(p.y)}});
        e["particles"] = parts;
        e["log"] = r.log;
        e["rooms"] = r.rooms;
        e["files"] = r.files;
        e["tiles"] = r.tiles;
        return e;
    }

    json drawn() {
        json calls = json::array();
        for (const DrawCall& c : platform_.drawn()) {
            json o = {{"op", c.op}};
            if (c.op == "sprite" || c.op == "background") {
                o["sprite"] = c.sprite;
                if (c.op == "sprite") o["frame"] = c.frame;
                o["x"] = num(c.x);
                o["y"] = num(c.y);
                o["xscale"] = num(c.xscale);
                o["yscale"] = num(c.yscale);
                if (c.op == "sprite") o["angle"] = num(c.angle);
                o["color"] = hex(c.colors.empty() ? kWhite : c.colors[0]);
                o["alpha"] = num(c.alpha);
            } else if (c.op == "text") {
                o["font"] = c.font;
                o["text"] = c.text;
                o["x"] = num(c.x);
                o["y"] = num(c.y);
                o["halign"] = c.halign;
                o["valign"] = c.valign;
                json cols = json::array();
                for (Color col : c.colors) cols.push_back(hex(col));
                o["colors"] = cols;
                o["alpha"] = num(c.alpha);
                if (c.xscale != 1 || c.yscale != 1 || c.angle != 0) {
                    o["xscale"] = num(c.xscale);
                    o["yscale"] = num(c.yscale);
                    o["angle"] = num(c.angle);
                }
            } else if (c.op == "line") {
                o["x1"] = num(c.x);
                o["y1"] = num(c.y);
                o["x2"] = num(c.x2);
                o["y2"] = num(c.y2);
                o["width"] = num(c.width);
                o["color"] = hex(c.colors.empty() ? kBlack : c.colors[0]);
            } else if (c.op == "rect") {
                o["x1"] = num(c.x);
                o["y1"] = num(c.y);
                o["x2"] = num(c.x2);
                o["y2"] = num(c.y2);
                o["color"] = hex(c.colors.empty() ? kBlack : c.colors[0]);
                o["alpha"] = num(c.alpha);
            } else if (c.op == "surface") {
                o["surface"] = c.frame;
                o["x"] = num(c.x);
                o["y"] = num(c.y);
                o["alpha"] = num(c.alpha);
            }
            o["layer"] = layerName(c.layer);
            calls.push_back(o);
        }
        return {{"frame", world_->frameCount()}, {"calls", calls}};
    }

    static void print(const json& j) { std::cout << j.dump() << std::endl; }

    friend bool gv::runWorldCommand(World&, const std::string&, std::string&);

    DriverOptions opts_;
    HeadlessPlatform& platform_;
    World* world_;
};

}  // namespace

void scriptUsage(std::ostream& out) {
    for (const auto& c : Driver::commands()) out << "  " << c.usage << "\n";
}

int runDriver(const DriverOptions& opts, HeadlessPlatform& platform, World& world) {
    return Driver(opts, platform, world).run();
}

bool runWorldCommand(World& world, const std::string& line, std::string& why) {
    const std::string first = line.substr(0, line.find(' '));
    if (first != "create" && first != "set") {
        why = "not a command that changes the world: " + line;
        return false;
    }
    HeadlessPlatform none;  // create and set touch no platform
    Driver d(DriverOptions{}, none, world);
    try {
        d.command(line);
    } catch (const ScriptError& e) {
        why = e.why;
        return false;
    }
    return true;
}

std::string runDriverLine(const std::string& line, HeadlessPlatform& platform, World& world) {
    Driver d(DriverOptions{}, platform, world);
    d.readOnly = true;
    try {
        d.runLine(line);
    } catch (const ScriptError& e) {
        return e.why.empty() ? "error" : e.why;
    }
    return "";
}

}  // namespace gv
