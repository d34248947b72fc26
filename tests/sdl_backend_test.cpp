// tests/sdl_backend_test.cpp: the desktop backend without a display: drawing on
// a software renderer read back pixel by pixel, the port and view maps, keys,
// OpenAL voices on the null device, HTTP against a local server, no display.
#include "app/run.hpp"
#include "engine/assets.hpp"
#include "platform/curl/curl_http.hpp"
#include "platform/sdl/al_audio.hpp"
#include "platform/sdl/desktop.hpp"
#include "platform/sdl/page_reader.hpp"
#include "platform/sdl/sdl_canvas.hpp"
#include "platform/sdl/sdl_keys.hpp"
#include "platform/sdl/sdl_system.hpp"
#include <SDL_image.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace gv::sdl {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- maps and tables

TEST(PortFit, LetterboxesKeepingTheAspect) {
    // Expected fit of a port of pw x ph in an output of ow x oh: the scale is the smaller of ow/pw
    // and oh/ph, and each offset is half of what is left over. For 768x1024 in 1536x1024 the scale
    // is min(2, 1) = 1 and the bars are (1536 - 768) / 2 = 384 wide.
    struct Case { int pw, ph, ow, oh; double scale, offX, offY; };
    const Case cases[] = {
        {768, 1024, 768, 1024, 1, 0, 0},      // same size
        {768, 1024, 1536, 1024, 1, 384, 0},   // wider window: bars left and right
        {768, 1024, 768, 2048, 1, 0, 512},    // taller window: bars above and below
        {1080, 1920, 540, 960, 0.5, 0, 0},    // shrunk
        {640, 1136, 1280, 2272, 2, 0, 0},     // grown
    };
    for (const Case& c : cases) {
        PortFit f = fitPort(c.pw, c.ph, c.ow, c.oh);
        EXPECT_DOUBLE_EQ(f.scale, c.scale) << c.pw << "x" << c.ph << " in " << c.ow << "x" << c.oh;
        EXPECT_DOUBLE_EQ(f.offX, c.offX);
        EXPECT_DOUBLE_EQ(f.offY, c.offY);
    }
}

TEST(LayerMaps, ViewAndOverlayLandOnThePort) {
    View v;
    // View and port have the same size, so room units map one to one and just the view's corner
    // (-64, 56) and the bar offset shift them.
    v.x = -64, v.y = 56, v.w = 768, v.h = 1024, v.portW = 768, v.portH = 1024;
    PortFit f = fitPort(768, 1024, 1536, 1024);  // port drawn at x 384..1152
    LayerMap room = roomMap(v, f);
    EXPECT_DOUBLE_EQ(room.toX(-64), 384);   // the view's left edge is the port's left edge
    EXPECT_DOUBLE_EQ(room.toX(704), 1152);  // and its right edge the port's right edge
    EXPECT_DOUBLE_EQ(room.toY(56), 0);
    EXPECT_DOUBLE_EQ(room.toY(56 + 1024), 1024);
    // The overlay has its own units and ignores the view's corner. Here 320 x 578 units stretch
    // over the whole port, so the axes scale apart: 768 / 320 = 2.4 across, and 320 * 2.4 + 384 =
    // 1152.
    LayerMap over = overlayMap(v, 320, 578, f);
    EXPECT_DOUBLE_EQ(over.toX(0), 384);
    EXPECT_DOUBLE_EQ(over.toX(320), 1152);
    EXPECT_DOUBLE_EQ(over.toY(578), 1024);
}

TEST(Keys, VirtualKeyCodes) {
    // Letters map to their upper-case character codes although SDL's key names are lower-case. Two
    // keys may share one code (Backspace and the Android back key, both Enters), and a key without
    // a code gives 0.
    const std::pair<SDL_Keycode, int> cases[] = {
        {SDLK_BACKSPACE, 8}, {SDLK_AC_BACK, 8}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13},
        {SDLK_SPACE, 32},    {SDLK_F1, 112},    {SDLK_F12, 123},   {SDLK_a, 'A'},
        {SDLK_z, 'Z'},       {SDLK_0, '0'},     {SDLK_9, '9'},     {SDLK_ESCAPE, 27},
        {SDLK_LEFT, 37},     {SDLK_DOWN, 40},   {SDLK_CAPSLOCK, 0},
    };
    for (auto [key, code] : cases) EXPECT_EQ(virtualKey(key), code) << SDL_GetKeyName(key);
}

TEST(SystemFacts, SizesAndLoopbackEndpoints) {
    int w = 0, h = 0;
    EXPECT_TRUE(parseSize("1080x1920", w, h));
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
    // Each text breaks one rule: both numbers present, digits and nothing else, above zero,
    // nothing after the second number.
    for (const char* bad : {"", "1080", "x1920", "1080x", "10a0x1920", "0x100", "-5x100", "100x100x"})
        EXPECT_FALSE(parseSize(bad, w, h)) << bad;

    const std::pair<const char*, bool> urls[] = {
        {"http://localhost:8080/zul.php", true}, {"http://127.0.0.1/zul.php", true},
        {"https://[::1]:9000/zul.php", true},    {"http://LOCALHOST/x", true},
        {"https://user@127.0.0.2/x", true},      {"https://example.org/zul.php", false},
        {"http://localhost.example.org/x", false}, {"http://10.0.0.1/x", false}, {"", false},
    };
    for (auto [url, local] : urls) EXPECT_EQ(isLoopbackUrl(url), local) << url;

    Options o;
    o.endpoint = "http://127.0.0.1:1/zul.php";
    o.display = "1080x1920";
    o.platformCode = 4;
    // A leap day has to come back unchanged.
    o.date = {2020, 2, 29};
    o.dateSet = true;
    // The second argument is null, so size, platform code and date have to come from the options.
    SdlSystem sys(o, nullptr);
    EXPECT_TRUE(sys.networkConnected());
    EXPECT_EQ(sys.displayWidth(), 1080);
    EXPECT_EQ(sys.displayHeight(), 1920);
    EXPECT_EQ(sys.platformCode(), 4);
    EXPECT_EQ(sys.date().year, 2020);
    EXPECT_EQ(sys.date().day, 29);
    EXPECT_EQ(sys.fpsReal(), 0);
}

TEST(SystemFacts, TheGamesDebugLinesReachTheConsoleOnlyWhenVerbose) {
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        Options o;
        o.verbose = verbose;
        // Not a WIDTHxHEIGHT text, so it provokes a warning. That gives the test a line that must
        // show whether or not the console is verbose.
        o.display = "wide";
        // Capturing starts before the system is made, so that a warning written by its constructor
        // is caught too.
        testing::internal::CaptureStderr();
        SdlSystem sys(o, nullptr);
        sys.log("Loggato come guest");
        std::string err = testing::internal::GetCapturedStderr();
        // Comparing "was it found" with the flag checks both directions at once: the line must be
        // there when verbose and absent otherwise.
        EXPECT_EQ(err.find("Loggato come guest") != std::string::npos, verbose) << err;
        EXPECT_NE(err.find("display: ignoring 'wide'"), std::string::npos) << "a warning shows either way";
    }

    // --verbose or the environment turns them on, and --help says so
    const char* const quiet[] = {"gravanta"};
    const char* const loud[] = {"gravanta", "--verbose"};
    // The variable's value matters and not just its presence: "1" turns the lines on, while "0",
    // an empty value and an unset variable leave them off.
    struct Case {
        const char* const* argv;
        int argc;
        const char* env;  // GRAVANTA_VERBOSE; nullptr: unset
        bool want;
    } cases[] = {{quiet, 1, nullptr, false}, {loud, 2, nullptr, true}, {quiet, 1, "1", true},
                 {quiet, 1, "0", false},     {quiet, 1, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.argc) + (c.env ? std::string(" env=") + c.env : " no env"));
        // The environment outlives each round, so a case without a value has to unset what an
        // earlier one may have left, and the last argument 1 lets setenv overwrite it.
        if (c.env) setenv("GRAVANTA_VERBOSE", c.env, 1); else unsetenv("GRAVANTA_VERBOSE");
        app::Options opts;
        std::ostringstream out, err;
        // Here -1 means the command line was accepted and the program goes on; on anything else
        // the options are not worth checking.
        ASSERT_EQ(app::parseOptions(c.argc, c.argv, opts, out, err), -1) << err.str();
        EXPECT_EQ(app::verboseConsole(opts), c.want);
    }
    // The variable belongs to the whole test process, so it must not leak into the tests that run
    // later.
    unsetenv("GRAVANTA_VERBOSE");
    std::ostringstream help;
    app::usage(help);
    EXPECT_NE(help.str().find("--verbose"), std::string::npos);
    EXPECT_NE(help.str().find("GRAVANTA_VERBOSE=1"), std::string::npos);
}

