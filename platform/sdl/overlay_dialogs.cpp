// platform/sdl/overlay_dialogs.cpp: opening, typing into, clicking on,
// answering and drawing the in-game dialogs.
#include "platform/sdl/overlay_dialogs.hpp"
#include <algorithm>

namespace gv::sdl {

namespace {
constexpr SDL_Color kDim{0, 0, 0, 150};
/// Border width of the fields and buttons, pixels; the body's outline and a focused field's are
/// twice as thick, and a button stands on a drop edge of this height, as the game's buttons do.
constexpr int kBorderPx = 3;

SDL_Color opaque(Color c) {
    return {static_cast<Uint8>(c >> 16 & 0xFF), static_cast<Uint8>(c >> 8 & 0xFF), static_cast<Uint8>(c & 0xFF), 255};
}

void fill(SDL_Renderer* r, const SDL_Rect& a, SDL_Color c) {
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(r, &a);
}

void frame(SDL_Renderer* r, const SDL_Rect& a, SDL_Color c, int px = kBorderPx) {
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
    for (int i = 0; i < px; ++i) {
        SDL_Rect b{a.x + i, a.y + i, a.w - 2 * i, a.h - 2 * i};
        SDL_RenderDrawRect(r, &b);
    }
}

bool inside(const SDL_Rect& a, int x, int y) {
    SDL_Point p{x, y};
    return SDL_PointInRect(&p, &a);
}

/// Appends pasted text to a one-line field without its line breaks, tabs and
/// other control characters (a copied password often ends in a line break).
void appendPasted(std::string& field, const char* text) {
    for (const char* c = text; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u >= 0x20 && u != 0x7F) field += *c;
    }
}

/// Removes the last UTF-8 character.
void eraseLast(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
}  // namespace

int OverlayDialogs::push(Kind kind, const std::string& text, std::vector<std::string> fields) {
    endWait();  // what the wait was for has come, or the game asks something else
    Open d;
    d.id = nextId_++;
    d.kind = kind;
    d.text = text;
    d.fields = std::move(fields);
    d.selected = !d.fields.empty() && !d.fields[0].empty();
    open_.push_back(std::move(d));
    SDL_StartTextInput();
    return open_.back().id;
}

int OverlayDialogs::message(const std::string& text) { return push(Kind::Message, text, {}); }
int OverlayDialogs::question(const std::string& text) { return push(Kind::Question, text, {}); }
int OverlayDialogs::text(const std::string& prompt, const std::string& def) {
    return push(Kind::Text, prompt, {def});
}
int OverlayDialogs::login(const std::string& user, const std::string& pass) {
    return push(Kind::Login, "", {user, pass});
}

std::vector<DialogAnswer> OverlayDialogs::pollAnswers() {
    // A waiting dialog's answer goes out at the first poll; the request it brings is sent before
    // the second, or it was answered with nothing to wait for.
    if (waiting()) {
        Open& d = open_.front();
        ++d.polls;
        if ((d.request == 0 && d.polls >= 2) || (d.request != 0 && SDL_GetTicks() - d.since > kLongestWaitMs)) endWait();
    }
    std::vector<DialogAnswer> out;
    out.swap(answers_);
    return out;
}

void OverlayDialogs::requestSent(long id) {
    if (!waiting()) return;
    Open& d = open_.front();
    // only a request sent once its answer went out, by what took the answer
    if (d.request == 0 && d.polls == 1) {
        d.request = id;
        d.since = SDL_GetTicks();
    }
}

void OverlayDialogs::replyArrived(long id) {
    if (waiting() && open_.front().request == id) endWait();
}

void OverlayDialogs::endWait() {
    if (waiting()) open_.pop_front();
}

void OverlayDialogs::answer(bool ok) {
    if (waiting()) {
        // answered already: a button or key now only stops showing the wait
        if (!ok) endWait();
        return;
    }
    Open& d = open_.front();
    DialogAnswer a;
    a.id = d.id;
    a.ok = ok || d.kind == Kind::Message;
    if (a.ok && d.kind == Kind::Text) a.result = d.fields[0];
    if (a.ok && d.kind == Kind::Login) {
        a.username = d.fields[0];
        a.password = d.fields[1];
    }
    answers_.push_back(std::move(a));
    // An entry sent with OK, with no other dialog behind it, shows that it waits for its request.
    if (ok && (d.kind == Kind::Text || d.kind == Kind::Login) && open_.size() == 1) {
        d.answered = true;
        d.selected = false;
        d.polls = 0;
    } else {
        open_.pop_front();
    }
}

void OverlayDialogs::setField(int i, const std::string& text) {
    if (waiting()) return;  // sent: it stands as it was sent
    if (open_.empty() || i < 0 || i >= static_cast<int>(open_.front().fields.size())) return;
    open_.front().selected = false;
    std::string& f = open_.front().fields[i];
    f.clear();
    appendPasted(f, text.c_str());  // one line, as typed or pasted into the field itself
}

void OverlayDialogs::setFocus(int i) {
    if (waiting()) return;
    if (open_.empty() || i < 0 || i >= static_cast<int>(open_.front().fields.size())) return;
    open_.front().focus = i;
    open_.front().selected = false;
}

int OverlayDialogs::fontPx(int outW, int outH) {
    return std::max(12, std::min(outW, outH) / 30);
}

int OverlayDialogs::textWidth(const std::string& s) const {
    int w = 0, h = 0;
    if (font_ && TTF_SizeUTF8(font_, s.c_str(), &w, &h) == 0) return w;
    return static_cast<int>(s.size()) * 10;
}

OverlayDialogs::Layout OverlayDialogs::layout(int outW, int outH) const {
    Layout L;
    if (open_.empty()) return L;
    const Open& d = open_.front();
    int px = fontPx(outW, outH);
    L.lineH = font_ ? TTF_FontLineSkip(font_) : px + px / 3;
    int pad = px;
    int panelW = std::min(outW - 2 * pad, px * 22);
    int textW = panelW - 2 * pad;
    // Word-wrap the text; '#' breaks a line as it does in every text of the game.
    std::vector<std::string> paras(1);
    for (char c : d.text) {
        if (c == '#' || c == '\n') paras.emplace_back();
        else paras.back() += c;
    }
    for (const auto& para : paras) {
        std::string line, word;
        auto flushWord = [&] {
            std::string tryLine = line.empty() ? word : line + " " + word;
            if (!line.empty() && textWidth(tryLine) > textW) {
                L.lines.push_back(line);
                line = word;
            } else line = tryLine;
            word.clear();
        };
        for (char c : para) {
            if (c == ' ') flushWord();
            else word += c;
        }
        flushWord();
        L.lines.push_back(line);
    }
    if (L.lines.size() == 1 && L.lines[0].empty()) L.lines.clear();
    int fieldH = L.lineH + px / 2, buttonH = L.lineH + px;
    int h = pad + static_cast<int>(L.lines.size()) * L.lineH;
    int nFields = static_cast<int>(d.fields.size());
    if (nFields) h += pad / 2 + nFields * (fieldH + pad / 2) + (d.kind == Kind::Login ? nFields * L.lineH : 0);
    h += pad + buttonH + pad;
    L.panel = {(outW - panelW) / 2, (outH - h) / 2, panelW, h};
    L.textY = L.panel.y + pad;
    int y = L.textY + static_cast<int>(L.lines.size()) * L.lineH + (nFields ? pad / 2 : 0);
    for (int i = 0; i < nFields; ++i) {
        if (d.kind == Kind::Login) y += L.lineH;  // room for the field's label
        L.fields.push_back({L.panel.x + pad, y, textW, fieldH});
        y += fieldH + pad / 2;
    }
    L.hasCancel = d.kind != Kind::Message;
    int by = L.panel.y + h - pad - buttonH;
    int bw = L.hasCancel ? (textW - pad) / 2 : textW / 2;
    if (L.hasCancel) {
        L.ok = {L.panel.x + pad, by, bw, buttonH};
        L.cancel = {L.panel.x + pad + bw + pad, by, bw, buttonH};
    } else {
        L.ok = {L.panel.x + (panelW - bw) / 2, by, bw, buttonH};
    }
    return L;
}

std::string OverlayDialogs::shown(int field) const {
    if (open_.empty() || field < 0 || field >= static_cast<int>(open_.front().fields.size())) return "";
    const Open& d = open_.front();
    const std::string& s = d.fields[field];
    if (d.kind == Kind::Login && field == 1) {
        std::string stars;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) stars += '*';
        return stars;
    }
    return s;
}

