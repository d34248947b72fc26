// tests/sdl_window_test.cpp: the real window under Xvfb: 120 frames of the
// arcade room and a screenshot that shows a scene, the dialogs answered through
// SDL events, the pointer through the view, and a resize noticed.
#include "app/run.hpp"
#include "engine/assets.hpp"
#include "frame/settings.hpp"
#include "platform/sdl/desktop.hpp"
#include "platform/sdl/sdl_platform.hpp"
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

namespace gv::sdl {
namespace {

namespace fs = std::filesystem;

/// The samples of a WAV file of 16-bit or 32-bit float samples, -1..1, interleaved.
struct Mix {
    std::vector<float> samples;
    int channels = 0, rate = 0;
};
Mix readMix(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Mix m;
    auto fmt = d.find("fmt "), data = d.find("data");
    if (fmt == std::string::npos || data == std::string::npos || d.size() < data + 8) return m;
    std::uint16_t channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::memcpy(&channels, d.data() + fmt + 10, 2);
    std::memcpy(&rate, d.data() + fmt + 12, 4);
    std::memcpy(&bits, d.data() + fmt + 22, 2);
    m.channels = channels, m.rate = static_cast<int>(rate);
    const char* p = d.data() + data + 8;
    const size_t bytes = d.size() - (data + 8);
    if (bits == 32) {
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            float f;
            std::memcpy(&f, p + i, 4);
            m.samples.push_back(f);
        }
    } else if (bits == 16) {
        for (size_t i = 0; i + 2 <= bytes; i += 2) {
            std::int16_t v;
            std::memcpy(&v, p + i, 2);
            m.samples.push_back(static_cast<float>(v / 32768.0));
        }
    }
    return m;
}

/// RMS of a WAV file, 0..1; -1 when unreadable.
double mixLoudness(const std::string& path) {
    const Mix m = readMix(path);
    double sum = 0;
    for (float f : m.samples) sum += static_cast<double>(f) * f;
    return m.samples.empty() ? -1 : std::sqrt(sum / m.samples.size());
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(assets().load(GRAVANTA_ASSET_DIR));
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/xvfb_run.sh";
    }
};

TEST_F(WindowTest, ArcadeRoomScreenshotShowsAScene) {
    fs::path shot = fs::temp_directory_path() / ("gv_shot_" + std::to_string(::getpid()) + ".png");
    app::Options o;
    o.frames = 120;
    o.screenshot = shot.string();
    o.room = "roomArcade";
    o.fps = 240;  // the frames, not the wall clock, are under test
    ASSERT_EQ(app::runWindow(o), 0);
    SDL_Surface* img = IMG_Load(shot.string().c_str());
    ASSERT_NE(img, nullptr) << IMG_GetError();
    EXPECT_EQ(img->w, settings().windowW);
    EXPECT_EQ(img->h, settings().windowH);
    SDL_Surface* px = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
    std::map<Uint32, int> count;
    for (int y = 0; y < px->h; ++y)
        for (int x = 0; x < px->w; ++x) ++count[static_cast<Uint32*>(px->pixels)[y * (px->pitch / 4) + x] & 0xFFFFFF];
    int most = 0;
    for (auto& [c, n] : count) most = std::max(most, n);
    int total = px->w * px->h;
    EXPECT_GT(count.size(), 200u) << "a sky with clouds has many colours";
    EXPECT_LT(most, total / 2) << "no one colour covers half the window";
    // At 768x1024 the port fills the window: no black bars along any edge.
    auto black = [&](int x, int y) { return (static_cast<Uint32*>(px->pixels)[y * (px->pitch / 4) + x] & 0xFFFFFF) == 0; };
    int edges[4] = {0, 0, 0, 0};
    for (int y = 0; y < px->h; ++y) edges[0] += black(0, y), edges[1] += black(px->w - 1, y);
    for (int x = 0; x < px->w; ++x) edges[2] += black(x, 0), edges[3] += black(x, px->h - 1);
    EXPECT_LT(edges[0], px->h / 10);
    EXPECT_LT(edges[1], px->h / 10);
    EXPECT_LT(edges[2], px->w / 10);
    EXPECT_LT(edges[3], px->w / 10);
    SDL_FreeSurface(px);
    SDL_FreeSurface(img);
    fs::remove(shot);
    // The room starts the background music: the device's mix is not silence.
    if (const char* mix = std::getenv("GV_TEST_MIX_WAV")) {
        double rms = mixLoudness(mix);
        EXPECT_GT(rms, 0.01) << "the music plays (mix written by OpenAL to " << mix << ")";
    }
}

