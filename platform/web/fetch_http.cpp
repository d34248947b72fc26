// platform/web/fetch_http.cpp: POSTs through emscripten_fetch; the callbacks run on the page's
// one thread between frames, so a reply is only queued there and handed over at the next poll.
#include "platform/web/fetch_http.hpp"
#include <emscripten/fetch.h>
#include <cstring>
#include <utility>

namespace gv::web {

FetchHttp::~FetchHttp() {
    // A fetch still under way calls back into a Transfer: detach them all first.
    for (auto& [id, t] : transfers_) t->owner = nullptr;
    for (auto& [id, t] : transfers_) t.release();  // freed by finished() when the browser ends it
}

long FetchHttp::post(const std::string& url, const std::string& body, int timeoutSeconds) {
    const long id = nextId_++;
    auto t = std::make_unique<Transfer>();
    t->owner = this;
    t->id = id;
    t->body = body;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = timeoutSeconds > 0 ? static_cast<unsigned>(timeoutSeconds) * 1000u : kTimeoutMs;
    attr.requestData = t->body.data();
    attr.requestDataSize = t->body.size();
    static const char* const kHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
    attr.requestHeaders = kHeaders;
    attr.onsuccess = &FetchHttp::finished;
    attr.onerror = &FetchHttp::finished;
    attr.userData = t.get();
    transfers_[id] = std::move(t);
    if (!emscripten_fetch(&attr, url.c_str())) {
        transfers_.erase(id);
        done_.push_back({id, -1, ""});
    }
    return id;
}

void FetchHttp::finished(emscripten_fetch_t* fetch) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    if (t->owner) {
        // The browser reports an HTTP error status through the error callback with the status
        // set, and a request that never got an answer (no connection, refused, timed out) with 0.
        HttpReply r;
        r.id = t->id;
        r.status = fetch->status > 0 ? fetch->status : -1;
        // The browser holds the whole body by now; past the cap it is a failed request, as on
        // the desktop, and none of it reaches the game.
        if (fetch->numBytes > kMaxReplyBytes) r.status = -1;
        else if (fetch->data && fetch->numBytes > 0) r.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        FetchHttp* owner = t->owner;
        owner->done_.push_back(std::move(r));
        owner->transfers_.erase(t->id);  // frees t
    } else {
        delete t;
    }
    emscripten_fetch_close(fetch);
}

std::vector<HttpReply> FetchHttp::pollReplies() { return std::exchange(done_, {}); }

}  // namespace gv::web
