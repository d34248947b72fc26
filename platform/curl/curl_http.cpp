// platform/curl/curl_http.cpp: starting a POST and collecting finished transfers
// from the curl multi handle.
#include "platform/curl/curl_http.hpp"
#include <cstdio>
#include <curl/curl.h>

namespace gv {

struct CurlHttp::Transfer {
    long id = 0;
    CURL* easy = nullptr;
    std::string body;   ///< request body, kept alive for curl
    std::string reply;  ///< received bytes
};

namespace {
/// Status of a request that failed before any reply.
constexpr int kFailedStatus = -1;

/// A line on the debug console (standard error).
void consoleLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

size_t collect(char* data, size_t size, size_t n, void* user) {
    auto* reply = static_cast<std::string*>(user);
    // Taking less than was given makes curl end the transfer with a write error: a reply
    // too big to be one of the service's is a failed request, not memory the game holds.
    if (reply->size() + size * n > kMaxReplyBytes) return 0;
    reply->append(data, size * n);
    return size * n;
}
}  // namespace

CurlHttp::CurlHttp() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
}

CurlHttp::~CurlHttp() {
    for (auto& [easy, t] : transfers_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        curl_easy_cleanup(t->easy);
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

long CurlHttp::post(const std::string& url, const std::string& body, int timeoutSeconds) {
    long id = nextId_++;
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->body = body;
    t->easy = curl_easy_init();
    CURL* e = t->easy;
    if (!e) {
        early_.push_back({id, kFailedStatus, ""});
        return id;
    }
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->body.size()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t->reply);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, timeoutSeconds > 0 ? static_cast<long>(timeoutSeconds) : kTotalTimeout);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        curl_easy_cleanup(e);
        early_.push_back({id, kFailedStatus, ""});
        return id;
    }
    transfers_[e] = std::move(t);
    return id;
}

std::vector<HttpReply> CurlHttp::pollReplies() {
    std::vector<HttpReply> out;
    out.swap(early_);
    if (transfers_.empty()) return out;
    CURLM* m = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = transfers_.find(msg->easy_handle);
        if (it == transfers_.end()) continue;
        Transfer& t = *it->second;
        HttpReply r;
        r.id = t.id;
        if (msg->data.result == CURLE_OK) {
            long code = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
            r.status = static_cast<int>(code);
            r.body = std::move(t.reply);
        } else {
            r.status = kFailedStatus;
            // The URL can carry a query; only the failure's kind goes to the console.
            consoleLine(std::string("http: request ") + std::to_string(t.id) + " failed: " +
                        curl_easy_strerror(msg->data.result));
        }
        curl_multi_remove_handle(m, t.easy);
        curl_easy_cleanup(t.easy);
        transfers_.erase(it);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace gv