// A busy run (volleys of zombies and crates, a shot every 40 frames: hits, combos, breaks,
// breaches and alarms over the music), recorded headless and played in the window, heard
// through OpenAL's wave writer: the mix keeps headroom, never reaching full scale, and is
// still plainly heard.
TEST_F(WindowTest, TheMixOfABusyRunKeepsHeadroom) {
    const char* wav = std::getenv("GV_TEST_MIX_WAV");
    if (!wav) GTEST_SKIP() << "no wave writer (run through ctest, which sets GV_TEST_MIX_WAV)";
    const fs::path dir = fs::temp_directory_path() / ("gv_mix_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    app::Options rec;
    rec.mode = app::Options::Mode::Headless;
    rec.script = GRAVANTA_TEST_DIR "/busy-run.script";
    rec.room = "roomArcade";
    rec.seed = 1;
    rec.dataDir = (dir / "headless").string();
    rec.record = (dir / "busy.gvr").string();
    ASSERT_EQ(app::runHeadless(rec), 0);
    app::Options play;
    play.replay = rec.record;
    play.dataDir = (dir / "window").string();
    ASSERT_EQ(app::runWindow(play), 0);
    fs::remove_all(dir);

    const Mix m = readMix(wav);
    ASSERT_GT(m.rate, 0);
    ASSERT_GT(m.channels, 0);
    const size_t perSecond = static_cast<size_t>(m.rate) * m.channels;
    ASSERT_GE(m.samples.size(), 15 * perSecond) << "the run lasts about 20 s";
    int atFullScale = 0, loudSeconds = 0;
    double peak = 0, sum = 0;
    for (size_t s = 0; s < m.samples.size(); s += perSecond) {
        double secondPeak = 0;
        for (size_t i = s; i < std::min(m.samples.size(), s + perSecond); ++i) {
            const double v = std::fabs(m.samples[i]);
            atFullScale += v >= 0.9999;
            secondPeak = std::max(secondPeak, v);
            sum += v * v;
        }
        loudSeconds += secondPeak >= 0.99;
        peak = std::max(peak, secondPeak);
    }
    EXPECT_EQ(atFullScale, 0) << "samples at full scale";
    EXPECT_EQ(loudSeconds, 0) << "seconds whose peak is 0.99 or more (the loudest: " << peak << ")";
    EXPECT_GT(peak, 0.4) << "the busy run's loudest moments are still loud";
    EXPECT_GT(std::sqrt(sum / m.samples.size()), 0.02) << "and the whole run is plainly heard";
}

/// The colour of a pixel of an ARGB8888 surface.
SDL_Color pixelAt(const SDL_Surface* s, int x, int y) {
    Uint32 v = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    return {static_cast<Uint8>(v >> 16), static_cast<Uint8>(v >> 8), static_cast<Uint8>(v), 255};
}

TEST_F(WindowTest, EveryRendererDrawsTheSkyStretchedBehindTheRoom) {
    // The sky image stands at (-300, -20) stretched 200 x 3; at 768 x 1024 the
    // view is 768 x 1024 at (-64, (1136 - 1024) / 2), one unit a pixel.
    const SpriteInfo* sky = assets().sprite("bgsky");
    ASSERT_NE(sky, nullptr);
    SDL_Surface* raw = IMG_Load(sky->files[0].c_str());
    ASSERT_NE(raw, nullptr) << IMG_GetError();
    SDL_Surface* tex = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    const double viewX = -64, viewY = (1136 - 1024) / 2.0;
    struct Case { const char* name; const char* driver; };
    const Case cases[] = {{"the renderer SDL picks", nullptr}, {"the software renderer", "software"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.driver) setenv("SDL_RENDER_DRIVER", c.driver, 1);
        fs::path shot = fs::temp_directory_path() / ("gv_sky_" + std::to_string(::getpid()) + ".png");
        app::Options o;
        o.frames = 10;
        o.screenshot = shot.string();
        o.room = "roomArcade";
        o.fps = 240;
        o.seed = 1;
        const int status = app::runWindow(o);
        unsetenv("SDL_RENDER_DRIVER");
        ASSERT_EQ(status, 0);
        SDL_Surface* img = IMG_Load(shot.string().c_str());
        ASSERT_NE(img, nullptr) << IMG_GetError();
        SDL_Surface* px = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
        // Row by row, a good share of the pixels (those no cloud or sprite
        // covers) show the sky image's colour at that place.
        for (int y = 8; y < px->h - 120; y += 64) {
            int matching = 0;
            for (int x = 0; x < px->w; ++x) {
                const double u = (viewX + x + 300) / (200 * sky->width), v = (viewY + y + 20) / (3 * sky->height);
                const int tx = std::clamp(static_cast<int>(u * tex->w), 0, tex->w - 1);
                const int ty = std::clamp(static_cast<int>(v * tex->h), 0, tex->h - 1);
                SDL_Color want = pixelAt(tex, tx, ty), got = pixelAt(px, x, y);
                matching += std::abs(want.r - got.r) <= 8 && std::abs(want.g - got.g) <= 8 && std::abs(want.b - got.b) <= 8;
            }
            EXPECT_GT(matching, px->w / 4) << "row " << y << ": the sky's colour " << matching << " of " << px->w;
        }
        SDL_FreeSurface(px);
        SDL_FreeSurface(img);
        fs::remove(shot);
    }
    SDL_FreeSurface(tex);
}

/// An HTTP client whose replies the test hands over.
class HeldHttp final : public Http {
public:
    long post(const std::string&, const std::string&, int) override { return ++sent; }
    std::vector<HttpReply> pollReplies() override { return std::exchange(due, {}); }
    long sent = 0;
    std::vector<HttpReply> due;
};

/// A platform with the window open, and helpers that queue SDL events.
class DialogTest : public WindowTest {
protected:
    HeldHttp net;
    std::unique_ptr<SdlPlatform> p;
    InputState in;

    void SetUp() override {
        WindowTest::SetUp();
        Options o;
        o.windowW = 768;
        o.windowH = 1024;
        p = std::make_unique<SdlPlatform>(o, &net);
        ASSERT_TRUE(p->ok()) << p->error();
        View v;
        v.x = 0, v.y = 0, v.w = 768, v.h = 1024, v.portW = 768, v.portH = 1024;
        p->canvas().setView(v, 320, 578);
        p->pollInput(in);
    }
    void key(SDL_Keycode k, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    void type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    void click(const SDL_Rect& r) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = r.x + r.w / 2;
        e.button.y = r.y + r.h / 2;
        SDL_PushEvent(&e);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    OverlayDialogs::Layout layout() {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(p->renderer(), &w, &h);
        return p->overlay().layout(w, h);
    }
    /// One frame: events in, the dialog drawn, answers out.
    std::vector<DialogAnswer> frame() {
        p->pollInput(in);
        p->beginDraw();
        p->endDraw();
        return p->dialogs().pollAnswers();
    }
};

TEST_F(DialogTest, EachKindAnswersWithItsHandle) {
    Dialogs& d = p->dialogs();
    int msg = d.message("Welcome back!#Your score was saved.");
    int ask = d.question("Reset your data?");
    int txt = d.text("Your name", "ab");
    int log = d.login("ann", "");
    std::set<int> handles{msg, ask, txt, log};
    EXPECT_EQ(handles.size(), 4u);
    EXPECT_GT(*handles.begin(), 0);

    // The message: Enter is OK.
    EXPECT_TRUE(frame().empty()) << "nothing is answered before the player acts";
    key(SDLK_RETURN);
    auto a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, msg);
    EXPECT_TRUE(a[0].ok);

    // The question: a click on No.
    ASSERT_TRUE(layout().hasCancel);
    click(layout().cancel);
    a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, ask);
    EXPECT_FALSE(a[0].ok);

    // The text input: the default opens selected, so the first letter typed replaces it; then
    // typed on, corrected, and the OK button.
    EXPECT_TRUE(p->overlay().selected());
    type("c");
    type("x");
    key(SDLK_BACKSPACE);
    type("dé");
    frame();
    EXPECT_EQ(p->overlay().shown(0), "cdé");
    click(layout().ok);
    a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, txt);
    EXPECT_TRUE(a[0].ok);
    EXPECT_EQ(a[0].result, "cdé");

    // The login: the user name given opens selected and a letter replaces it, Tab to the
    // password, shown masked.
    type("a");
    key(SDLK_TAB);
    type("pw1");
    frame();
    EXPECT_EQ(p->overlay().shown(0), "a");
    EXPECT_EQ(p->overlay().shown(1), "***");
    click(layout().ok);
    a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, log);
    EXPECT_EQ(a[0].username, "a");
    EXPECT_EQ(a[0].password, "pw1");
    frame();
    EXPECT_FALSE(p->overlay().active()) << "no request was sent on it: nothing to wait for";
}