void OverlayDialogs::handle(const SDL_Event& e, int outW, int outH) {
    if (open_.empty()) return;
    Open& d = open_.front();
    if (d.answered) {
        // Sent and waiting: nothing is typed or pressed; Escape, Back or Cancel stop the showing.
        const bool escape = e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK);
        const bool cancel = e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
                            inside(layout(outW, outH).cancel, e.button.x, e.button.y);
        if (escape || cancel) endWait();
        return;
    }
    // The opening text, selected, goes with the first change made to it.
    auto replacing = [&d]() -> std::string& {
        std::string& f = d.fields[d.focus];
        if (d.selected) f.clear();
        d.selected = false;
        return f;
    };
    switch (e.type) {
    case SDL_TEXTINPUT:
        if (!d.fields.empty()) replacing() += e.text.text;
        break;
    case SDL_KEYDOWN: {
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER) answer(true);
        else if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) answer(false);
        else if (k == SDLK_BACKSPACE && !d.fields.empty()) {
            if (d.selected) replacing();
            else eraseLast(d.fields[d.focus]);
        } else if (k == SDLK_TAB && !d.fields.empty()) {
            d.focus = (d.focus + 1) % static_cast<int>(d.fields.size());
            d.selected = false;
        }
        else if (((k == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) || (k == SDLK_INSERT && (e.key.keysym.mod & KMOD_SHIFT))) &&
                 !d.fields.empty() && SDL_HasClipboardText()) {
            char* clip = SDL_GetClipboardText();
            if (clip) {
                appendPasted(replacing(), clip);
                SDL_free(clip);
            }
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT) break;
        Layout L = layout(outW, outH);
        if (inside(L.ok, e.button.x, e.button.y)) answer(true);
        else if (L.hasCancel && inside(L.cancel, e.button.x, e.button.y)) answer(false);
        else
            for (size_t i = 0; i < L.fields.size(); ++i)
                if (inside(L.fields[i], e.button.x, e.button.y)) {
                    d.focus = static_cast<int>(i);
                    d.selected = false;
                }
        break;
    }
    default:
        break;
    }
}

