// platform/web/page.cpp: the page's side of the game, as JavaScript compiled into the module.
// The page script (pre.js) keeps its state in Module.gv: the Back count, the entry elements,
// the file copy under way.
#include "platform/web/page.hpp"
#include <emscripten.h>
#include <cstdlib>

namespace {

// A JavaScript string handed to C++ as a malloc'ed UTF-8 copy, freed by the caller.
EM_JS(char*, gv_js_string, (const char* what, const char* arg), {
    var w = UTF8ToString(what);
    var s = "";
    if (w === "origin") s = location.origin;
    else if (w === "query") s = new URLSearchParams(location.search).get(UTF8ToString(arg)) || "";
    else if (w === "entry") { var e = Module.gv.entries[Number(UTF8ToString(arg))]; s = e ? e.value : ""; }
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

// Copies the malloc'ed text into a std::string and frees it, so callers never own the raw pointer.
// A null pointer becomes an empty string. `arg` matters only to "query" and "entry".
std::string jsString(const char* what, const std::string& arg = "") {
    char* p = gv_js_string(what, arg.c_str());
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

EM_JS(int, gv_js_viewport, (int height), { return height ? window.innerHeight : window.innerWidth; });
EM_JS(int, gv_js_online, (), { return navigator.onLine ? 1 : 0; });
// With "noopener" window.open returns null even when the tab opened, so the result says nothing
// about success; the opener is cleared only where a window does come back.
EM_JS(void, gv_js_open_tab, (const char* url), {
    var w = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    if (w) w.opener = null;
});
EM_JS(void, gv_js_save_files, (), { Module.gv.saveFiles(); });
// Reads and clears the count in one call. JavaScript runs each call to its end, so no Back can
// slip in between and be lost.
EM_JS(int, gv_js_take_backs, (), { var n = Module.gv.backs; Module.gv.backs = 0; return n; });
EM_JS(void, gv_js_show_ended, (), { Module.gv.showEnded(); });
EM_JS(double, gv_js_now, (), { return performance.now(); });

EM_JS(void, gv_js_entry_begin, (int count), { Module.gv.entryBegin(count); });
// EM_JS passes only numbers and pointers, so the flags travel as ints and `!!` makes them booleans
// again. The text is copied to a JavaScript string before the page gets it, so `value` need only
// live for the call.
EM_JS(void, gv_js_entry_field, (int i, const char* value, int secret, int x, int y, int w, int h, int setValue), {
    Module.gv.entryField(i, UTF8ToString(value), !!secret, x, y, w, h, !!setValue);
});
EM_JS(int, gv_js_entry_focused, (), { return Module.gv.entryFocused(); });
EM_JS(void, gv_js_entry_focus, (int i), { Module.gv.entryFocus(i); });
EM_JS(int, gv_js_entry_action, (), { var a = Module.gv.entryAction; Module.gv.entryAction = 0; return a; });
EM_JS(void, gv_js_entry_close, (), { Module.gv.entryClose(); });

}  // namespace

namespace gv::web::page {

int viewportWidth() { return gv_js_viewport(0); }
int viewportHeight() { return gv_js_viewport(1); }
bool online() { return gv_js_online() != 0; }
void openInNewTab(const std::string& url) { gv_js_open_tab(url.c_str()); }
void saveFiles() { gv_js_save_files(); }
std::string origin() { return jsString("origin"); }
int takeBacks() { return gv_js_take_backs(); }
std::string query(const std::string& name) { return jsString("query", name); }
void showEnded() { gv_js_show_ended(); }
double now() { return gv_js_now(); }

namespace {
// Sends each field's text and rectangle under its index in the vector. The text goes along even
// when setValues is false; the flag tells the page whether to put it in the element.
void place(const std::vector<EntryField>& fields, bool setValues) {
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const EntryField& f = fields[i];
        gv_js_entry_field(i, f.value.c_str(), f.secret ? 1 : 0, f.x, f.y, f.w, f.h, setValues ? 1 : 0);
    }
}
}  // namespace

// The count goes first, then the fields, and the focus last, when the element it names has been
// given its place and text.
void entryOpen(const std::vector<EntryField>& fields, int focus) {
    gv_js_entry_begin(static_cast<int>(fields.size()));
    place(fields, true);
    gv_js_entry_focus(focus);
}
// Fields are matched by index, so they must come in the order entryOpen() was given. The false
// flag marks their values as not to be set, as the player may have typed since.
void entryPlace(const std::vector<EntryField>& fields) { place(fields, false); }
// The index travels as text, because gv_js_string takes only strings, and is turned back with
// Number(): 1 goes as "1". An index without an element gives an empty string.
std::string entryValue(int i) { return jsString("entry", std::to_string(i)); }
int entryFocused() { return gv_js_entry_focused(); }
void entryFocus(int i) { gv_js_entry_focus(i); }
int entryTakeAction() { return gv_js_entry_action(); }
void entryClose() { gv_js_entry_close(); }

}  // namespace gv::web::page