// A dialog opened again with the last entry: the entry is selected, so what is typed, pasted
// or erased first replaces it instead of running on from it ("ab" then "alice" is "alice", not
// "abalice"); once the player moved into the field (Tab, a click), typing goes on from it.
TEST_F(DialogTest, TheLastEntryOpensSelectedAndTheFirstChangeReplacesIt) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* result;
    };
    auto clipboard = [](const char* text) { ASSERT_EQ(SDL_SetClipboardText(text), 0) << SDL_GetError(); };
    const std::vector<Case> cases = {
        {"typed", [&] { type("alice"); }, "alice"},
        {"erased", [&] { key(SDLK_BACKSPACE); type("bo"); }, "bo"},
        {"pasted", [&] { clipboard("carol"); key(SDLK_v, KMOD_LCTRL); }, "carol"},
        {"clicked into, then typed", [&] { click(layout().fields[0]); frame(); type("x"); }, "abx"},
        {"outside input replaces it", [&] { p->overlay().setField(0, "dan"); type("e"); }, "dane"},
        {"answered as it stands", [] {}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->dialogs().text("Select your Username", "ab");
        ASSERT_TRUE(p->overlay().selected());
        c.act();
        key(SDLK_RETURN);
        auto a = frame();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].result, c.result);
    }
    // Tab away and back: the text stays, no longer selected.
    p->dialogs().login("ann", "");
    key(SDLK_TAB);
    key(SDLK_TAB);
    type("e");
    key(SDLK_RETURN);
    auto a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].username, "anne");
    // An empty opening text has nothing to select.
    p->dialogs().text("Your name", "");
    EXPECT_FALSE(p->overlay().selected());
    p->overlay().close(false);
    frame();
}