// ---------------------------------------------------------------- drawing

/// A software renderer over a 64x64 surface with an identity view, and a 4x2
/// test sprite whose left half is red and right half blue.
class CanvasTest : public ::testing::Test {
protected:
    // Side of the square target, and also the size of the view and the port. One room unit is
    // therefore one pixel, and the coordinates in these tests can be read as pixel positions.
    static constexpr int kSize = 64;
    // The renderer draws straight into this surface's memory, so it has to live longer than the
    // renderer.
    SDL_Surface* target = nullptr;
    SDL_Renderer* r = nullptr;
    // Draws through the renderer above, so it is destroyed before it.
    std::unique_ptr<SdlCanvas> canvas;
    // Holds the test sprites' PNG files. The process id in its name keeps test runs at the same
    // time apart.
    fs::path dir;

    void SetUp() override {
        assets().load(GRAVANTA_ASSET_DIR);
        dir = fs::temp_directory_path() / ("gv_sdl_canvas_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        makeSprite("tstHalves", 4, 2, 0, 0, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
        // Its origin is (2, 2), so drawn at (10, 10) it covers pixels 8 to 11 both ways.
        makeSprite("tstWhite", 4, 4, 2, 2, [](int, int) { return 0xFFFFFFFFu; });
        target = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
        r = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(r, nullptr) << SDL_GetError();
        canvas = std::make_unique<SdlCanvas>(r);
        View v;
        v.x = v.y = 0;
        v.w = v.portW = kSize;
        v.h = v.portH = kSize;
        // The last two arguments are the overlay's size in its own units. With 64 over 64 pixels
        // the overlay is one to one as well.
        canvas->setView(v, kSize, kSize);
        canvas->beginFrame();
    }
    // Undoes SetUp in reverse: canvas, renderer, then the surface under it. GoogleTest runs this
    // even when SetUp stopped at a failed assertion, hence the null checks.
    void TearDown() override {
        canvas.reset();
        if (r) SDL_DestroyRenderer(r);
        if (target) SDL_FreeSurface(target);
        // The asset table is shared by the whole process, so the test sprites are taken out again
        // before their files are deleted.
        assets().removeSprite("tstHalves");
        assets().removeSprite("tstWhite");
        fs::remove_all(dir);
    }
    // Makes a one-frame sprite: paints a surface by asking `colour` for the ARGB value of each
    // pixel, saves it as a PNG in `dir` and registers it under `name`. The registered entry
    // carries the file's path and not its pixels, so the file has to stay until the canvas has
    // loaded it.
    template <class F> void makeSprite(const std::string& name, int w, int h, double ox, double oy, F colour) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SpriteInfo info;
        info.name = name;
        info.width = w;
        info.height = h;
        info.originX = ox;
        info.originY = oy;
        // The collision mask is solid everywhere, even where `colour` gives a transparent pixel.
        std::vector<std::uint8_t> mask(w * h, 1);
        // The pitch is in bytes and a row may be padded, so pitch / 4, not the width, is the step
        // between rows of 32-bit pixels.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = colour(x, y);
        std::string file = (dir / (name + ".png")).string();
        IMG_SavePNG(s, file.c_str());
        SDL_FreeSurface(s);
        info.files = {file};
        info.masks = {mask};
        assets().addSprite(info);
    }
    /// The pixel at (x, y) as 0xRRGGBB.
    Color at(int x, int y) {
        // Two queues lie between a draw and the surface: the canvas's gathered quads and SDL's own
        // batch. Both are emptied first, or the read would see an older picture. Reading a pixel
        // thus also ends the batch being gathered.
        canvas->flush();
        SDL_RenderFlush(r);
        Uint32 p = static_cast<Uint32*>(target->pixels)[y * (target->pitch / 4) + x];
        return p & 0xFFFFFF;
    }
};

TEST_F(CanvasTest, SpriteOriginMirrorAndRotation) {
    // The origin is the sprite's top left corner, so it covers x 10 to 13 and y 10 to 11, with red
    // at 10 and 11 and blue at 12 and 13.
    canvas->sprite("tstHalves", 0, 10, 10, 1, 1, 0, kWhite, 1);
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(13, 11), 0x0000FFu);
    EXPECT_EQ(at(14, 10), 0x000000u);  // 4 wide
    // Mirrored about its origin: blue now on the left, ending at the origin.
    canvas->sprite("tstHalves", 0, 30, 10, -1, 1, 0, kWhite, 1);
    // The mirrored sprite covers x 26 to 29: blue at 26 and 27, red at 28 and 29.
    EXPECT_EQ(at(26, 10), 0x0000FFu);
    EXPECT_EQ(at(29, 10), 0xFF0000u);
    EXPECT_EQ(at(30, 10), 0x000000u);
    // 90 degrees counter-clockwise: the sprite points up from its origin.
    canvas->sprite("tstHalves", 0, 10, 40, 1, 1, 90, kWhite, 1);
    // The sprite's length now runs upwards from the origin: red at y 39 and 38, blue at 37 and 36,
    // and its two rows become the columns x 10 and 11.
    EXPECT_EQ(at(10, 39), 0xFF0000u);
    EXPECT_EQ(at(11, 36), 0x0000FFu);
    EXPECT_EQ(at(12, 39), 0x000000u);
    // Scaled 2x from its origin.
    canvas->sprite("tstHalves", 0, 40, 40, 2, 2, 0, kWhite, 1);
    // It covers x 40 to 47 and y 40 to 43, so red ends at x 43.
    EXPECT_EQ(at(43, 43), 0xFF0000u);
    EXPECT_EQ(at(47, 43), 0x0000FFu);
}

TEST_F(CanvasTest, TintAlphaRectAndLine) {
    // The tint multiplies the sprite's colours, so white takes on exactly the tint.
    canvas->sprite("tstWhite", 0, 10, 10, 1, 1, 0, 0x00FF00, 1);  // origin at its centre
    EXPECT_EQ(at(8, 8), 0x00FF00u);
    EXPECT_EQ(at(11, 11), 0x00FF00u);
    EXPECT_EQ(at(12, 12), 0x000000u);
    canvas->sprite("tstWhite", 0, 30, 10, 1, 1, 0, kWhite, 0.5);
    Color half = at(30, 10);
    // White at half opacity over black is 255 * 0.5, about 128; the 3 leaves room for the
    // renderer's rounding.
    EXPECT_NEAR(static_cast<int>(half >> 16), 128, 3);
    canvas->rect(40, 40, 50, 45, 0x123456, 1);
    EXPECT_EQ(at(40, 40), 0x123456u);
    // The last pixel inside and one clearly outside are checked; what happens on the edge at (50,
    // 45) itself is not pinned down here.
    EXPECT_EQ(at(49, 44), 0x123456u);
    EXPECT_EQ(at(51, 46), 0x000000u);
    canvas->line(2, 60, 30, 60, 4, 0xFFFF00, 1);  // 4 wide: y 58..62
    EXPECT_EQ(at(15, 58), 0xFFFF00u);
    EXPECT_EQ(at(15, 61), 0xFFFF00u);
    EXPECT_EQ(at(15, 63), 0x000000u);
    EXPECT_EQ(at(32, 60), 0x000000u);
}

