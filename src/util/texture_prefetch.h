#pragma once
// Decodes the sheets of a texture list ahead on worker threads while a loading scene runs: the
// workers take the entries in list order, with at most a few decoded and not yet taken, and
// each decoded texture waits, uncached, until the scene takes it on the GL thread.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "util/texture_lists.h"

namespace cocos2d {
class CCTexture2D;
class CCTextureCache;
}  // namespace cocos2d

class TexturePrefetch {
public:
    // The decoder threads, and the textures decoding or decoded and not yet taken (each holds
    // its pixels).
    static const unsigned kThreads = 2;
    static const size_t kInFlight = 3;

    enum Result {
        Result_Ready,     // the texture is the entry's (retain count 1, the caller's)
        Result_Waiting,   // still decoding; ask again
        Result_NotAhead,  // not decoded ahead (skipped, taken or failed): load it yourself
    };

    TexturePrefetch() = default;
    // Stops the workers; textures nobody took are released.
    ~TexturePrefetch();
    TexturePrefetch(TexturePrefetch const&) = delete;
    TexturePrefetch& operator=(TexturePrefetch const&) = delete;

    // Starts decoding the list's sheets ("<path>.png" in each entry's pixel format), except the
    // ones the texture cache already holds. A prefetch already running is stopped first.
    void start(TextureList const& list);
    // The decoded texture of the sheet `path` (an entry's path): with `wait` a sheet still
    // decoding is waited for. Entries are best taken in list order.
    Result take(std::string const& path, bool wait, cocos2d::CCTexture2D** texture);
    // Waits for the workers and releases what nobody took.
    void stop();
    bool isRunning() const { return !workers.empty(); }

private:
    enum State { State_Skip, State_Queued, State_Decoding, State_Done, State_Taken };
    struct Entry {
        std::string png;
        cocos2d::CCTexture2DPixelFormat format;
        State state;
        cocos2d::CCTexture2D* texture;
    };
    void run();
    // The next entry to decode, or null; under the mutex.
    Entry* pick();
    bool anyQueued() const;
    size_t inFlight() const;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    // The entry take() waits for, if any.
    Entry* wanted = nullptr;
    cocos2d::CCTextureCache* cache = nullptr;
    bool stopping = false;
    std::vector<std::thread> workers;
};