TEST_F(DialogTest, TheBodyIsOpaqueAndTheFocusedFieldStandsOut) {
    DialogStyle style;
    style.panel = 0x3A2F7A;
    style.fieldEdge = 0x6B5FA8;
    style.focus = 0xFFD23F;
    p->overlay().setStyle(style);
    p->dialogs().login("ann", "");
    frame();
    const fs::path shot = fs::temp_directory_path() / ("gv_dialog_" + std::to_string(::getpid()) + ".png");
    p->pollInput(in);
    p->beginDraw();
    // Something bright under the dialog: none of it may show through the body.
    p->canvas().rect(-1000, -1000, 3000, 3000, 0xFF0000, 1);
    p->captureNextFrame(shot.string());
    p->endDraw();
    SDL_Surface* img = IMG_Load(shot.string().c_str());
    ASSERT_NE(img, nullptr) << IMG_GetError();
    SDL_Surface* px = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(img);
    fs::remove(shot);
    const OverlayDialogs::Layout L = layout();
    const auto rgb = [&](int x, int y) {
        SDL_Color c = pixelAt(px, x, y);
        return static_cast<Color>(c.r) << 16 | static_cast<Color>(c.g) << 8 | c.b;
    };
    // Inside the body's rim, above its text: the body's own colour, not a blend with the red.
    EXPECT_EQ(rgb(L.panel.x + 14, L.panel.y + 14), style.panel);
    ASSERT_EQ(L.fields.size(), 2u);
    // The user name has the focus: its outline is the focus colour, the password's the muted one.
    const SDL_Rect& a = L.fields[0];
    const SDL_Rect& b = L.fields[1];
    EXPECT_EQ(rgb(a.x + 1, a.y + a.h / 2), style.focus);
    EXPECT_EQ(rgb(a.x + 4, a.y + a.h / 2), style.focus) << "twice as thick";
    EXPECT_EQ(rgb(b.x + 1, b.y + b.h / 2), style.fieldEdge);
    EXPECT_NE(rgb(b.x + 4, b.y + b.h / 2), style.fieldEdge);
    SDL_FreeSurface(px);
}