TEST_F(CanvasTest, DrawsOfOneTextureInARowGoAsOneCallInTheirOrder) {
    // white, white, a plain rect, white over the rect, halves over it all: four calls, each
    // later draw over the ones before, as drawn one by one
    const auto [calls0, quads0] = canvas->drawStats();
    canvas->sprite("tstWhite", 0, 10, 10, 1, 1, 0, 0x00FF00, 1);
    canvas->sprite("tstWhite", 0, 20, 10, 1, 1, 0, 0x00FF00, 1);
    canvas->rect(28, 28, 36, 36, 0x123456, 1);
    canvas->sprite("tstWhite", 0, 30, 30, 1, 1, 0, 0xFF00FF, 1);
    canvas->sprite("tstHalves", 0, 28, 28, 1, 1, 0, kWhite, 1);
    // The later draws overlap: the rect covers 28 to 35, the tinted white 28 to 31 on top of it,
    // and the halves just rows 28 and 29 of that. So (31, 31) still shows the white sprite's tint
    // while (31, 28) shows blue.
    EXPECT_EQ(at(10, 10), 0x00FF00u);
    EXPECT_EQ(at(20, 10), 0x00FF00u);
    EXPECT_EQ(at(34, 34), 0x123456u);
    EXPECT_EQ(at(31, 31), 0xFF00FFu);
    EXPECT_EQ(at(28, 28), 0xFF0000u);
    EXPECT_EQ(at(31, 28), 0x0000FFu);
    const auto [calls, quads] = canvas->drawStats();
    // The counters keep running, so the values read before the first draw are subtracted. The
    // pixel reads above have flushed the canvas, so the last batch is counted too.
    EXPECT_EQ(quads - quads0, 5);
    // The two whites at the start share one call. The rect, the next white and the halves each
    // change the texture and so start a new one.
    EXPECT_EQ(calls - calls0, 4);
    // a change of target or clip hands over what was gathered before it
    const int surf = canvas->createSurface(8, 8);
    // Still only gathered when the target changes. Were it not drawn before the switch, it would
    // go to the 8x8 surface and the pixel checked below would stay black.
    canvas->sprite("tstWhite", 0, 50, 50, 1, 1, 0, 0x0000FF, 1);
    canvas->setTarget(surf);
    canvas->rect(0, 0, 8, 8, 0xFFFFFF, 1);
    // Target 0 is the frame itself.
    canvas->setTarget(0);
    EXPECT_EQ(at(50, 50), 0x0000FFu);
    canvas->freeSurface(surf);
}

TEST_F(CanvasTest, ViewAndPortScaleTheRoom) {
    View v;
    // 32 room units over 64 port pixels make every unit two pixels wide and high.
    v.x = 100, v.y = 200, v.w = 32, v.h = 32, v.portW = kSize, v.portH = kSize;
    canvas->setView(v, 16, 16);
    canvas->setLayer(Layer::Room);
    canvas->sprite("tstHalves", 0, 100, 200, 1, 1, 0, kWhite, 1);  // the view's corner: pixel 0, twice the size
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(3, 3), 0xFF0000u);
    // At twice the size the red half takes x 0 to 3 and the blue half 4 to 7, so x 8 is the first
    // pixel past the sprite.
    EXPECT_EQ(at(5, 3), 0x0000FFu);
    EXPECT_EQ(at(8, 1), 0x000000u);
    canvas->setLayer(Layer::Overlay);  // 16 units over 64 pixels
    // One overlay unit is 64 / 16 = 4 pixels, so the unit from 8 to 9 covers pixels 32 to 35.
    canvas->rect(8, 8, 9, 9, 0x00FFFF, 1);
    EXPECT_EQ(at(32, 32), 0x00FFFFu);
    EXPECT_EQ(at(35, 35), 0x00FFFFu);
    EXPECT_EQ(at(36, 36), 0x000000u);
}

TEST_F(CanvasTest, BackdropShowsWhereNothingIsDrawnFromTheNextFrame) {
    EXPECT_EQ(at(40, 40), 0x000000u) << "black until the game sets one";
    // Setting the colour does not repaint the frame that is open; it shows once the next
    // beginFrame clears with it, hence the end and begin here.
    canvas->setBackdrop(0x070B24);
    canvas->endFrame();
    canvas->beginFrame();
    canvas->setLayer(Layer::Room);
    canvas->sprite("tstHalves", 0, 0, 0, 1, 1, 0, kWhite, 1);
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(40, 40), 0x070B24u);
    canvas->endFrame();
    canvas->beginFrame();
    // This pixel was red in the frame before, so the check also shows that beginFrame clears old
    // drawing.
    EXPECT_EQ(at(0, 0), 0x070B24u) << "kept from frame to frame";
}

TEST_F(CanvasTest, SurfaceDrawnIntoAndMadeASprite) {
    int s = canvas->createSurface(8, 8);
    // Surface ids are above 0, because 0 stands for the frame itself in setTarget.
    ASSERT_GT(s, 0);
    canvas->setTarget(s);
    canvas->rect(0, 0, 8, 4, 0xFF0000, 1);  // top half red, bottom half left transparent
    canvas->setTarget(0);
    canvas->surface(s, 20, 20, 1, 1, kWhite, 1);
    // The surface lands on 20 to 27: row 21 is in its red half, row 26 in the transparent half,
    // where the black frame shows through.
    EXPECT_EQ(at(21, 21), 0xFF0000u);
    EXPECT_EQ(at(21, 26), 0x000000u);
    // The first four numbers after the surface are the part to copy, the last two the new sprite's
    // origin.
    canvas->spriteFromSurface("tstSnap", s, 0, 0, 8, 8, 4, 4);
    const SpriteInfo* snap = assets().sprite("tstSnap");
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->width, 8);
    EXPECT_EQ(snap->frames(), 1);
    // The collision mask follows the copied pixels: rows 0 to 3 are solid, rows 4 to 7 transparent
    // and so not solid.
    EXPECT_TRUE(snap->solidAt(0, 1, 1));
    EXPECT_FALSE(snap->solidAt(0, 1, 6));
    canvas->freeSurface(s);  // the sprite outlives its surface
    canvas->sprite("tstSnap", 0, 50, 50, 1, 1, 0, kWhite, 1);
    // With its origin at (4, 4) the sprite covers 46 to 53, so y 46 is its first red row and y 52
    // is row 6, in the transparent half.
    EXPECT_EQ(at(46, 46), 0xFF0000u);
    EXPECT_EQ(at(46, 52), 0x000000u);
    canvas->deleteSprite("tstSnap");
    // Deleting through the canvas also takes the entry out of the shared asset table.
    EXPECT_EQ(assets().sprite("tstSnap"), nullptr);
}

/// The canvas's 64x64 target as 0xRRGGBB pixels, row by row.
std::vector<Color> pixels(SDL_Renderer* r, SDL_Surface* target) {
    // This empties SDL's queue alone. The caller has to flush the canvas or end its frame first,
    // or the gathered draws are missing from the picture.
    SDL_RenderFlush(r);
    std::vector<Color> out;
    for (int y = 0; y < target->h; ++y)
        for (int x = 0; x < target->w; ++x) out.push_back(static_cast<Uint32*>(target->pixels)[y * (target->pitch / 4) + x] & 0xFFFFFF);
    return out;
}

