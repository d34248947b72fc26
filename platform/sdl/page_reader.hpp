// platform/sdl/page_reader.hpp: image files read into surfaces on threads of their own, in
// the order given, while the caller does something else (opens the window); a file asked for
// before a thread has begun it is read by the one asking.
#pragma once
#include <SDL.h>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gv::sdl {

class PageReader {
public:
    /// Starts `threads` threads reading `files` in their order (none: each is read when taken);
    /// an empty name is a file not to read, as if taken. SDL_image must be initialised for PNG
    /// first (IMG_Init), on the caller's thread.
    PageReader(std::vector<std::string> files, int threads);
    /// Stops the threads (each ends the file it is reading) and frees what was not taken.
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    /// File i's image, which the caller then owns: waited for when a thread is reading it,
    /// read on the caller's thread when none has begun it. nullptr when it cannot be read
    /// (`why` says why) or when it was taken before.
    SDL_Surface* take(size_t i, std::string* why = nullptr);
    /// File i's image when a thread has read it (the caller then owns it), else nullptr and
    /// nothing taken.
    SDL_Surface* takeIfRead(size_t i);
    /// Whether every file has been read or taken.
    bool done();
    size_t size() const { return files_.size(); }

    /// The threads for a machine's cores: one fewer than it has (the caller's own goes on),
    /// at least one and at most three.
    static int threadsForCores(int cores);

private:
    enum class State { Waiting, Reading, Read, Taken };
    struct Slot {
        State state = State::Waiting;
        SDL_Surface* img = nullptr;
        std::string why;
    };
    void work();
    /// Reads file i into its slot; called without the lock, with the slot marked Reading.
    void read(size_t i, SDL_Surface*& img, std::string& why) const;

    std::vector<std::string> files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;  ///< under mutex_
    size_t next_ = 0;          ///< the first slot a thread may still begin (under mutex_)
    bool stop_ = false;        ///< under mutex_
    std::vector<std::thread> threads_;
};

}  // namespace gv::sdl