TEST_F(DialogTest, PasteFillsTheFieldInFocusWithoutItsLineBreaksAndEnterAnswers) {
    int log = p->dialogs().login("", "");
    ASSERT_EQ(SDL_SetClipboardText("ann\n"), 0) << SDL_GetError();
    key(SDLK_v, KMOD_LCTRL);
    key(SDLK_TAB);
    frame();
    ASSERT_EQ(SDL_SetClipboardText("Pw\t9x\r\n"), 0) << SDL_GetError();
    key(SDLK_INSERT, KMOD_LSHIFT);
    frame();
    EXPECT_EQ(p->overlay().shown(0), "ann");
    EXPECT_EQ(p->overlay().shown(1), "****") << "the pasted password is masked too";
    key(SDLK_RETURN);
    auto a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, log);
    EXPECT_EQ(a[0].username, "ann");
    EXPECT_EQ(a[0].password, "Pw9x");
}

TEST_F(DialogTest, CancelGivesNoTextAndEscapeCancels) {
    int txt = p->dialogs().text("Your name", "bob");
    int log = p->dialogs().login("ann", "secret");
    key(SDLK_ESCAPE);
    auto a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, txt);
    EXPECT_FALSE(a[0].ok);
    EXPECT_EQ(a[0].result, "");
    click(layout().cancel);
    a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, log);
    EXPECT_FALSE(a[0].ok);
    EXPECT_EQ(a[0].password, "") << "a cancelled login hands back no password";
}

/// The RGB colour at (x, y) of the next frame presented.
struct Shot {
    SDL_Surface* px = nullptr;
    ~Shot() { SDL_FreeSurface(px); }
    Color at(int x, int y) const {
        SDL_Color c = pixelAt(px, x, y);
        return static_cast<Color>(c.r) << 16 | static_cast<Color>(c.g) << 8 | c.b;
    }
};