TEST_F(CanvasTest, TurnedSpritesFromImagesMatchTheDirectDrawing) {
    // Its edge of one pixel is transparent, as a sprite's margins often are (the image is cut to what shows).
    makeSprite("tstArrow", 14, 8, 3, 4, [](int x, int y) {
        // The margin leaves 12x6 visible pixels of the 14x8 frame, so cutting it off moves the
        // image's origin, and a mistake in that shift would show as differing pixels.
        if (x == 0 || y == 0 || x == 13 || y == 7) return 0x00000000u;
        // Three colours in an uneven layout, so that a picture turned the wrong way or mirrored
        // cannot match by chance.
        return x < 7 ? 0xFFFF0000u : y < 4 ? 0xFF00FF00u : 0xFF0000FFu;
    });
    // The angles include a negative one and one past 180, and the scales a mirrored and an uneven
    // one. The tint and alpha case shows that both are applied alike on either path.
    struct Case { double angle, xs, ys; Color tint; double alpha; };
    // Scaled, so that the first drawing is direct (an image is made the second time).
    const Case cases[] = {{30, 1.25, 1.25, kWhite, 1}, {-135, 2, 1, kWhite, 1}, {200, -1, 1.5, 0x80FF40, 0.6}, {90, 0.75, 2, kWhite, 1}};
    // Number of turned images expected so far. It runs on through the cases because the images are
    // kept from frame to frame.
    size_t made = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        canvas->beginFrame();
        canvas->sprite("tstArrow", 0, 30, 30, k.xs, k.ys, k.angle, k.tint, k.alpha);  // asked once: drawn directly
        canvas->flush();
        const auto direct = pixels(r, target);
        // The first request for a scaled and turned sprite adds no image, so the picture just read
        // is the direct one that the image has to match.
        EXPECT_EQ(canvas->turnedCount(), made);
        canvas->beginFrame();
        canvas->sprite("tstArrow", 0, 30, 30, k.xs, k.ys, k.angle, k.tint, k.alpha);  // twice: from a turned image
        EXPECT_EQ(canvas->turnedCount(), ++made);
        canvas->flush();
        const auto turned = pixels(r, target);
        int lit = 0, differ = 0;
        // Counts the pixels that show anything in the direct drawing, and those where the two
        // pictures differ.
        for (size_t i = 0; i < direct.size(); ++i) lit += direct[i] != 0, differ += direct[i] != turned[i];
        // Without this, two blank pictures would pass as equal.
        EXPECT_GT(lit, 50);
        EXPECT_EQ(differ, 0);
        // The full turn is dropped and the 0.2 degrees left over fall within the same angle step,
        // so 30 and 390.2 share one image.
        canvas->sprite("tstArrow", 0, 30, 30, k.xs, k.ys, k.angle + 360.2, k.tint, k.alpha);  // the same step
        EXPECT_EQ(canvas->turnedCount(), made);
    }
    canvas->sprite("tstArrow", 0, 30, 30, -1, 1, 30, kWhite, 1);  // at its own size: made at once
    EXPECT_EQ(canvas->turnedCount(), made + 1);
    assets().removeSprite("tstArrow");
    // A dot in a wide transparent frame keeps only the dot's pixels, and still lands where it should.
    makeSprite("tstDot", 20, 20, 10, 10, [](int x, int y) { return x >= 9 && x < 11 && y >= 9 && y < 11 ? 0xFFFFFF00u : 0u; });
    // The count is a running total over all images held, so the dot's share is the difference.
    const long before = canvas->turnedPixels();
    canvas->beginFrame();
    canvas->sprite("tstDot", 0, 40, 20, 1, 1, 45, kWhite, 1);
    // The 2x2 dot turned by 45 degrees is 2 * 1.41, about 2.8 pixels across, so 4x4 = 16 pixels
    // hold it. The whole 20x20 frame would need about 28x28.
    EXPECT_LE(canvas->turnedPixels() - before, 16);
    // The dot sits around its frame's origin, so it has to appear at the drawing position even
    // though the margin was cut off.
    EXPECT_EQ(at(40, 20), 0xFFFF00u);
    EXPECT_EQ(at(40, 16), 0x000000u);
    assets().removeSprite("tstDot");
}

TEST_F(CanvasTest, SpritesFromTheAtlasDrawAsTheirWholeFramesDo) {
    // The same sprites, text and background drawn from the build's atlas and from whole frames
    // (an asset folder without atlas.json) give the same pixels. (At their own size: this
    // renderer scales and mirrors by nearest texel, which the cut's other start can move by one.)
    const fs::path whole = dir / "whole";
    // This asset folder gets the manifest and the sprites but no atlas.json, which makes the
    // canvas use whole frames. The sprites are linked, not copied.
    fs::create_directories(whole);
    fs::copy_file(fs::path(GRAVANTA_ASSET_DIR) / "manifest.json", whole / "manifest.json");
    fs::create_directory_symlink(fs::path(GRAVANTA_ASSET_DIR) / "sprites", whole / "sprites");
    // Loads the given asset folder and draws the scene with a new canvas, so that no texture from
    // the other folder can be reused. The renderer and surface are the fixture's; beginFrame
    // clears what the previous run left.
    auto draw = [&](const std::string& assetDir) {
        assets().load(assetDir);
        SdlCanvas c(r);
        View v;
        v.w = v.portW = kSize;
        v.h = v.portH = kSize;
        c.setView(v, kSize, kSize);
        c.beginFrame();
        c.background("bgsky", -300, -500, 1, 1, kWhite, 1);
        c.sprite("sprCat", 1, 20, 20, 1, 1, 0, kWhite, 1);
        c.sprite("sprLogoDot", 0, 48, 16, -1, 1, 0, 0xFF8040, 0.7);
        c.sprite("sprButtonClose", 0, 40, 44, 1, 1, 0, kWhite, 1);
        c.setFont("fntScore");
        c.text(2, 40, "42", kWhite, 1);
        c.endFrame();
        SDL_RenderFlush(r);
        return pixels(r, target);
    };
    const auto fromAtlas = draw(GRAVANTA_ASSET_DIR);
    const auto fromWhole = draw(whole.string());
    // The shared assets still point into the temporary folder, which TearDown deletes, so the
    // usual set is loaded again.
    assets().load(GRAVANTA_ASSET_DIR);
    int lit = 0, differ = 0;
    for (size_t i = 0; i < fromAtlas.size(); ++i) lit += fromWhole[i] != 0, differ += fromAtlas[i] != fromWhole[i];
    // Makes sure that the scene drew something, since two empty pictures would be equal too.
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(differ, 0);
}

TEST_F(CanvasTest, PreloadedAtlasPagesAreTakenBetweenFramesAndDrawingThenReadsNoFile) {
    SdlCanvas c(r);
    c.preloadAtlas();
    // The pair holds the pages the canvas has taken and the pages there are. None counts before a
    // beginFrame has taken it, however far the reading has got.
    const auto [none, total] = c.atlasPages();
    EXPECT_EQ(none, 0);
    ASSERT_GT(total, 1);
    // Waits at most 500 * 10 ms = 5 s. The beginFrame in the loop is needed, as that is where
    // finished pages are taken; without it the count would stay at 0.
    for (int i = 0; i < 500 && c.atlasPages().first < total; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        c.beginFrame();
    }
    ASSERT_EQ(c.atlasPages().first, total);
    c.sprite("sprCat", 0, 20, 20, 1, 1, 0, kWhite, 1);
    c.sprite("bgsky", 0, 0, 0, 1, 1, 0, kWhite, 1);
    c.sprite("sprLogoDot", 0, 40, 40, 1, 1, 0, kWhite, 1);
    c.endFrame();
    // A search from the back limited to position 0 is a "starts with" test: the summary has to
    // report that drawing loaded no image.
    EXPECT_EQ(c.loadSummary().rfind("0 images", 0), 0u) << c.loadSummary();
    // `at` flushes the fixture's canvas, not `c`; what `c` drew was already handed over by its
    // endFrame.
    EXPECT_NE(at(20, 20), 0u);
}

