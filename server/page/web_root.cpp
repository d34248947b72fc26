// The game's browser build at /play/: files read once at start, answered from memory.
#include "page/web_root.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/request_log.hpp"

namespace gv {
namespace {

namespace fs = std::filesystem;

/// The largest file served; a web build's biggest, its packed assets, is a few megabytes.
constexpr std::uintmax_t kMaxFileBytes = 256ull << 20;

// `extension` includes the dot, because typeOf compares it with the tail of the file name.
struct Type {
    const char* extension;
    const char* type;
};
// This table is also the allow-list: a file whose ending has no row is skipped at load, so a new
// kind of asset needs a row here. There is no row for .gz, so a compressed copy is not served
// under its own name.
constexpr Type kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
};

// Null means the file is not to be served. The match is case-sensitive: "logo.PNG" gets no type.
const char* typeOf(const std::string& name) {
    for (const Type& t : kTypes) {
        std::string_view ext = t.extension;
        // The size test comes first so that the subtraction cannot wrap; being strict, it also
        // leaves a file named just ".js" without a type.
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return t.type;
    }
    return nullptr;
}

// Null is the sign of failure; an empty file gives an empty string instead, which is served like
// any other.
std::shared_ptr<const std::string> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto text = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return nullptr;
    return text;
}

// 64-bit FNV-1a, as the file's tag: a new build changes it, a rebuild of the same bytes does not.
std::string etagOf(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    // Unsigned, so that a byte of 0x80 or more does not sign-extend and flip the upper bits of the
    // hash. The multiplication wraps modulo 2^64, as the algorithm intends.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Two quotes, 16 hex digits and the terminator take 19 bytes. The quotes are part of an HTTP
    // entity tag, so etagMatches can compare whole items without stripping them.
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
    return text;
}

// The result is a view into the caller's characters and lives no longer than they do.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Folds only `a`; `lower` must already be in lower case, or nothing matches it.
bool equalsLower(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
    return true;
}

// `headers` holds complete header lines, each ending in CRLF.
HttpResponse plainText(int status, const char* text, const char* headers = "") {
    HttpResponse r;
    r.status = status;
    r.body = text;
    r.contentType = "text/plain; charset=utf-8";
    r.headers = headers;
    return r;
}

}  // namespace

// Goes through the comma-separated items and keeps what was said of gzip apart from what "*" said,
// so their order does not matter: "gzip;q=0, *" and "*, gzip;q=0" both give false. An empty value
// gives false.
bool acceptsGzip(std::string_view value) {
    bool gzip = false, star = false, gzipNamed = false;
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string_view item = trim(value.substr(0, comma));
        // The last item needs its own case: npos + 1 is 0, which would start the same list again
        // without end.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        std::string_view coding = trim(item.substr(0, item.find(';')));
        bool refused = false;
        if (std::size_t semi = item.find(';'); semi != std::string_view::npos) {
            std::string_view param = trim(item.substr(semi + 1));
            if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
                // Weights are not ranked, only tested for zero: "0.5" has a 5 outside the set "0."
                // and so is no refusal, while "0.00" is one.
                std::string_view q = trim(param.substr(2));
                // q=0, 0., 0.0, 0.00, 0.000: not acceptable
                refused = !q.empty() && q[0] == '0' && q.find_first_not_of("0.", 0) == std::string_view::npos;
            }
        }
        if (equalsLower(coding, "gzip") || equalsLower(coding, "x-gzip")) {
            gzipNamed = true;
            gzip = !refused;
        } else if (coding == "*") {
            star = !refused;
        }
    }
    // An explicit gzip item overrides the wildcard, whatever the wildcard allowed.
    return gzipNamed ? gzip : star;
}

bool etagMatches(std::string_view value, std::string_view etag) {
    if (trim(value) == "*") return true;
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string_view tag = trim(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        // W/"abc" is cut to "abc" with its quotes, the form in which etagOf writes a tag.
        if (tag.size() > 2 && tag[0] == 'W' && tag[1] == '/') tag.remove_prefix(2);
        if (tag == etag) return true;
    }
    return false;
}