// An entry sent with OK stays, drawn waiting, until the request sent on its answer is answered:
// its fields as sent and no longer editable, no focus, the OK button muted with a running "...";
// Escape stops showing it without a second answer, and another dialog takes its place.
TEST_F(DialogTest, AnEntrySentShowsThatItWaitsForItsRequest) {
    DialogStyle style;
    style.ok = 0x3FA34D;
    style.fieldEdge = 0x6B5FA8;
    style.focus = 0xFFD23F;
    p->overlay().setStyle(style);
    auto shot = [&] {
        const fs::path file = fs::temp_directory_path() / ("gv_wait_" + std::to_string(::getpid()) + ".png");
        p->pollInput(in);
        p->beginDraw();
        p->captureNextFrame(file.string());
        p->endDraw();
        SDL_Surface* img = IMG_Load(file.string().c_str());
        fs::remove(file);
        auto s = std::make_unique<Shot>();
        if (img) s->px = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(img);
        return s;
    };
    const int log = p->dialogs().login("ann", "");
    key(SDLK_TAB);
    type("pw");
    frame();
    const OverlayDialogs::Layout L = layout();
    {
        auto before = shot();
        ASSERT_NE(before->px, nullptr);
        EXPECT_EQ(before->at(L.ok.x + 6, L.ok.y + 6), style.ok) << "an open dialog's OK";
        EXPECT_EQ(before->at(L.fields[1].x + 1, L.fields[1].y + L.fields[1].h / 2), style.focus);
    }
    key(SDLK_RETURN);
    auto a = frame();  // the answer goes out, and the game sends its request
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, log);
    p->http().post("http://127.0.0.1:9/zul.php", "method=login");
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(p->overlay().waiting()) << "frames after the answer, the request is still out";
    EXPECT_TRUE(p->overlay().active());
    // Nothing is typed, erased, pasted, moved or pressed now.
    type("x");
    key(SDLK_BACKSPACE);
    key(SDLK_TAB);
    click(L.ok);
    p->overlay().setField(0, "bob");
    EXPECT_TRUE(frame().empty()) << "no second answer";
    EXPECT_EQ(p->overlay().shown(0), "ann");
    EXPECT_EQ(p->overlay().shown(1), "**");
    {
        auto waiting = shot();
        ASSERT_NE(waiting->px, nullptr);
        EXPECT_EQ(waiting->at(L.ok.x + 6, L.ok.y + 6), style.fieldEdge) << "the OK button, muted";
        EXPECT_EQ(waiting->at(L.fields[1].x + 1, L.fields[1].y + L.fields[1].h / 2), style.fieldEdge)
            << "no field has the focus";
    }
    // Another request's reply changes nothing; its own ends the wait.
    net.due = {{99, 200, "{}"}};
    EXPECT_EQ(p->http().pollReplies().size(), 1u);
    frame();
    EXPECT_TRUE(p->overlay().waiting());
    net.due = {{net.sent, 200, "{}"}};
    EXPECT_EQ(p->http().pollReplies().size(), 1u) << "the reply goes on to the game";
    frame();
    EXPECT_FALSE(p->overlay().active());

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Case> ends = {
        {"Escape", [&] { key(SDLK_ESCAPE); }},
        {"Cancel", [&] { click(layout().cancel); }},
        {"another dialog", [&] { p->dialogs().message("Welcome ann!"); }},
        {"the request failed", [&] {
             net.due = {{net.sent, -1, ""}};
             p->http().pollReplies();
         }},
    };
    for (const Case& c : ends) {
        SCOPED_TRACE(c.name);
        p->dialogs().text("Your e-mail", "");
        type("a@b.c");
        key(SDLK_RETURN);
        ASSERT_EQ(frame().size(), 1u);
        p->http().post("http://127.0.0.1:9/zul.php", "method=register");
        frame();
        ASSERT_TRUE(p->overlay().waiting());
        c.act();
        EXPECT_TRUE(frame().empty()) << "nothing more is answered";
        EXPECT_FALSE(p->overlay().waiting());
        if (p->overlay().active()) p->overlay().close(true);
        frame();
    }
    // Cancel, and a request sent before the answer went out, have nothing to wait for.
    p->dialogs().text("Your name", "x");
    key(SDLK_ESCAPE);
    frame();
    EXPECT_FALSE(p->overlay().active());
    p->dialogs().text("Your name", "x");
    key(SDLK_RETURN);
    p->pollInput(in);
    p->http().post("http://127.0.0.1:9/zul.php", "method=getscore");
    p->dialogs().pollAnswers();
    frame();
    EXPECT_FALSE(p->overlay().active());
}

// A page's own input elements fill the fields instead of SDL's text events: what they hold
// replaces the field (one line), the focus follows them, and close() answers as the buttons do.
TEST_F(DialogTest, FieldsFilledFromOutsideAnswerAsTyped) {
    int log = p->dialogs().login("ann", "");
    ASSERT_TRUE(p->overlay().active());
    EXPECT_EQ(p->overlay().openId(), log);
    ASSERT_EQ(p->overlay().fieldCount(), 2);
    p->overlay().setField(0, "bob\n");
    p->overlay().setFocus(1);
    p->overlay().setFocus(2);  // no such field: the focus stays
    p->overlay().setField(5, "lost");
    p->overlay().setField(1, "p\tw");
    EXPECT_EQ(p->overlay().focus(), 1);
    EXPECT_EQ(p->overlay().field(0), "bob");
    EXPECT_EQ(p->overlay().shown(1), "**");
    p->overlay().close(true);
    auto a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, log);
    EXPECT_TRUE(a[0].ok);
    EXPECT_EQ(a[0].username, "bob");
    EXPECT_EQ(a[0].password, "pw");

    int txt = p->dialogs().text("Your name", "x");
    EXPECT_EQ(p->overlay().fieldCount(), 1);
    p->overlay().setField(0, "typed");
    p->overlay().close(false);
    a = frame();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, txt);
    EXPECT_FALSE(a[0].ok);
    EXPECT_EQ(a[0].result, "") << "a cancelled text hands back nothing";
    EXPECT_EQ(p->dialogs().message("Hi"), txt + 1);
    EXPECT_EQ(p->overlay().fieldCount(), 0);
}

