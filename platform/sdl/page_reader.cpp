// platform/sdl/page_reader.cpp: the reading threads and the hand-over of their images.
#include "platform/sdl/page_reader.hpp"
#include <SDL_image.h>
#include <algorithm>
#include <utility>

namespace gv::sdl {

// An empty file name starts as Taken, so no thread tries to load it and take() returns null for it
// at once.
PageReader::PageReader(std::vector<std::string> files, int threads) : files_(std::move(files)), slots_(files_.size()) {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].empty()) slots_[i].state = State::Taken;
    // Never more threads than files: 3 asked for 2 files gives 2. With 0 threads, each image is
    // read inside take() by its caller.
    const int n = std::clamp(threads, 0, static_cast<int>(files_.size()));
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
}

PageReader::~PageReader() {
    {
        // Threads see the flag only between files, so the joins below can last as long as the
        // loads already begun.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    for (std::thread& t : threads_) t.join();
    // Images read but never taken still belong to the reader.
    for (Slot& s : slots_)
        if (s.img) SDL_FreeSurface(s.img);
}

// 1 or 2 cores give 1 thread, 3 give 2, 4 or more give 3.
int PageReader::threadsForCores(int cores) { return std::clamp(cores - 1, 1, 3); }

void PageReader::read(size_t i, SDL_Surface*& img, std::string& why) const {
    img = IMG_Load(files_[i].c_str());
    if (!img) why = IMG_GetError();  // the error is the reading thread's own
}

void PageReader::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (next_ < slots_.size() && slots_[next_].state != State::Waiting) ++next_;
        if (stop_ || next_ >= slots_.size()) return;
        const size_t i = next_++;
        // Claimed before the lock is released, so no other thread and no take() loads the same
        // file.
        slots_[i].state = State::Reading;
        lock.unlock();
        SDL_Surface* img = nullptr;
        std::string why;
        read(i, img, why);
        lock.lock();
        slots_[i].img = img;
        slots_[i].why = std::move(why);
        slots_[i].state = State::Read;
        changed_.notify_all();
    }
}

SDL_Surface* PageReader::take(size_t i, std::string* why) {
    if (i >= slots_.size()) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& s = slots_[i];
    if (s.state == State::Waiting) {
        s.state = State::Reading;  // no thread begins it now
        lock.unlock();
        SDL_Surface* img = nullptr;
        std::string reason;
        read(i, img, reason);
        lock.lock();
        s.state = State::Taken;
        // Wakes another take() of the same image, which then finds it Taken and returns null.
        changed_.notify_all();
        if (why) *why = std::move(reason);
        return img;
    }
    changed_.wait(lock, [&] { return s.state != State::Reading; });
    if (s.state == State::Taken) return nullptr;
    s.state = State::Taken;
    if (why) *why = std::move(s.why);
    return std::exchange(s.img, nullptr);
}

// Never waits. A failed read stays in its slot, so take() can still give the reason.
SDL_Surface* PageReader::takeIfRead(size_t i) {
    if (i >= slots_.size()) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[i];
    if (s.state != State::Read || !s.img) return nullptr;
    s.state = State::Taken;
    return std::exchange(s.img, nullptr);
}

// Failed reads count as done too, being Read with a null image.
bool PageReader::done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::all_of(slots_.begin(), slots_.end(),
                       [](const Slot& s) { return s.state == State::Read || s.state == State::Taken; });
}

}  // namespace gv::sdl
