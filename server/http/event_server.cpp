// An event-driven HTTP/1.1 server: a few epoll loops hold every connection, none holds a thread.
// Handles accept, reads, writes, whole-request deadlines, connection caps, keep-alive and shutdown.
#include "http/event_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace gv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
constexpr int kListenBacklog = 4096;
constexpr int kMaxEvents = 256;
constexpr int kAcceptBatch = 64;
constexpr std::size_t kReadChunk = 16384;
constexpr auto kSweepInterval = std::chrono::milliseconds(20);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

std::optional<IpAddress> peerOf(const sockaddr_storage& ss) {
    IpAddress a;
    if (ss.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        std::memcpy(a.bytes.data(), &in->sin_addr, 4);
        return a;
    }
    if (ss.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        char text[INET6_ADDRSTRLEN];
        if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return std::nullopt;
        return parseIpAddress(text);  // folds an IPv4-mapped peer to IPv4
    }
    return std::nullopt;
}

}  // namespace

std::string renderHttpResponse(int status, std::string_view body, bool close, std::string_view contentType,
                               std::string_view headers) {
    std::string out;
    out.reserve(body.size() + headers.size() + 128);
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reason(status);
    out += "\r\n";
    out += headers;
    if (status == 304) {
        // Not Modified carries no body, and no length of one: the cached copy keeps its own.
        out += close ? "Connection: close\r\n\r\n" : "\r\n";
        return out;
    }
    out += "Content-Type: ";
    out += contentType;
    out += "\r\nContent-Length: ";
    out += std::to_string(body.size());
    out += close ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n";
    out += body;
    return out;
}

// What the loops share: settings, the handler, the stop flag and the connection counts.
struct EventServer::Shared {
    EventServerSettings settings;
    HttpHandler handler;
    std::atomic<bool> stopping{false};
    std::atomic<int> open{0};
    std::mutex countMutex;
    std::unordered_map<std::string, int> perAddress;
    /// Every loop, for the one that accepts a connection to hand it to the one holding fewest.
    std::vector<Loop*> loops;

    enum class Admission { kIn, kAddressFull, kServerFull };
    // Counts a new connection, unless a cap refuses it. `key` empty: not counted per address.
    Admission admit(const std::string& key) {
        if (open.fetch_add(1) >= settings.maxConnections) {
            open.fetch_sub(1);
            return Admission::kServerFull;
        }
        if (key.empty()) return Admission::kIn;
        std::lock_guard lock(countMutex);
        int& n = perAddress[key];
        if (n >= settings.maxConnectionsPerAddress) {
            if (n == 0) perAddress.erase(key);
            open.fetch_sub(1);
            return Admission::kAddressFull;
        }
        ++n;
        return Admission::kIn;
    }
    void release(const std::string& key) {
        open.fetch_sub(1);
        if (key.empty()) return;
        std::lock_guard lock(countMutex);
        auto it = perAddress.find(key);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }
};

// One epoll loop and the connections it owns.
class EventServer::Loop {
public:
    // A connection another loop accepted for this one, admitted and counted already.
    struct Adopted {
        int fd = -1;
        std::string key;
        IpAddress peer;
    };
    // Responses and connections handed in from other threads, applied on the loop thread.
    struct Mailbox {
        std::mutex mutex;
        bool open = true;
        std::vector<std::pair<std::uint64_t, HttpResponse>> items;
        std::vector<Adopted> adopted;
        int wakeFd = -1;
        void post(std::uint64_t id, HttpResponse response) {
            {
                std::lock_guard lock(mutex);
                if (!open) return;
                items.emplace_back(id, std::move(response));
                // The loop takes every item at once after a wake-up: only the first of a batch
                // (a writer answers a whole group) needs to wake it.
                if (items.size() + adopted.size() > 1) return;
            }
            wakeUp();
        }
        // False when the loop is gone: the caller still owns the connection.
        bool adopt(Adopted&& connection) {
            {
                std::lock_guard lock(mutex);
                if (!open) return false;
                adopted.push_back(std::move(connection));
                if (items.size() + adopted.size() > 1) return true;
            }
            wakeUp();
            return true;
        }
        void wakeUp() const {
            std::uint64_t one = 1;
            ssize_t n = ::write(wakeFd, &one, sizeof one);
            (void)n;
        }
    };