TEST_F(CanvasTest, PagesReadAheadAreDrawnFromWithoutTheirFiles) {
    // The window starts reading the pages before it has a renderer; once read, the canvas
    // draws from those images, not from the files (here removed after the reading, with the
    // whole frames it would otherwise fall back on).
    const fs::path copy = dir / "ahead";
    fs::create_directories(copy);
    fs::copy_file(fs::path(GRAVANTA_ASSET_DIR) / "manifest.json", copy / "manifest.json");
    fs::copy_file(fs::path(GRAVANTA_ASSET_DIR) / "atlas.json", copy / "atlas.json");
    // The pages are really copied because they are deleted below; the sprites can be a link, as
    // removing the link leaves the folder behind it alone.
    fs::copy(fs::path(GRAVANTA_ASSET_DIR) / "atlas", copy / "atlas");
    fs::create_directory_symlink(fs::path(GRAVANTA_ASSET_DIR) / "sprites", copy / "sprites");
    assets().load(copy.string());
    AtlasIndex atlas = AtlasIndex::read(copy.string());
    ASSERT_GT(atlas.pageFiles.size(), 1u);
    // Two threads start on the pages while no canvas exists yet.
    auto reader = std::make_unique<PageReader>(atlas.pageFiles, 2);
    for (int i = 0; i < 500 && !reader->done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(reader->done());
    fs::remove_all(copy / "atlas");
    fs::remove(copy / "sprites");
    {
        SdlCanvas c(r);
        // The canvas takes over both. The reader was made from this index's page list, so a page
        // has the same number in each of them.
        c.useAtlas(std::move(atlas), std::move(reader));
        View v;
        v.w = v.portW = kSize;
        v.h = v.portH = kSize;
        c.setView(v, kSize, kSize);
        c.beginFrame();
        c.sprite("sprCat", 1, 20, 20, 1, 1, 0, kWhite, 1);
        c.endFrame();
        c.flush();
        SDL_RenderFlush(r);
        EXPECT_NE(static_cast<Uint32*>(target->pixels)[20 * (target->pitch / 4) + 20] & 0xFFFFFF, 0u);
    }
    // The folder loaded above is about to be deleted, so the shared assets go back to the usual
    // set.
    assets().load(GRAVANTA_ASSET_DIR);
}

TEST(PageReader, EachImageIsHandedOnceWhoeverReadsIt) {
    const fs::path dir = fs::temp_directory_path() / ("gv_page_reader_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> files;
    // The image at index i is 3 + 2 * i wide (3, 5, 7, 9), so its width tells which file a surface
    // came from.
    for (int w : {3, 5, 7, 9}) {  // each image known by its width
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, 2, 32, SDL_PIXELFORMAT_ARGB8888);
        files.push_back((dir / ("p" + std::to_string(w) + ".png")).string());
        IMG_SavePNG(s, files.back().c_str());
        SDL_FreeSurface(s);
    }
    files.push_back((dir / "missing.png").string());
    files.push_back("");  // nothing to read
    // Sets up the PNG decoder on this thread before any reader thread starts decoding.
    IMG_Init(IMG_INIT_PNG);
    struct Case {
        const char* name;
        int threads;
        bool waitForAll;  ///< take only once the threads have read everything
    };
    // The cases cover who does the reading: the caller alone, threads racing with the caller, and
    // threads that have finished before anything is taken.
    for (const Case& c : {Case{"no threads: read when taken", 0, false}, Case{"one thread, taken at once", 1, false},
                          Case{"three threads, taken at once", 3, false}, Case{"three threads, all read first", 3, true}}) {
        SCOPED_TRACE(c.name);
        PageReader reader(files, c.threads);
        if (c.waitForAll) {
            for (int i = 0; i < 500 && !reader.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(reader.done());
            // takeIfRead hands out an image that is already read. It counts as this image's one
            // handing over, so take(2) further down has to give null in this case.
            SDL_Surface* read = reader.takeIfRead(2);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->w, 7);
            // A surface handed out belongs to the caller, who has to free it.
            SDL_FreeSurface(read);
        }
        // Taken from the last: some begun by a thread, some by nobody yet.
        for (size_t i = files.size(); i-- > 0;) {
            // The index runs from 5 down to 0. The decrement sits in the loop's condition because
            // an unsigned index can never be below 0.
            std::string why;
            SDL_Surface* img = reader.take(i, &why);
            // Indices 0 to 3 are real images; 4 is the missing file and 5 the empty name. Index 2
            // is left out where it was already taken above.
            if (i < 4 && !(c.waitForAll && i == 2)) {
                ASSERT_NE(img, nullptr) << i << ": " << why;
                EXPECT_EQ(img->w, 3 + 2 * static_cast<int>(i));
            } else {
                EXPECT_EQ(img, nullptr) << i;
                // A file that cannot be read has to give a reason. For the empty name and for an
                // image already handed out no reason is demanded.
                if (i == 4) EXPECT_NE(why, "");
            }
            if (img) SDL_FreeSurface(img);
            EXPECT_EQ(reader.take(i), nullptr) << "handed twice: " << i;
            EXPECT_EQ(reader.takeIfRead(i), nullptr) << i;
        }
        // Holds without threads too: once everything has been taken, nothing is left to read.
        EXPECT_TRUE(reader.done());
    }
    {
        // Given up with nothing taken, every image is freed (ASan's leak check sees any left).
        PageReader reader(files, 2);
    }
    fs::remove_all(dir);
}

TEST_F(CanvasTest, ASpriteMadeAgainFromASurfaceTurnsWithItsNewPixels) {
    // The second round makes the sprite again under the same name without deleting it first, so an
    // image kept by name alone would still show red.
    for (Color colour : {0xFF0000u, 0x00FF00u}) {
        SCOPED_TRACE(colour);
        int s = canvas->createSurface(8, 8);
        canvas->setTarget(s);
        canvas->rect(0, 0, 8, 8, colour, 1);
        canvas->setTarget(0);
        canvas->spriteFromSurface("tstSnap", s, 0, 0, 8, 8, 4, 4);
        canvas->freeSurface(s);
        // At its own size the turned image is made on the first draw, and the next two draws reuse
        // it.
        for (int i = 0; i < 3; ++i) canvas->sprite("tstSnap", 0, 32, 32, 1, 1, 45, kWhite, 1);
        EXPECT_EQ(at(32, 32), colour);
        // The corner of the turned square reaches 4 * 1.41, about 5.7 pixels above the origin, so
        // y 27 is inside. An unturned square would end at y 28.
        EXPECT_EQ(at(32, 27), colour) << "a corner turned up";
        EXPECT_EQ(canvas->turnedCount(), 1u) << "the old picture's image is given up with it";
    }
    canvas->deleteSprite("tstSnap");
    // Deleting the sprite has to drop the turned image made from it as well.
    EXPECT_EQ(canvas->turnedCount(), 0u);
}

TEST_F(CanvasTest, TurnedImagesStayBounded) {
    // Every scale a new image; the least recently drawn go first.
    const size_t asked = SdlCanvas::kTurnedMax + 200;
    // Steps of 0.001 in scale count as different images. Each is drawn twice because a scaled
    // image is made on the second request.
    for (size_t i = 0; i < asked; ++i)
        for (int twice = 0; twice < 2; ++twice)
            canvas->sprite("tstWhite", 0, 32, 32, 1 + i * 0.001, 1, 30, kWhite, 1);
    // Small images reach the limit on their number, and giving up old ones brings the count
    // exactly to it, not below.
    EXPECT_EQ(canvas->turnedCount(), SdlCanvas::kTurnedMax);
    EXPECT_LE(canvas->turnedPixels(), SdlCanvas::kTurnedMaxPixels);
    // Big images are bounded by their pixels before their count.
    for (int i = 0; i < 40; ++i)
        for (int twice = 0; twice < 2; ++twice) canvas->sprite("tstWhite", 0, 32, 32, 100 + i, 100 + i, 30, kWhite, 1);
    EXPECT_LE(canvas->turnedPixels(), SdlCanvas::kTurnedMaxPixels);
    // Scaled by 100 to 139 the 4x4 sprite is 400 to 556 pixels a side before turning. Staying
    // within the pixel limit therefore pushes out many of the small images, and the count falls
    // below its own limit.
    EXPECT_LT(canvas->turnedCount(), SdlCanvas::kTurnedMax);
}

TEST_F(CanvasTest, BackgroundsCoverOrBlendAsTheirPixelsSay) {
    // One transparent texel at the lower right. A background with such a texel has to be blended,
    // while a solid one may simply cover what is below.
    makeSprite("tstHole", 2, 2, 0, 0, [](int x, int y) { return x == 1 && y == 1 ? 0x00000000u : 0xFFFFFFFFu; });
    // `inside` is expected at (18, 18) and `corner` at (28, 28). The halves stretch over x 16 to
    // 47 with red up to 31, so both points fall on red there.
    struct Case { const char* sprite; double alpha; Color inside, corner; };
    // The backgrounds are stretched 8x from (16, 16): the hole's corner covers 24..31.
    const Case cases[] = {{"tstHalves", 1, 0xFF0000u, 0xFF0000u},
                          {"tstHole", 1, 0xFFFFFFu, 0x00FF00u},
                          {"tstHalves", 0.5, 0x808000u, 0x808000u}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.sprite) + " " + std::to_string(k.alpha));
        canvas->beginFrame();
        // Green below shows which way the background was drawn: it appears through the hole, and
        // half of it remains under the half-transparent red, giving 0x808000.
        canvas->rect(0, 0, kSize, kSize, 0x00FF00, 1);
        canvas->background(k.sprite, 16, 16, 8, 8, kWhite, k.alpha);
        const Color in = at(18, 18), corner = at(28, 28);
        // Red and green are compared apart, with 2 allowed for rounding in the blend.
        EXPECT_NEAR(static_cast<int>(in >> 16), static_cast<int>(k.inside >> 16), 2);
        EXPECT_NEAR(static_cast<int>((in >> 8) & 0xFF), static_cast<int>((k.inside >> 8) & 0xFF), 2);
        EXPECT_NEAR(static_cast<int>(corner >> 16), static_cast<int>(k.corner >> 16), 2);
        EXPECT_NEAR(static_cast<int>((corner >> 8) & 0xFF), static_cast<int>((k.corner >> 8) & 0xFF), 2);
        EXPECT_EQ(at(2, 2), 0x00FF00u);
    }
    assets().removeSprite("tstHole");
}

