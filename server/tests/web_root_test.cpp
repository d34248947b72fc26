// The browser build's files at /play/: which names answer and with what type, the gzip copy and
// when it is refused, revalidation by ETag, and the codings and tags a request may give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "page/web_root.hpp"

namespace gv {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder holding three files the page uses, one gzip copy and several that
// must not be served, so a test may age or remove files without touching another's.
class WebRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gv-webroot-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        write("index.html", "<!DOCTYPE html><title>t</title>");
        write("gravanta.wasm", std::string(4000, 'w'));
        // Not real gzip data: its text differs from the file's, so a body shows which of the two
        // was sent. It is written after the file and so is not older than it, which matters for
        // the stale-copy rule.
        write("gravanta.wasm.gz", "gzipped wasm");
        write("gravanta.js", "let a = 1;");
        write("notes.md", "not a type the page uses");
        write(".hidden.js", "secret");
        fs::create_directory(dir_ + "/sub");
        write("sub/inner.js", "in a sub-folder");
        // Beside the folder and not in it. Its name carries the folder's unique one, so tests
        // running at the same time do not share it.
        write("../outside-" + fs::path(dir_).filename().string() + ".js", "outside");
    }
    void TearDown() override {
        fs::remove_all(dir_);
        // The outside file is not under the folder, so remove_all does not reach it.
        fs::remove(fs::path(dir_).parent_path() / ("outside-" + fs::path(dir_).filename().string() + ".js"));
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name, std::ios::binary) << text; }
    // A response carries its body either in a shared string or in its own, and the shared one
    // counts when it is set.
    static std::string body(const HttpResponse& r) { return r.shared ? *r.shared : r.body; }
    // A plain search in the header text. With "\r\n" at its end a line must match to its last
    // character; a bare name such as "Content-Encoding" finds the header whatever its value.
    static bool hasHeader(const HttpResponse& r, const std::string& line) { return r.headers.find(line) != std::string::npos; }
    std::string dir_;
};

TEST_F(WebRootTest, ServesItsOwnFilesWithTheirTypesAndNothingElse) {
    WebRoot root(dir_);
    ASSERT_TRUE(root.ok()) << root.error();
    // The gzip copy, the hidden file, the .md and the sub-folder are not counted.
    EXPECT_EQ(root.files(), 3u) << "index.html, gravanta.wasm, gravanta.js";
    struct Case {
        const char* path;
        int status;
        const char* type;  ///< when 200
    };
    const Case cases[] = {
        {"/play/", 200, "text/html; charset=utf-8"},
        {"/play/index.html", 200, "text/html; charset=utf-8"},
        {"/play/gravanta.wasm", 200, "application/wasm"},
        {"/play/gravanta.js", 200, "text/javascript; charset=utf-8"},
        {"/play", 301, nullptr},
        {"/play/notes.md", 404, nullptr},        // no type the page uses
        {"/play/.hidden.js", 404, nullptr},
        {"/play/sub/inner.js", 404, nullptr},    // no sub-folders
        {"/play/../CMakeLists.txt", 404, nullptr},
        {"/play/%2e%2e/outside.js", 404, nullptr},
        {"/play/gravanta.wasm.gz", 404, nullptr},  // the copy is a coding, not a file of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpResponse r = root.get(c.path, "", "");
        EXPECT_EQ(r.status, c.status);
        // Cases without a type are the redirect and the refusals, for which the page's headers are
        // not checked.
        if (c.type) {
            EXPECT_STREQ(r.contentType, c.type);
            EXPECT_TRUE(hasHeader(r, std::string("Content-Security-Policy: ") + kPlayPolicy + "\r\n"));
            EXPECT_TRUE(hasHeader(r, "Cache-Control: no-cache\r\n"));
        }
    }
    EXPECT_TRUE(hasHeader(root.get("/play", "", ""), "Location: /play/\r\n"));
    // A shared beginning is not enough: "/player" starts with "/play" but is another path.
    EXPECT_TRUE(WebRoot::serves("/play") && WebRoot::serves("/play/x") && !WebRoot::serves("/player"));
}

