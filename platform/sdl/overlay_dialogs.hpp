// platform/sdl/overlay_dialogs.hpp: the four asynchronous dialogs (message,
// yes/no question, text input, login) drawn over the game; they take the
// keyboard and pointer while one is open and answer with their handles.
#pragma once
#include "engine/canvas.hpp"
#include "engine/platform.hpp"
#include <SDL.h>
#include <SDL_ttf.h>
#include <deque>
#include <string>
#include <vector>

namespace gv::sdl {

/// How the dialogs look: colours as 0xRRGGBB, drawn opaque over a dimmed window. The game gives
/// its own (app/); these are a plain set for a backend alone.
struct DialogStyle {
    Color panel = 0x182240;       ///< the dialog's body
    Color edge = 0x0A1022;        ///< the thick outline of the body, fields and buttons
    Color rim = 0xF2C14E;         ///< a thin line just inside the body's outline
    Color field = 0x0A1022;       ///< a text field's inside
    Color fieldEdge = 0x5A6488;   ///< the outline of a field without the focus
    Color focus = 0xF2C14E;       ///< the outline of the field with the focus, thicker
    Color ok = 0x3A7D44;          ///< OK and Yes
    Color cancel = 0x8A2E2E;      ///< Cancel and No
    Color text = 0xFFFFFF;
};

class OverlayDialogs final : public Dialogs {
public:
    enum class Kind { Message, Question, Text, Login };

    int message(const std::string& text) override;
    int question(const std::string& text) override;
    int text(const std::string& prompt, const std::string& def) override;
    int login(const std::string& user, const std::string& pass) override;
    std::vector<DialogAnswer> pollAnswers() override;

    /// Whether a dialog is showing (it then takes every key and pointer event).
    bool active() const { return !open_.empty(); }
    /// Whether the dialog showing is one answered with OK that waits for the request its answer
    /// sent: drawn with its entries as they were sent and a running "..." on its OK button, it
    /// takes no typing; Escape, Back or Cancel stop showing it (the reply is still handled).
    /// It ends when that request is answered, at the next poll when no request followed, when
    /// another dialog opens, or after kLongestWaitMs.
    bool waiting() const { return !open_.empty() && open_.front().answered; }
    /// The most a dialog shows that it waits, ms: past any request's own time-out.
    static constexpr Uint32 kLongestWaitMs = 40000;
    /// Tells the dialogs of a request just sent, and of a reply that came (both by the
    /// platform's HTTP client): what a waiting dialog waits for.
    void requestSent(long id);
    void replyArrived(long id);
    /// Kind of the dialog showing; only while active().
    Kind kind() const { return open_.front().kind; }
    /// The font the dialogs are drawn and measured with (not owned; may be null).
    void setFont(TTF_Font* font) { font_ = font; }

    /// Feeds one event to the dialog showing, in output pixels of an output of outW x outH.
    void handle(const SDL_Event& e, int outW, int outH);
    /// Sets how the dialogs look from now on.
    void setStyle(const DialogStyle& style) { style_ = style; }
    /// Draws the dialog showing over everything, in output pixels.
    void draw(SDL_Renderer* r, int outW, int outH);

    /// Pixel size of the dialogs' text in an output of outW x outH.
    static int fontPx(int outW, int outH);
    /// Where the parts of the dialog showing are, in output pixels.
    struct Layout {
        SDL_Rect panel{}, ok{}, cancel{};
        std::vector<SDL_Rect> fields;
        std::vector<std::string> lines;  ///< the text, wrapped
        int lineH = 0, textY = 0;
        bool hasCancel = false;
    };
    Layout layout(int outW, int outH) const;
    /// What field i of the dialog showing displays (a password as '*').
    std::string shown(int field) const;
    /// The field taking typed text.
    int focus() const { return open_.front().focus; }
    /// Whether the field in focus still holds its opening text selected: the first key typed,
    /// pasted or erased replaces all of it, as the last entry shown again should be.
    bool selected() const { return open_.front().selected; }

    // For a backend whose text comes from elsewhere than SDL's events (a browser page's own
    // input elements, which bring up a phone's keyboard): only while active().
    /// The handle of the dialog showing.
    int openId() const { return open_.front().id; }
    /// How many text fields the dialog showing has (0 for a message or a question).
    int fieldCount() const { return static_cast<int>(open_.front().fields.size()); }
    /// What field i holds (not masked).
    const std::string& field(int i) const { return open_.front().fields.at(i); }
    /// Replaces what field i holds; an index out of range changes nothing.
    void setField(int i, const std::string& text);
    /// Gives field i the focus; an index out of range changes nothing.
    void setFocus(int i);
    /// Answers the dialog showing, as its OK (or Yes) or its Cancel (or No) would.
    void close(bool ok) { answer(ok); }

private:
    struct Open {
        int id = 0;
        Kind kind = Kind::Message;
        std::string text;
        std::vector<std::string> fields;
        int focus = 0;
        bool selected = false;  ///< the focused field's text is its opening text, selected
        bool answered = false;  ///< answered with OK, waiting (see waiting())
        int polls = 0;          ///< polls of the answers since it was answered
        long request = 0;       ///< the request sent on its answer; 0: none yet
        Uint32 since = 0;       ///< when that request was sent, SDL ticks
    };
    /// Stops showing a waiting dialog, if one shows.
    void endWait();
    int push(Kind kind, const std::string& text, std::vector<std::string> fields);
    void answer(bool ok);
    int textWidth(const std::string& s) const;

    std::deque<Open> open_;
    std::vector<DialogAnswer> answers_;
    TTF_Font* font_ = nullptr;
    int nextId_ = 1;
    DialogStyle style_;
};

}  // namespace gv::sdl