/// Lit pixels of a text box, split into top and bottom halves.
struct Halves { double topGreen = 0, bottomGreen = 0; int lit = 0; };

TEST_F(CanvasTest, TextFollowsSharedMetricsAndCornerColours) {
    // Picks a font small enough for two letters to fit into 64 pixels and tall enough to show the
    // shading. Where several fit, the last one wins.
    std::string font;
    for (const auto& [name, f] : assets().fonts())
        if (!f.ttf.empty() && f.size >= 20 && f.size <= 32) font = name;
    ASSERT_FALSE(font.empty()) << "no TTF font of 20 to 32 px in the asset set";
    canvas->setFont(font);
    const std::string text = "HH";
    double w = textWidth(font, text), h = textHeight(font, text);
    ASSERT_LT(w, kSize);
    // Right- and bottom-aligned at the far corner: the ink ends just before it.
    canvas->setAlign(HAlign::Right, VAlign::Bottom);
    // The first two colours belong to the top corners, the last two to the bottom ones.
    canvas->text4(kSize - 1, kSize - 1, text, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 1);
    int minX = kSize, maxX = -1, minY = kSize, maxY = -1;
    std::vector<std::pair<int, Color>> ink;
    // Both corner colours have full red, so a high red value finds the ink at any height of the
    // shading and leaves out the faint pixels at the letters' edges.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (Color c = at(x, y); (c >> 16) > 200) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
                ink.push_back({y, c});
            }
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(maxX, kSize - 1);
    // A glyph's ink may stop short of its advance width, so a quarter of the text's width is
    // allowed as a gap.
    EXPECT_GE(maxX, kSize - 1 - w / 4) << "right alignment uses the shared width";
    EXPECT_GE(minX, kSize - 1 - w - 2);
    EXPECT_GE(minY, kSize - 1 - h - 1);
    // Red at the top, shading to white at the bottom.
    Halves hv;
    // The halves are split at the middle of the ink found, not of the text box, so empty space
    // above or below the letters does not matter.
    int mid = (minY + maxY) / 2;
    int nTop = 0, nBottom = 0;
    for (auto [y, c] : ink) {
        // Green tells the shade: 0 in red, 255 in white.
        double g = (c >> 8) & 0xFF;
        if (y < mid) hv.topGreen += g, ++nTop;
        else hv.bottomGreen += g, ++nBottom;
    }
    // Both halves need ink, as the averages below divide by these counts.
    ASSERT_GT(nTop, 0);
    ASSERT_GT(nBottom, 0);
    // The average green has to be at least 40 higher below than above, far more than rounding
    // could cause.
    EXPECT_LT(hv.topGreen / nTop + 40, hv.bottomGreen / nBottom);
}

TEST_F(CanvasTest, SpriteFontGlyphsArePlacedByTheirAdvances) {
    // Points into the shared font table, so the assets must not be loaded again while it is in
    // use.
    const FontInfo* digits = nullptr;
    for (const auto& [name, f] : assets().fonts())
        if (!f.sprite.empty()) digits = &f;
    ASSERT_NE(digits, nullptr) << "no sprite font in the asset set";
    const SpriteInfo* s = assets().sprite(digits->sprite);
    ASSERT_NE(s, nullptr);
    // "1" and then "11" drawn at x 0: the second glyph's ink ends one advance further right.
    std::string one(1, static_cast<char>(digits->first + 1));
    canvas->setFont(digits->name);
    canvas->setAlign(HAlign::Left, VAlign::Top);
    double scale = 0.5;  // a 64-pixel target: draw at half size
    // Draws the text in a fresh frame, so that the previous text is gone, and returns the
    // rightmost lit column, or -1 if nothing showed.
    const auto inkRight = [&](const std::string& text) {
        canvas->endFrame();
        canvas->beginFrame();
        canvas->textTransformed(0, 0, text, scale, scale, 0, kWhite, 1);
        int maxX = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (at(x, y) != 0) maxX = std::max(maxX, x);
        return maxX;
    };
    const int single = inkRight(one);
    ASSERT_GE(single, 0);
    // The difference between the two widths leaves one glyph's advance, halved like the drawing.
    // As both texts end in the same glyph, the gap between its ink and its advance cancels out.
    const double advance = (textWidth(digits->name, one + one) - textWidth(digits->name, one)) * scale;
    // Each right edge is a whole pixel, hence the tolerance of 1.5.
    EXPECT_NEAR(inkRight(one + one) - single, advance, 1.5);
}

