// The game's browser build, served at /play/: the files of one folder (scripts/web's build-web/),
// read once at start, each with its type, an ETag for revalidation, and the gzip copy beside it
// for the browsers that take gzip. Handles GET /play and /play/NAME.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "http/event_server.hpp"

namespace gv {

/// The Content-Security-Policy of the game's page: its own scripts and WebAssembly, requests to
/// its own origin (the game's files and the service), its own style sheet, nothing else.
inline constexpr const char* kPlayPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; style-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

class WebRoot {
public:
    /// Reads the servable files of `dir` (its own files with a known type; no sub-folders, no
    /// hidden files). Check ok(): a folder without index.html is not a web build.
    explicit WebRoot(const std::string& dir);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    /// Files served, and their total size as sent to a browser that takes gzip.
    std::size_t files() const { return files_.size(); }
    std::size_t compressedBytes() const;

    /// True for the paths this answers: /play and everything under /play/.
    static bool serves(std::string_view path);
    /// The answer to a GET of `path`, given the request's Accept-Encoding and If-None-Match.
    HttpResponse get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch) const;

private:
    struct File {
        std::shared_ptr<const std::string> plain, gzip;  ///< gzip null when there is no copy
        const char* type = "";
        std::string etag;       ///< of the plain content, quoted
        std::string headers;    ///< the header lines every answer of this file carries
    };
    std::map<std::string, File, std::less<>> files_;
    std::string error_;
};

/// Whether an Accept-Encoding value allows gzip (named, or by "*", and not with q=0).
bool acceptsGzip(std::string_view acceptEncoding);
/// Whether an If-None-Match value names `etag` (or is "*"); weak tags match too.
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace gv