void OverlayDialogs::draw(SDL_Renderer* r, int outW, int outH) {
    if (open_.empty()) return;
    const Open& d = open_.front();
    Layout L = layout(outW, outH);
    const SDL_Color kText = opaque(style_.text);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    fill(r, {0, 0, outW, outH}, kDim);
    // The body is opaque, so nothing of the window shows through its text.
    fill(r, L.panel, opaque(style_.panel));
    frame(r, L.panel, opaque(style_.edge), 2 * kBorderPx);
    frame(r, {L.panel.x + 3 * kBorderPx, L.panel.y + 3 * kBorderPx, L.panel.w - 6 * kBorderPx, L.panel.h - 6 * kBorderPx},
          opaque(style_.rim), 1);
    auto label = [&](const std::string& s, int x, int y, bool centreIn, const SDL_Rect& box) {
        if (!font_ || s.empty()) return;
        SDL_Surface* surf = TTF_RenderUTF8_Blended(font_, s.c_str(), kText);
        if (!surf) return;
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, surf);
        SDL_Rect dst{x, y, surf->w, surf->h};
        if (centreIn) dst = {box.x + (box.w - surf->w) / 2, box.y + (box.h - surf->h) / 2, surf->w, surf->h};
        else if (dst.x + dst.w > box.x + box.w && box.w > 0) {
            // Long field contents: show the end, where the caret is.
            SDL_Rect src{surf->w - (box.x + box.w - x), 0, box.x + box.w - x, surf->h};
            dst.w = src.w;
            SDL_RenderCopy(r, t, &src, &dst);
            SDL_DestroyTexture(t);
            SDL_FreeSurface(surf);
            return;
        }
        SDL_RenderCopy(r, t, nullptr, &dst);
        SDL_DestroyTexture(t);
        SDL_FreeSurface(surf);
    };
    for (size_t i = 0; i < L.lines.size(); ++i)
        label(L.lines[i], L.panel.x + (L.panel.w - textWidth(L.lines[i])) / 2,
              L.textY + static_cast<int>(i) * L.lineH, false, {});
    static const char* kLoginLabels[2] = {"User name", "Password"};
    // Waiting, no field has the focus or a caret: nothing can be typed.
    const int focus = d.answered ? -1 : d.focus;
    bool caretOn = (SDL_GetTicks() / 500) % 2 == 0;
    for (size_t i = 0; i < L.fields.size(); ++i) {
        const SDL_Rect& f = L.fields[i];
        if (d.kind == Kind::Login) label(kLoginLabels[i], f.x, f.y - L.lineH, false, {});
        fill(r, f, opaque(style_.field));
        // The focus is the thick bright outline (and the caret); a field without it is muted.
        if (static_cast<int>(i) == focus) frame(r, f, opaque(style_.focus), 2 * kBorderPx);
        else frame(r, f, opaque(style_.fieldEdge));
        int pad = kBorderPx * 2;
        if (static_cast<int>(i) == focus && d.selected) {
            // The selection: a band in the muted outline's colour behind the opening text.
            const int w = std::min(textWidth(shown(static_cast<int>(i))), f.w - 2 * pad);
            fill(r, {f.x + pad, f.y + (f.h - L.lineH) / 2, w, L.lineH}, opaque(style_.fieldEdge));
        }
        std::string s = shown(static_cast<int>(i)) + (static_cast<int>(i) == focus && caretOn ? "|" : "");
        label(s, f.x + pad, f.y + (f.h - L.lineH) / 2, false, {f.x + pad, f.y, f.w - 2 * pad, f.h});
    }
    bool yesNo = d.kind == Kind::Question;
    const auto button = [&](const SDL_Rect& b, Color face, const char* caption) {
        fill(r, {b.x, b.y + kBorderPx, b.w, b.h}, opaque(style_.edge));  // the drop edge
        fill(r, b, opaque(face));
        frame(r, b, opaque(style_.edge));
        label(caption, 0, 0, true, b);
    };
    // Waiting, the OK button is muted and shows a running "...", one dot more every 300 ms.
    static const char* const kDots[3] = {".", "..", "..."};
    if (d.answered) button(L.ok, style_.fieldEdge, kDots[SDL_GetTicks() / 300 % 3]);
    else button(L.ok, style_.ok, yesNo ? "Yes" : "OK");
    if (L.hasCancel) button(L.cancel, style_.cancel, yesNo ? "No" : "Cancel");
}

}  // namespace gv::sdl
