// libFuzzer target: the request reader and router in front of a real service on a scratch database.
// Handles no events; reads every request in the bytes in turn, routes it and answers it.
#include <sodium.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/http_front.hpp"
#include "http/http_request.hpp"
#include "service/credentials.hpp"
#include "service/service.hpp"
#include "stores/embedded/committer.hpp"
#include "stores/embedded/rate_limiter.hpp"
#include "stores/embedded/standings.hpp"
#include "stores/embedded/store.hpp"

namespace {

// One service for the whole run. Login and registration are cut to one each by their limit, so
// that password hashing does not eat the run.
struct World {
    // Members are destroyed in reverse order of declaration, so the pages and the service go
    // before the standings, committer and limiters they were built on, and the committer before
    // its store. Keep a new member below whatever it refers to.
    std::unique_ptr<gv::Store> store;
    std::unique_ptr<gv::Standings> standings;
    std::unique_ptr<gv::Committer> committer;
    std::unique_ptr<gv::Credentials> credentials;
    std::unique_ptr<gv::RateLimiter> auth, reports, newGuests;
    std::unique_ptr<gv::Service> service;
    std::unique_ptr<gv::BoardPages> pages;

    World() {
        // sodium_init returns 1 when the library is already set up, so only a negative result is a
        // failure.
        if (sodium_init() < 0) std::abort();
        // mkdtemp overwrites the X's in place, hence a writable array; each process gets a
        // directory of its own, so parallel runs do not share a database.
        char pattern[] = "/tmp/gv-router-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir) std::abort();
        std::string error;
        store = gv::Store::open(std::string(dir) + "/fuzz.db", error);
        if (!store) std::abort();
        standings = std::make_unique<gv::Standings>();
        committer = std::make_unique<gv::Committer>(*store);
        credentials = std::make_unique<gv::Credentials>(1);
        auth = std::make_unique<gv::RateLimiter>(1, 0);
        reports = std::make_unique<gv::RateLimiter>(1000000, 1000000, 1);
        newGuests = std::make_unique<gv::RateLimiter>(100000, 100000, 3600);
        std::array<std::uint8_t, gv::kAddressKeyBytes> key{};
        // The policy gets plain pointers to the two limiters; this struct goes on owning them.
        gv::GuestPolicy guests{reports.get(), newGuests.get(), std::make_shared<const gv::AddressHasher>(key), 86400,
                               99'999'999};
        service = std::make_unique<gv::Service>(*committer, *standings, *credentials, *auth, guests);
        pages = std::make_unique<gv::BoardPages>(*standings, nullptr, nullptr);
    }
};

const std::vector<gv::IpNetwork> kTrusted = {*gv::parseIpNetwork("127.0.0.1")};
const gv::IpAddress kProxy = *gv::parseIpAddress("127.0.0.1");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept for the rest, so what one input changes in the service is
    // still there for the next: a failure may need the earlier inputs to show again.
    static World world;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        gv::HttpParseResult parsed = gv::parseHttpRequest(rest, 8192, gv::kMaxBodyBytes);
        if (parsed.status != gv::HttpParse::kComplete) break;
        // Zero consumed bytes would loop forever on the same request, and more than remain would
        // make remove_prefix undefined. With 100 bytes left and 60 consumed, the next round starts
        // on the last 40.
        if (parsed.consumed == 0 || parsed.consumed > rest.size()) std::abort();
        const gv::HttpRequest& request = parsed.request;
        gv::IpAddress client = gv::clientAddressOf(request, kProxy, kTrusted);
        if (gv::routeOf(request.method, request.path) == gv::Route::kProtocol) {
            std::string label;
            gv::Reply reply = world.service->handle(request.body, gv::toText(client), label);
            std::string json = reply.toJson();
            if (json.empty() || json.front() != '{' || json.back() != '}') std::abort();
            // Checked one way only: a body that needs a worker must end up labelled login or
            // register, but those labels may also appear without it.
            if (gv::Service::needsWorker(request.body) && label != "login" && label != "register") {
                std::abort();
            }
        }
        if (gv::routeOf(request.method, request.path) == gv::Route::kBoard) {
            std::string_view label;
            gv::HttpResponse page = world.pages->get(request.path, request.query, gv::toText(client), label);
            // A page carries its text either in a shared string or in its own body; the shared one
            // wins when set.
            const std::string& body = page.shared ? *page.shared : page.body;
            if (body.empty() || (page.status != 200 && page.status != 400 && page.status != 404)) std::abort();
        }
        rest.remove_prefix(parsed.consumed);
    }
    return 0;
}