// ---------------------------------------------------------------- audio

TEST(Audio, NoDeviceIsSilentWithOneLine) {
    assets().load(GRAVANTA_ASSET_DIR);
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the object while stderr is still captured, so a line written by
        // the destructor would be counted too.
        AlAudio audio("no such device");
        EXPECT_FALSE(audio.hasDevice());
        // Without a device playing gives 0, which is no sound's id. The calls that follow have to
        // do nothing, and do it quietly.
        EXPECT_EQ(audio.play("sndClick", 0, false), 0);
        EXPECT_EQ(audio.playAt("sndClick", 1, 2, 0, 100, 300, 1, true, 5), 0);
        audio.setGain(1, 0.5);
        audio.listener(320, 768, 0, 0, 0, 1, 0, 0, 1);
        audio.pauseAll();
        audio.resumeAll();
        audio.stop("sndClick");
        audio.stopAll();
        EXPECT_FALSE(audio.isPlaying("sndClick"));
    }
    std::string err = testing::internal::GetCapturedStderr();
    // One line for the whole life of the object, not one for each call that could not play.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
}

/// OpenAL's null device (ALSOFT_DRIVERS=null): real sources, no sound card.
class VoicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        assets().load(GRAVANTA_ASSET_DIR);
        audio = std::make_unique<AlAudio>();
        // Skipping in SetUp keeps the test body from running, so the tests may count on real
        // voices.
        if (!audio->hasDevice()) GTEST_SKIP() << "no OpenAL device; run with ALSOFT_DRIVERS=null";
        ASSERT_FALSE(assets().sound("sndBackground").empty());
    }
    std::unique_ptr<AlAudio> audio;
};

TEST_F(VoicesTest, LowestPriorityGivesWayWhenVoicesRunOut) {
    std::vector<SoundId> low;
    for (int i = 0; i < AlAudio::kVoices; ++i) {
        // The first voice gets priority 1 and the rest 3, so exactly one is the lowest. They loop,
        // so none frees its voice by ending.
        SoundId id = audio->play("sndBackground", i == 0 ? 1 : 3, true);
        ASSERT_NE(id, 0);
        low.push_back(id);
    }
    EXPECT_EQ(audio->voicesInUse(), AlAudio::kVoices);
    EXPECT_EQ(audio->play("sndClick", 0, false), 0) << "a lower priority than every voice does not play";
    // The last argument is the priority: 5 beats them all, and the voice with priority 1 is the
    // one taken.
    SoundId high = audio->playAt("sndAlarm", 320, 700, 0, 100, 300, 1, true, 5);
    EXPECT_NE(high, 0);
    EXPECT_FALSE(audio->instancePlaying(low[0])) << "the priority-1 voice gave way";
    for (size_t i = 1; i < low.size(); ++i) EXPECT_TRUE(audio->instancePlaying(low[i]));
    EXPECT_TRUE(audio->instancePlaying(high));
    // An equal priority takes the oldest of the lowest.
    SoundId again = audio->play("sndBackground", 3, true);
    EXPECT_NE(again, 0);
    // By now the lowest priority is 3. low[1] has played longest among those, so it gives way and
    // low[2] goes on.
    EXPECT_FALSE(audio->instancePlaying(low[1]));
    EXPECT_TRUE(audio->instancePlaying(low[2]));
}

TEST_F(VoicesTest, StopPauseResumeAndGain) {
    SoundId a = audio->play("sndBackground", 10, true);
    SoundId b = audio->play("sndBackground", 10, true);
    SoundId c = audio->playAt("sndAlarm", 0, 0, 0, 100, 300, 1, true, 5);
    ASSERT_NE(a, 0);
    ASSERT_NE(c, 0);
    audio->setGain(a, 0.5);
    // Forward and up are both (0, 0, 1), which leaves no sideways direction; the call has to cope
    // with that.
    audio->listener(320, 768, 0, 0, 0, 1, 0, 0, 1);  // facing along its up vector
    audio->pauseAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(audio->isPlaying("sndBackground")) << "paused instances still count";
    audio->resumeAll();
    // Stopping by name ends both instances of the cue and leaves the other sound playing.
    audio->stop("sndBackground");
    EXPECT_FALSE(audio->instancePlaying(a));
    EXPECT_FALSE(audio->instancePlaying(b));
    EXPECT_TRUE(audio->isPlaying("sndAlarm"));
    audio->stopAll();
    EXPECT_EQ(audio->voicesInUse(), 0);
}

TEST_F(VoicesTest, AOneShotEndsAndFreesItsVoice) {
    double secs = audio->duration("sndClick");
    ASSERT_GT(secs, 0);
    // A short cue keeps the wait below short.
    ASSERT_LT(secs, 3);
    SoundId id = audio->play("sndClick", 0, false);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(audio->instancePlaying(id));
    // The deadline is the cue's length plus 2 s. It uses the steady clock, which a change of the
    // system time does not move.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs + 2);
    while (audio->instancePlaying(id) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(audio->instancePlaying(id));
    // Nobody stopped the sound, so a voice has to become free again just by reaching its end.
    EXPECT_EQ(audio->voicesInUse(), 0);
    EXPECT_EQ(audio->play("noSuchCue", 0, false), 0);
}

// ---------------------------------------------------------------- HTTP

/// A local server answering POSTs to /zul.php with the body it got.
class HttpTest : public ::testing::Test {
protected:
    httplib::Server server;
    std::thread thread;
    int port = 0;

    void SetUp() override {
        // Sends back the body and content type it received, so that a test can check what went
        // over the wire from the reply alone.
        server.Post("/zul.php", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 200;
            res.set_content("got:" + req.body + ":" + req.get_header_value("Content-Type"), "text/plain");
        });
        server.Post("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // A body of the given size: "/sized?n=BYTES".
        server.Post("/sized", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 200;
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
        });
        // Answers after the given seconds: "/slow?s=SECONDS".
        server.Post("/slow", [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(std::stod(req.get_param_value("s")) * 1000)));
            res.status = 200;
            res.set_content("{}", "application/json");
        });
        // Binding first makes the port number known before the server thread starts. SetUp then
        // waits until the server runs, so that no test posts too early.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Stopping makes the listening call return, which the join needs. Destroying a thread that
        // was not joined would end the process.
        server.stop();
        thread.join();
    }
    /// Polls until `n` replies came (or 10 s passed).
    std::vector<HttpReply> collect(CurlHttp& http, size_t n) {
        std::vector<HttpReply> got;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // On a timeout the result is just shorter than asked for, so callers check its size before
        // reading it.
        while (got.size() < n && std::chrono::steady_clock::now() < until) {
            for (auto& r : http.pollReplies()) got.push_back(std::move(r));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }
    /// A loopback port that was free a moment ago and has nothing listening.
    static int freePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which asks the system to pick a free one; getsockname then tells
        // which. Closing the socket leaves nothing listening there.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(HttpTest, PostsAFormBodyAndDeliversTheReplyLater) {
    CurlHttp http;
    long id = http.post(url("/zul.php"), "a=1&user=b%20c");
    EXPECT_GT(id, 0);
    auto replies = collect(http, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].id, id);
    EXPECT_EQ(replies[0].status, 200);
    // The body arrives exactly as given: %20 is neither decoded nor escaped a second time.
    EXPECT_EQ(replies[0].body, "got:a=1&user=b%20c:application/x-www-form-urlencoded");
    EXPECT_EQ(http.pending(), 0);
}

