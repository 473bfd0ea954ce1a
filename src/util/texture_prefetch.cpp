/*
 * Worker threads decode PNG sheets into textures while the owner collects them through take(). The
 * shared state is the entry list: under one mutex an entry goes from queued to decoding to done to
 * taken, and one condition variable wakes both the workers and a waiting take(). start() fills the
 * list before the first worker exists and stop() clears it after the last is joined, so pointers
 * to entries stay valid while workers run.
 */
#include "util/texture_prefetch.h"

#include "zkutil/sanitized_build.h"

// glibc's own heap; a sanitizer's allocator replaces it and never sets it up.
#if defined(__GLIBC__) && !defined(ZKUTIL_ASAN) && !defined(ZKUTIL_TSAN)
#define KELMORA_TRIM_HEAP 1
#include <malloc.h>
#endif

#include <algorithm>

#include "CCAutoreleasePool.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"

using namespace cocos2d;

TexturePrefetch::~TexturePrefetch()
{
    stop();
}

void TexturePrefetch::start(TextureList const& list)
{
    stop();
    // Held until the workers are joined: the cache may be purged meanwhile.
    cache = CCTextureCache::sharedTextureCache();
    cache->retain();
    size_t queued = 0;
    for (TextureListEntry const& e : list) {
        std::string png = e.first + ".png";
        // A sheet already cached keeps its entry but is marked State_Skip, so pick() passes over
        // it and take() answers Result_NotAhead.
        const bool cached = cache->textureForKey(png.c_str()) != nullptr;
        queued += cached ? 0 : 1;
        entries.push_back({std::move(png), e.second, cached ? State_Skip : State_Queued, nullptr});
    }
    // One queued sheet starts one thread, five start two, and none start no thread, which leaves
    // isRunning() false.
    const unsigned threads = static_cast<unsigned>(std::min<size_t>(kThreads, queued));
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([this] { run(); });
    }
}

void TexturePrefetch::run()
{
    CCAutoreleaseScope pool;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        Entry* picked = nullptr;
        // At the in-flight limit pick() gives null while sheets are still queued, so the worker
        // sleeps until take() frees a slot. With nothing queued the wait ends without a pick and
        // the thread finishes.
        changed.wait(lock, [this, &picked] {
            picked = pick();
            return stopping || picked || !anyQueued();
        });
        if (stopping || !picked) break;
        Entry& e = *picked;
        e.state = State_Decoding;
        const std::string png = e.png;
        const CCTexture2DPixelFormat format = e.format;
        lock.unlock();
        CCTexture2D::setThreadAlphaPixelFormat(format);
        CCTexture2D* texture = cache->newTextureFromFile(png.c_str());
        CCTexture2D::clearThreadAlphaPixelFormat();
        lock.lock();
        for (Entry& f : entries) {
            // A path listed twice may have its other entry in another state, so the result goes to
            // one that is decoding. A null texture also ends as done, or take() would wait
            // forever.
            if (f.png == png && f.state == State_Decoding) {
                f.texture = texture;
                f.state = State_Done;
                break;
            }
        }
        changed.notify_all();
    }
    lock.unlock();
#ifdef KELMORA_TRIM_HEAP
    // The decoder's scratch was freed into this thread's heap, which would keep it.
    malloc_trim(0);
#endif
}

TexturePrefetch::Entry* TexturePrefetch::pick()
{
    // The sheet the scene waits for goes first, whatever else is decoded.
    if (wanted && wanted->state == State_Queued) return wanted;
    // Else at most kInFlight pixel buffers decoding or decoded and not yet taken.
    if (inFlight() >= kInFlight) return nullptr;
    for (Entry& e : entries) {
        if (e.state == State_Queued) return &e;
    }
    return nullptr;
}

bool TexturePrefetch::anyQueued() const
{
    return std::any_of(entries.begin(), entries.end(), [](Entry const& e) { return e.state == State_Queued; });
}

size_t TexturePrefetch::inFlight() const
{
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](Entry const& e) {
        return e.state == State_Decoding || e.state == State_Done;
    }));
}

TexturePrefetch::Result TexturePrefetch::take(std::string const& path, bool wait, CCTexture2D** texture)
{
    *texture = nullptr;
    const std::string png = path + ".png";
    std::unique_lock<std::mutex> lock(mutex);
    auto it = std::find_if(entries.begin(), entries.end(), [&png](Entry const& e) {
        return e.png == png && (e.state == State_Queued || e.state == State_Decoding || e.state == State_Done);
    });
    if (it == entries.end()) return Result_NotAhead;
    if (it->state != State_Done) {
        if (!wait) return Result_Waiting;
        // Lets pick() pass the limit. With three decoded sheets untaken, no slot would open during
        // this wait and it would never end.
        wanted = &*it;
        changed.notify_all();
        changed.wait(lock, [&it] { return it->state == State_Done; });
        wanted = nullptr;
    }
    it->state = State_Taken;
    *texture = it->texture;
    // The reference now belongs to the caller; cleared here, it is not released again by stop().
    it->texture = nullptr;
    changed.notify_all();
    return *texture ? Result_Ready : Result_NotAhead;
}

void TexturePrefetch::stop()
{
    {
        // Set under the mutex, so a worker cannot miss it between testing its condition and
        // falling asleep.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    // A decode under way is finished first, and its texture is then among those released below.
    for (std::thread& t : workers) t.join();
    workers.clear();
    for (Entry& e : entries) {
        if (e.texture) e.texture->release();
    }
    entries.clear();
    wanted = nullptr;
    if (cache) {
        cache->release();
        cache = nullptr;
    }
    stopping = false;
}