// A failure is reported through error_, not thrown here. Files read before it may already be in
// files_, so their count is no proof of success.
WebRoot::WebRoot(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error_ = dir + " is not a folder";
        return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const char* type = typeOf(name);
        // front() has a character to read because typeOf accepts only names longer than their
        // extension, so the type test must stay first. A folder named like "x.js" passes typeOf
        // and is dropped by the last test.
        if (!type || name.front() == '.' || !entry.is_regular_file(ec)) continue;
        // When the size cannot be read, file_size returns the largest uintmax_t, so such a file is
        // left out here as well.
        if (entry.file_size(ec) > kMaxFileBytes) {
            logLine("web root: " + name + " is too large to serve; left out");
            continue;
        }
        File f;
        f.plain = readWhole(entry.path());
        if (!f.plain) {
            error_ = "cannot read " + entry.path().string();
            return;
        }
        f.type = type;
        f.etag = etagOf(*f.plain);
        // The gzip copy scripts/web writes beside each file, when it is as new as the file: a
        // copy older than its file is of an earlier build.
        const fs::path gz = entry.path().string() + ".gz";
        // Equal times count as fresh, since a file and its copy may be written within one tick of
        // the file system's clock.
        if (fs::is_regular_file(gz, ec) && fs::last_write_time(gz, ec) >= fs::last_write_time(entry.path(), ec) && !ec) {
            // Unlike the plain file, an unreadable copy is no error: the pointer stays null and
            // the file goes out uncompressed.
            f.gzip = readWhole(gz);
            if (f.gzip && f.gzip->size() >= f.plain->size()) f.gzip.reset();  // no gain
        } else if (fs::exists(gz, ec)) {
            logLine("web root: " + gz.filename().string() + " is older than its file; serving " + name + " uncompressed");
        }
        // The names carry no build's mark, so every answer is revalidated (a 304 when unchanged):
        // a page and its program from two builds would not run together.
        f.headers = "Cache-Control: no-cache\r\nETag: " + f.etag +
                    "\r\nX-Content-Type-Options: nosniff\r\nContent-Security-Policy: " + std::string(kPlayPolicy) +
                    "\r\nCross-Origin-Resource-Policy: same-origin\r\n";
        // Sent with the plain form too, so that a cache between keeps the two forms apart and does
        // not hand gzip to a client that cannot read it.
        if (f.gzip) f.headers += "Vary: Accept-Encoding\r\n";
        files_.emplace(name, std::move(f));
    }
    if (ec) {
        error_ = "cannot list " + dir + ": " + ec.message();
        return;
    }
    if (!files_.count("index.html")) error_ = dir + " holds no index.html: build it with scripts/web";
}

std::size_t WebRoot::compressedBytes() const {
    std::size_t n = 0;
    // A file without a copy counts at its plain size, as that is what get() sends for it.
    for (const auto& [name, f] : files_) n += (f.gzip ? f.gzip : f.plain)->size();
    return n;
}

bool WebRoot::serves(std::string_view path) { return path == "/play" || path.starts_with("/play/"); }

// Call it only for a path that serves() accepts: the prefix is cut by length without being
// compared, and substr throws on a path shorter than "/play/". A query left on the path would
// become part of the name and end in a 404.
HttpResponse WebRoot::get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch) const {
    // The redirect adds the slash the browser needs to resolve the page's relative links under
    // /play/ and not under the root.
    if (path == "/play") return plainText(301, "Moved to /play/\n", "Location: /play/\r\n");
    std::string_view name = path.substr(std::string_view("/play/").size());
    if (name.empty()) name = "index.html";
    auto it = files_.find(name);  // only the names read at start: no path reaches the disk
    if (it == files_.end()) return plainText(404, "Not found\n");
    const File& f = it->second;
    HttpResponse r;
    r.contentType = f.type;
    r.headers = f.headers;
    // Decided before a body is chosen: a 304 carries the file's headers, tag included, but no
    // content.
    if (!ifNoneMatch.empty() && etagMatches(ifNoneMatch, f.etag)) {
        r.status = 304;
        return r;
    }
    if (f.gzip && acceptsGzip(acceptEncoding)) {
        // The response shares ownership of the bytes held in files_, so a large file is not copied
        // for each request.
        r.shared = f.gzip;
        r.headers += "Content-Encoding: gzip\r\n";
    } else {
        r.shared = f.plain;
    }
    return r;
}

}  // namespace gv