TEST_F(HttpTest, FailuresAreNegativeAndServerErrorsKeepTheirStatus) {
    CurlHttp http;
    int closedPort = freePort();  // nothing listens there
    // `status` is compared only where `failed` is false; a failed request just has to have a
    // negative status.
    struct Case { std::string url; bool failed; int status; };
    const std::vector<Case> cases = {
        {url("/missing"), false, 404},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/zul.php", true, 0},
        {"https://127.0.0.1:" + std::to_string(port) + "/zul.php", true, 0},  // no TLS there
        {"file:///etc/hostname", true, 0},  // only web addresses
    };
    // Replies may come in any order, so each is matched to its case by the id that post returned.
    // The pointers stay valid because `cases` is not changed.
    std::map<long, const Case*> byId;
    for (const Case& c : cases) byId[http.post(c.url, "x=1")] = &c;
    auto replies = collect(http, cases.size());
    ASSERT_EQ(replies.size(), cases.size());
    for (const auto& r : replies) {
        // Checked first because operator[] would add a null pointer for an unknown id, and the
        // next line follows that pointer.
        ASSERT_TRUE(byId.count(r.id));
        const Case& c = *byId[r.id];
        // A 404 is an answer from a server and keeps its number. No connection, no TLS or a
        // refused scheme means there was no answer at all.
        if (c.failed) EXPECT_LT(r.status, 0) << c.url;
        else EXPECT_EQ(r.status, c.status) << c.url;
    }
}

TEST_F(HttpTest, AReplyBodyPastTheCapIsAFailedRequest) {
    CurlHttp http;
    // The limit is inclusive: a body of exactly kMaxReplyBytes arrives whole, and one byte more
    // fails the request.
    const long atCap = http.post(url("/sized?n=" + std::to_string(kMaxReplyBytes)), "x=1");
    const long past = http.post(url("/sized?n=" + std::to_string(kMaxReplyBytes + 1)), "x=1");
    const long huge = http.post(url("/sized?n=" + std::to_string(64 * kMaxReplyBytes)), "x=1");
    auto replies = collect(http, 3);
    ASSERT_EQ(replies.size(), 3u);
    for (const auto& r : replies) {
        SCOPED_TRACE(r.id);
        if (r.id == atCap) {
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body.size(), kMaxReplyBytes);
        } else {
            EXPECT_TRUE(r.id == past || r.id == huge);
            EXPECT_LT(r.status, 0);
            EXPECT_TRUE(r.body.empty()) << "nothing of it is handed on";
        }
    }
}

TEST_F(HttpTest, ARequestMayWaitLongerThanTheDefaultBound) {
    // A reply 1.5 s late: past a bound of 1 s, inside the default one.
    CurlHttp http;
    // The third argument is the bound in seconds; without it the default applies.
    const long shortBound = http.post(url("/slow?s=1.5"), "x=1", 1);
    const long usual = http.post(url("/slow?s=1.5"), "x=1");
    auto replies = collect(http, 2);
    ASSERT_EQ(replies.size(), 2u);
    // The late reply is not delivered to the request with the short bound, which ends with -1
    // instead.
    for (const auto& r : replies) EXPECT_EQ(r.status, r.id == shortBound ? -1 : 200) << (r.id == usual ? "usual" : "short");
}

TEST(Desktop, GuestKeysComeFromTheSystemsRandomSource) {
    Options o;
    SdlSystem sys(o, nullptr);
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        const std::string k = sys.guestKey();
        // Each byte is written as two lower-case hex digits, leading zeros included, so the length
        // is fixed.
        EXPECT_EQ(k.size(), 2u * kGuestKeyBytes);
        EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos) << k;
        keys.insert(k);
    }
    // The set drops duplicates, so eight entries mean that the eight keys all differ.
    EXPECT_EQ(keys.size(), 8u) << "never the same key twice";
}

// ---------------------------------------------------------------- entry points

TEST(Desktop, SeedIsTheOneAskedForElseNewEachGame) {
    app::Options asked;
    asked.seed = 42;
    EXPECT_EQ(app::startSeed(asked), 42u);
    // 0 is a seed like any other and must not be taken for "none given".
    asked.seed = 0;
    EXPECT_EQ(app::startSeed(asked), 0u);
    // unasked, a game must not replay the last one's zombies: three starts, three seeds
    app::Options free;
    std::set<std::uint64_t> seeds;
    // Each start has to draw a new seed even when the starts follow one another at once, so a
    // coarse clock reading would not do.
    for (int i = 0; i < 3; ++i) seeds.insert(app::startSeed(free));
    EXPECT_EQ(seeds.size(), 3u);
}

TEST(Desktop, NoDisplayIsAClearMessageAndStatusOne) {
    // In a session with no display, and on a bare console with no session at all (no runtime
    // directory either), where nothing but the game's own lines may show.
    struct Case {
        const char* name;
        bool bareConsole;
    };
    const Case cases[] = {{"a session without a display", false}, {"a bare console", true}};
    assets().load(GRAVANTA_ASSET_DIR);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied because changing the environment may invalidate the pointer from getenv. Afterwards
    // `runtime` only tells whether the variable was set.
    const std::string saved = runtime ? runtime : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // A driver named here could give SDL video without any display, and then the start would
        // not fail.
        unsetenv("SDL_VIDEODRIVER");
        if (c.bareConsole) unsetenv("XDG_RUNTIME_DIR");
        testing::internal::CaptureStderr();
        app::Options o;
        o.frames = 5;
        int rc = app::runWindow(o);
        std::string err = testing::internal::GetCapturedStderr();
        // Put back right after the run, before the checks.
        if (runtime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find("no display"), std::string::npos) << err;
        // The strict check on each line applies to the bare console alone; in the other case it is
        // enough that the message is there.
        if (!c.bareConsole) continue;
        std::istringstream lines(err);
        int own = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            // "Starts with" again: a line from a library would lack the game's prefix.
            EXPECT_EQ(line.rfind("gravanta: ", 0), 0u) << "a stray line: " << line;
            ++own;
        }
        // Without this an output of empty lines would pass the loop above.
        EXPECT_GE(own, 1) << err;
    }
}

TEST(Desktop, GalleryIsOneSheetOfEveryFrameWithoutADisplay) {
    assets().load(GRAVANTA_ASSET_DIR);
    ASSERT_FALSE(assets().sprites().empty());
    fs::path file = fs::temp_directory_path() / ("gv_gallery_" + std::to_string(::getpid()) + ".png");
    app::Options o;
    o.gallery = file.string();
    ASSERT_EQ(app::runGallery(o), 0);
    SDL_Surface* img = IMG_Load(file.string().c_str());
    ASSERT_NE(img, nullptr);
    // Converted to a known 32-bit layout, so that pixels can be read as whole numbers whatever
    // format the PNG was loaded in.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
    std::set<Uint32> colours;
    // Looks at every third pixel both ways, one in nine, which is enough to tell art from a blank
    // sheet.
    for (int y = 0; y < rgb->h; y += 3)
        for (int x = 0; x < rgb->w; x += 3) colours.insert(static_cast<Uint32*>(rgb->pixels)[y * (rgb->pitch / 4) + x]);
    EXPECT_GE(rgb->w, 1000);
    EXPECT_GE(rgb->h, 1000);
    EXPECT_GT(colours.size(), 500u) << "the sheet shows the art, not a blank page";
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(img);
    fs::remove(file);
    // An unknown cue gives status 1, not 0.
    EXPECT_EQ(playCue("noSuchCue", false), 1);
}

}  // namespace
}  // namespace gv::sdl