    Loop(std::shared_ptr<Shared> shared, int listenFd) : shared_(std::move(shared)), listenFd_(listenFd) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        mailbox_ = std::make_shared<Mailbox>();
        mailbox_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLEXCLUSIVE;
        ev.data.u64 = kListenId;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, listenFd_, &ev);
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeId;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, mailbox_->wakeFd, &ev);
    }

    ~Loop() {
        std::vector<Adopted> unadopted;
        {
            std::lock_guard lock(mailbox_->mutex);
            mailbox_->open = false;
            unadopted.swap(mailbox_->adopted);
        }
        for (Adopted& a : unadopted) {
            ::close(a.fd);
            shared_->release(a.key);
        }
        for (auto& [id, c] : conns_) closeFd(c);
        ::close(epoll_);
        ::close(mailbox_->wakeFd);
    }

    void wake() {
        std::uint64_t one = 1;
        ssize_t n = ::write(mailbox_->wakeFd, &one, sizeof one);
        (void)n;
    }

    void run() {
        epoll_event events[kMaxEvents];
        Clock::time_point stopDeadline{};
        bool listening = true;
        for (;;) {
            int n = epoll_wait(epoll_, events, kMaxEvents, static_cast<int>(kSweepInterval.count()));
            now_ = Clock::now();
            for (int i = 0; i < n; ++i) {
                std::uint64_t id = events[i].data.u64;
                if (id == kListenId) {
                    if (listening) acceptAll();
                } else if (id == kWakeId) {
                    drainMailbox();
                } else {
                    onEvent(id, events[i].events);
                }
            }
            if (shared_->stopping.load()) {
                if (listening) {
                    listening = false;
                    epoll_ctl(epoll_, EPOLL_CTL_DEL, listenFd_, nullptr);
                    stopDeadline = now_ + shared_->settings.shutdownTimeout;
                }
                closeIdle();
                if (conns_.empty() || now_ >= stopDeadline) return;
            }
            if (acceptPaused_ && listening && now_ >= acceptPausedUntil_) {
                acceptPaused_ = false;
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLEXCLUSIVE;
                ev.data.u64 = kListenId;
                epoll_ctl(epoll_, EPOLL_CTL_ADD, listenFd_, &ev);
            }
            if (now_ - lastSweep_ >= kSweepInterval) {
                lastSweep_ = now_;
                sweep();
            }
        }
    }