TEST_F(DialogTest, AnOpenDialogTakesKeysAndPointer) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 384;
    move.motion.y = 256;
    SDL_PushEvent(&move);
    frame();
    EXPECT_NEAR(in.pointerX, 384.5, 0.01) << "window pixels to room units through the view";
    EXPECT_NEAR(in.pointerY, 256.5, 0.01);

    p->dialogs().message("Hello");
    key(SDLK_a);
    type("a");
    click({10, 10, 1, 1});  // outside the panel: no answer, and no press for the game
    frame();
    EXPECT_TRUE(in.keysPressed.empty());
    EXPECT_TRUE(in.typedThisFrame.empty());
    EXPECT_FALSE(in.pressed);
    EXPECT_LT(in.pointerX, -1000) << "the game sees the pointer away while a dialog is open";
    EXPECT_TRUE(p->overlay().active());
    key(SDLK_RETURN);
    frame();
    EXPECT_FALSE(p->overlay().active());
    key(SDLK_BACKSPACE);
    type("z");
    frame();
    EXPECT_TRUE(in.keysPressed.count(vk::back)) << "keys reach the game again";
    EXPECT_EQ(in.lastChar, "z");
}

TEST_F(DialogTest, GoingAwayIsSeenInTheNextFrameEvenWhenBackAlready) {
    const Uint32 window = SDL_GetWindowID(p->window());
    auto push = [&](Uint32 type, Uint8 windowEvent) {
        SDL_Event e{};
        e.type = type;
        e.window.windowID = window;
        e.window.event = windowEvent;
        SDL_PushEvent(&e);
    };
    // A window that never had the focus (a bare X server) is not paused by losing it.
    if (!(SDL_GetWindowFlags(p->window()) & SDL_WINDOW_INPUT_FOCUS)) {
        push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
        p->pollInput(in);
        EXPECT_FALSE(in.background) << "a focus it never had";
    }
    struct Case { const char* name; std::vector<std::pair<Uint32, Uint8>> events; };
    const Case cases[] = {
        {"minimized and restored", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED}, {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED}}},
        {"hidden and shown", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN}, {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN}}},
        {"the system sends the game away and back", {{SDL_APP_WILLENTERBACKGROUND, 0}, {SDL_APP_DIDENTERFOREGROUND, 0}}},
        {"the focus it had is lost", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED}, {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [type, ev] : c.events) push(type, ev);
        p->pollInput(in);
        EXPECT_TRUE(in.background);
        p->pollInput(in);
        EXPECT_FALSE(in.background) << "once, in the next frame";
    }
}

TEST_F(DialogTest, ResizeIsNoticedAndThePortLetterboxed) {
    EXPECT_FALSE(p->takeResized());
    SDL_SetWindowSize(p->window(), 1000, 1024);
    bool resized = false;
    for (int i = 0; i < 50 && !resized; ++i) {
        SDL_Delay(20);
        frame();
        resized = p->takeResized();
    }
    ASSERT_TRUE(resized);
    PortFit f = p->sdlCanvas().fit();
    EXPECT_DOUBLE_EQ(f.offX, (1000 - 768) / 2.0);
    EXPECT_DOUBLE_EQ(f.scale, 1.0);
    EXPECT_EQ(p->system().displayWidth(), 1000);
}

}  // namespace
}  // namespace gv::sdl