TEST_F(WebRootTest, GzipWhereTakenAndRevalidationByTag) {
    WebRoot root(dir_);
    ASSERT_TRUE(root.ok()) << root.error();
    // The coding need not come first or have full weight: 0.8 still accepts it.
    HttpResponse gz = root.get("/play/gravanta.wasm", "deflate, gzip;q=0.8", "");
    EXPECT_EQ(body(gz), "gzipped wasm");
    EXPECT_TRUE(hasHeader(gz, "Content-Encoding: gzip\r\n"));
    EXPECT_TRUE(hasHeader(gz, "Vary: Accept-Encoding\r\n"));
    // A weight of 0 is a refusal although the name is there, and there is no br copy, so the file
    // goes out as it is.
    HttpResponse plain = root.get("/play/gravanta.wasm", "gzip;q=0, br", "");
    EXPECT_EQ(body(plain), std::string(4000, 'w'));
    EXPECT_FALSE(hasHeader(plain, "Content-Encoding"));
    EXPECT_FALSE(hasHeader(root.get("/play/gravanta.js", "gzip", ""), "Content-Encoding")) << "no copy, sent as it is";

    const auto at = gz.headers.find("ETag: ");
    ASSERT_NE(at, std::string::npos);
    // "ETag: " is six characters, so the value starts at at + 6 and ends at the line's "\r\n":
    // from ETag: "x" this takes "x" with its quotes, as a browser would send it back.
    const std::string tag = gz.headers.substr(at + 6, gz.headers.find("\r\n", at) - at - 6);
    EXPECT_EQ(root.get("/play/gravanta.wasm", "gzip", tag).status, 304);
    // The tag may stand anywhere in a list, and the weak mark W/ does not keep it from matching.
    EXPECT_EQ(root.get("/play/gravanta.wasm", "gzip", "\"other\", W/" + tag).status, 304);
    EXPECT_EQ(root.get("/play/gravanta.wasm", "gzip", "\"other\"").status, 200);
    EXPECT_NE(root.get("/play/gravanta.js", "", tag).status, 304) << "each file has its own tag";
}

TEST_F(WebRootTest, AStaleCopyIsNotSentAndAFolderWithoutAPageIsRefused) {
    // A copy older than its file is of an earlier build.
    fs::last_write_time(dir_ + "/gravanta.wasm.gz", fs::last_write_time(dir_ + "/gravanta.wasm") - std::chrono::hours(1));
    // Made after the copy's time was moved back an hour, so the root never sees the two files in
    // their first order.
    WebRoot root(dir_);
    ASSERT_TRUE(root.ok());
    // The request takes gzip, yet the 4000 plain bytes are sent.
    EXPECT_EQ(body(root.get("/play/gravanta.wasm", "gzip", "")), std::string(4000, 'w'));

    // The page itself is required, and the error names it. A folder that does not exist is
    // likewise reported through ok(), not thrown.
    fs::remove(dir_ + "/index.html");
    WebRoot noPage(dir_);
    EXPECT_FALSE(noPage.ok());
    EXPECT_NE(noPage.error().find("index.html"), std::string::npos) << noPage.error();
    WebRoot missing(dir_ + "/nowhere");
    EXPECT_FALSE(missing.ok());
}

TEST(NotModified, CarriesNoBodyAndNoLength) {
    // The cached copy keeps its own length: a 304 that said 0 would be read as an empty file by
    // a cache that takes it at its word.
    const std::string text = renderHttpResponse(304, "ignored", false, "application/wasm", "ETag: \"x\"\r\n");
    // Compared whole, so that the given body and type are shown to be dropped and no length is
    // added, while the extra header stays.
    EXPECT_EQ(text, "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n\r\n");
    EXPECT_EQ(renderHttpResponse(304, "", true, "text/html", ""), "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n");
    // An ordinary answer for comparison: two bytes of body give a length of 2.
    EXPECT_NE(renderHttpResponse(200, "ab", false, "text/html", "").find("Content-Length: 2\r\n"), std::string::npos);
}

TEST(AcceptEncoding, GzipByNameOrStarUnlessRefused) {
    // A coding named outright decides over the star, even after it: "*, gzip;q=0" is a refusal.
    // Zero counts in each spelling, as in "q=0.000", and names are matched whole, so "gzipped" is
    // not gzip.
    const std::pair<const char*, bool> cases[] = {
        {"gzip", true},           {"GZIP", true},          {"deflate, gzip", true}, {"gzip;q=0.5", true},
        {"x-gzip", true},         {"*", true},             {"br, *;q=0.1", true},   {"", false},
        {"deflate, br", false},   {"gzip;q=0", false},     {"gzip; q=0.000", false}, {"*;q=0", false},
        {"*, gzip;q=0", false},   {"gzipped", false},
    };
    for (const auto& [value, accepted] : cases) EXPECT_EQ(acceptsGzip(value), accepted) << value;
}

}  // namespace
}  // namespace gv