private:
    struct Conn {
        int fd = -1;
        std::string key;            // per-address count key; empty when not counted
        IpAddress peer;
        std::string in;
        std::string out;
        std::size_t outOff = 0;
        Clock::time_point since;    // start of the current wait: request, idle or write
        bool receiving = false;     // part of a request is in
        bool busy = false;          // the handler has the request
        bool closeAfter = false;    // close once `out` is written
        bool sentContinue = false;
        bool peerGone = false;
        int served = 0;
        std::uint32_t interest = 0;
    };

    void closeFd(Conn& c) {
        if (c.fd >= 0) {
            ::close(c.fd);
            c.fd = -1;
            shared_->release(c.key);
            held_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    // Connections this loop holds, with those handed to it and not yet taken in.
    int held() const { return held_.load(std::memory_order_relaxed); }

    // Starts serving a connection on this loop's thread.
    void take(int fd, std::string key, const IpAddress& peer) {
        std::uint64_t id = nextId_++;
        Conn& c = conns_[id];
        c.fd = fd;
        c.key = std::move(key);
        c.peer = peer;
        c.since = now_;
        c.interest = EPOLLIN | EPOLLRDHUP;
        epoll_event ev{};
        ev.events = c.interest;
        ev.data.u64 = id;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }

    void drop(std::uint64_t id) {
        auto it = conns_.find(id);
        if (it == conns_.end()) return;
        closeFd(it->second);
        conns_.erase(it);
    }

    // `sentWhileBusy`: the peer sent more while its answer is being made.
    void setInterest(std::uint64_t id, Conn& c, bool sentWhileBusy = false) {
        // A peer that hung up is not watched for reading again: its end would be reported
        // over and over while its answer is being made.
        std::uint32_t want = c.peerGone ? 0u : static_cast<std::uint32_t>(EPOLLRDHUP);
        if (!c.out.empty()) want |= EPOLLOUT;
        else if (!c.busy && !c.peerGone) want |= EPOLLIN;
        // A connection whose answer is being made keeps watching for reading: most clients send
        // nothing before their answer, and dropping and restoring the watch would cost two
        // epoll_ctl calls on every answer made elsewhere (a score report's, after its commit).
        // Only a peer that does send meanwhile (a pipelined request) has it dropped until then.
        else if (c.busy && !c.peerGone && !sentWhileBusy && (c.interest & EPOLLIN)) want |= EPOLLIN;
        if (want == c.interest) return;
        epoll_event ev{};
        ev.events = want;
        ev.data.u64 = id;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
        c.interest = want;
    }

    void acceptAll() {
        const EventServerSettings& s = shared_->settings;
        for (int i = 0; i < kAcceptBatch; ++i) {
            sockaddr_storage ss{};
            socklen_t len = sizeof ss;
            int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors: the slowest connection makes room, so that the client
                // waiting now gets in.
                if ((errno == EMFILE || errno == ENFILE) && evictSlowest()) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: the listener would wake us at once, again and again. The
                    // waiting clients stay in the backlog for a moment.
                    epoll_ctl(epoll_, EPOLL_CTL_DEL, listenFd_, nullptr);
                    acceptPaused_ = true;
                    acceptPausedUntil_ = now_ + kAcceptPause;
                }
                return;
            }
            auto peer = peerOf(ss);
            if (!peer) {
                ::close(fd);
                continue;
            }
            bool uncapped = false;
            for (const IpNetwork& net : s.uncappedPeers) uncapped = uncapped || net.contains(*peer);
            std::string key = uncapped ? std::string() : clientKey(*peer);
            Shared::Admission admitted = shared_->admit(key);
            if (admitted == Shared::Admission::kServerFull && evictSlowest()) admitted = shared_->admit(key);
            if (admitted != Shared::Admission::kIn) {
                ::close(fd);
                continue;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The kernel wakes the same idle loop for each new connection, and a loop takes all
            // that wait: left there, most clients would queue on one loop while another idles.
            // The connection goes to the loop holding fewest (this one among equals).
            Loop* to = this;
            for (Loop* other : shared_->loops) {
                if (other->held() < to->held()) to = other;
            }
            to->held_.fetch_add(1, std::memory_order_relaxed);
            if (to == this) {
                take(fd, std::move(key), *peer);
            } else if (!to->mailbox_->adopt(Adopted{fd, key, *peer})) {
                to->held_.fetch_sub(1, std::memory_order_relaxed);
                ::close(fd);
                shared_->release(key);
            }
        }
    }

    void onEvent(std::uint64_t id, std::uint32_t events) {
        auto it = conns_.find(id);
        if (it == conns_.end()) return;
        Conn& c = it->second;
        if (events & EPOLLERR) {
            drop(id);
            return;
        }
        if ((events & EPOLLOUT) && !flush(id, c)) return;
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
            if (!c.busy && c.out.empty()) {
                if (!readSome(c)) {
                    drop(id);
                    return;
                }
                process(id, c);
            } else if (events & (EPOLLRDHUP | EPOLLHUP)) {
                c.peerGone = true;
                setInterest(id, c);
            } else {
                setInterest(id, c, true);
            }
        }
    }

    // Reads what is there; false when the peer closed or failed with nothing left to answer.
    // Through a buffer of the loop's own, so that a connection keeps only the bytes it sent.
    bool readSome(Conn& c) {
        const EventServerSettings& s = shared_->settings;
        const std::size_t cap = s.maxHeaderBytes + std::max(s.maxBodyBytes, s.largeBodyBytes) + 8;
        for (;;) {
            std::size_t old = c.in.size();
            if (old >= cap) return true;  // a full request (or a refusal) is in already
            std::size_t chunk = std::min(sizeof readBuffer_, cap - old);
            ssize_t n = ::recv(c.fd, readBuffer_, chunk, 0);
            if (n > 0) {
                c.in.append(readBuffer_, static_cast<std::size_t>(n));
                if (!c.receiving) {
                    c.receiving = true;
                    c.since = now_;  // the whole-request deadline runs from the first byte
                }
                continue;
            }
            if (n == 0) {
                c.peerGone = true;
                return !c.in.empty();  // answer what came before the end, if it is whole
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EINTR) continue;
            return false;
        }
    }

    // Serves the requests at the start of the buffer, one at a time.
    void process(std::uint64_t id, Conn& c) {
        const EventServerSettings& s = shared_->settings;
        struct Guard {
            bool& flag;
            explicit Guard(bool& f) : flag(f) { flag = true; }
            ~Guard() { flag = false; }
        } guard(inProcess_);
        while (!c.busy && c.out.empty() && !c.in.empty()) {
            const LargeBody large{s.largeBodyPath, s.largeBodyPrefix, s.largeBodyBytes};
            HttpParseResult parsed =
                parseHttpRequest(c.in, s.maxHeaderBytes, s.maxBodyBytes, s.largeBodyBytes > 0 ? &large : nullptr);
            if (parsed.status == HttpParse::kIncomplete) {
                if (parsed.headersDone && parsed.expectContinue && !c.sentContinue) {
                    c.sentContinue = true;
                    c.out = "HTTP/1.1 100 Continue\r\n\r\n";
                    flush(id, c);
                    return;
                }
                if (c.peerGone) {
                    drop(id);
                    return;
                }
                break;
            }
            if (parsed.status != HttpParse::kComplete) {
                // Unreadable or too large: answered and closed, since the framing is lost.
                c.in.clear();
                c.busy = true;
                c.closeAfter = true;
                deliver(id, c, parsed.status == HttpParse::kTooLarge && parsed.large ? s.tooLarge : s.badRequest);
                return;
            }
            ++c.served;
            c.busy = true;
            c.closeAfter = !parsed.request.keepAlive || c.served >= s.keepAliveRequests || shared_->stopping.load();
            c.sentContinue = false;
            std::shared_ptr<Mailbox> mailbox = mailbox_;
            inHandler_ = id;
            pendingInline_.reset();
            shared_->handler(parsed.request, c.peer, [mailbox, id, this, self = std::this_thread::get_id()](HttpResponse r) {
                if (std::this_thread::get_id() == self && inHandler_ == id) {
                    pendingInline_ = std::move(r);
                } else {
                    mailbox->post(id, std::move(r));
                }
            });
            inHandler_ = 0;
            c.in.erase(0, parsed.consumed);
            c.receiving = !c.in.empty();
            c.since = now_;
            if (pendingInline_) {
                HttpResponse r = std::move(*pendingInline_);
                pendingInline_.reset();
                if (!deliver(id, c, r)) return;
            }
        }
        if (c.fd >= 0) setInterest(id, c);
    }

    // Queues a response and writes it; false when the connection is gone afterwards.
    bool deliver(std::uint64_t id, Conn& c, const HttpResponse& r) {
        c.busy = false;
        if (c.peerGone && c.in.empty()) c.closeAfter = true;
        const std::string& body = r.shared ? *r.shared : r.body;
        c.out = renderHttpResponse(r.status, body, c.closeAfter, r.contentType, r.headers);
        c.outOff = 0;
        c.since = now_;
        return flush(id, c);
    }

    // Writes pending output; false when the connection was closed.
    bool flush(std::uint64_t id, Conn& c) {
        while (c.outOff < c.out.size()) {
            ssize_t n = ::send(c.fd, c.out.data() + c.outOff, c.out.size() - c.outOff, MSG_NOSIGNAL);
            if (n > 0) {
                c.outOff += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                setInterest(id, c);
                return true;
            }
            drop(id);
            return false;
        }
        bool interim = c.out.rfind("HTTP/1.1 100 ", 0) == 0;
        c.out.clear();
        c.outOff = 0;
        if (!interim && c.closeAfter) {
            drop(id);
            return false;
        }
        if (!interim) c.since = now_;
        setInterest(id, c);
        if (!c.in.empty() && !c.busy && !inProcess_) process(id, c);
        return conns_.count(id) != 0;
    }

    void drainMailbox() {
        std::uint64_t count = 0;
        ssize_t n = ::read(mailbox_->wakeFd, &count, sizeof count);
        (void)n;
        std::vector<std::pair<std::uint64_t, HttpResponse>> items;
        std::vector<Adopted> adopted;
        {
            std::lock_guard lock(mailbox_->mutex);
            items.swap(mailbox_->items);
            adopted.swap(mailbox_->adopted);
        }
        // Counted in held_ already; closeFd gives the count back as for any other connection.
        for (Adopted& a : adopted) take(a.fd, std::move(a.key), a.peer);
        for (auto& [id, response] : items) {
            auto it = conns_.find(id);
            if (it == conns_.end() || !it->second.busy) continue;
            Conn& c = it->second;
            if (shared_->stopping.load()) c.closeAfter = true;
            deliver(id, c, response);
        }
    }

    // Closes connections past their deadline: a request not whole in time (however slowly it
    // trickles), an idle keep-alive, or an answer the peer does not read.
    void sweep() {
        const EventServerSettings& s = shared_->settings;
        std::vector<std::uint64_t> late;
        for (auto& [id, c] : conns_) {
            if (c.busy) continue;
            auto waited = now_ - c.since;
            bool expired = !c.out.empty() ? waited > s.requestTimeout
                           : c.receiving   ? waited > s.requestTimeout
                           : c.served == 0 ? waited > std::min(s.requestTimeout, s.idleTimeout)
                                           : waited > s.idleTimeout;
            if (expired) late.push_back(id);
        }
        for (std::uint64_t id : late) drop(id);
    }

    // At the connection limit or out of descriptors: closes the connection that has sent the
    // least of a request for the longest (fewest bytes per second since its wait began: an idle
    // keep-alive or a trickle first, the oldest among equals), never one whose answer is being
    // made or sent. False when every connection of this loop is such a one. A scan, but only
    // under pressure, and each one lets a client in.
    bool evictSlowest() {
        auto victim = conns_.end();
        double victimRate = 0;
        for (auto it = conns_.begin(); it != conns_.end(); ++it) {
            const Conn& c = it->second;
            if (c.busy || !c.out.empty()) continue;
            double seconds = std::max(1e-3, std::chrono::duration<double>(now_ - c.since).count());
            double rate = static_cast<double>(c.in.size()) / seconds;
            if (victim == conns_.end() || rate < victimRate || (rate == victimRate && c.since < victim->second.since)) {
                victim = it;
                victimRate = rate;
            }
        }
        if (victim == conns_.end()) return false;
        drop(victim->first);
        return true;
    }

    // While stopping: every connection that is not waiting for its answer goes.
    void closeIdle() {
        std::vector<std::uint64_t> idle;
        for (auto& [id, c] : conns_) {
            if (!c.busy && c.out.empty()) idle.push_back(id);
        }
        for (std::uint64_t id : idle) drop(id);
    }

    std::shared_ptr<Shared> shared_;
    int listenFd_;
    int epoll_ = -1;
    std::shared_ptr<Mailbox> mailbox_;
    std::unordered_map<std::uint64_t, Conn> conns_;
    std::atomic<int> held_{0};
    std::uint64_t nextId_ = 2;
    Clock::time_point now_ = Clock::now();
    Clock::time_point lastSweep_ = Clock::now();
    std::uint64_t inHandler_ = 0;
    std::optional<HttpResponse> pendingInline_;
    bool inProcess_ = false;
    char readBuffer_[kReadChunk];
    Clock::time_point acceptPausedUntil_{};
    bool acceptPaused_ = false;
};

EventServer::EventServer(EventServerSettings settings, HttpHandler handler) : shared_(std::make_shared<Shared>()) {
    shared_->settings = std::move(settings);
    shared_->handler = std::move(handler);
}

EventServer::~EventServer() {
    loops_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
}

int EventServer::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kListenBacklog) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    int bound = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    listenFd_ = fd;
    int loops = std::max(1, shared_->settings.loops);
    for (int i = 0; i < loops; ++i) loops_.push_back(std::make_unique<Loop>(shared_, listenFd_));
    for (auto& loop : loops_) shared_->loops.push_back(loop.get());
    return bound;
}

bool EventServer::run() {
    if (loops_.empty()) return false;
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < loops_.size(); ++i) threads.emplace_back([this, i] { loops_[i]->run(); });
    loops_[0]->run();
    for (std::thread& t : threads) t.join();
    return true;
}

void EventServer::stop() {
    shared_->stopping.store(true);
    for (auto& loop : loops_) loop->wake();
}

int EventServer::openConnections() const { return shared_->open.load(); }

}  // namespace gv
