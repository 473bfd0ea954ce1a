#pragma once
// Places for the objects of one class, in blocks kept as long as the pool (the pool of a
// class lives as long as the program): a freed place goes to the next object made, and any
// thread may free what another made (games load on a worker thread and are played and freed
// on the main thread).
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "zkutil/sanitized_build.h"

#ifdef ZKUTIL_ASAN
#define KELMORA_PLACES_ALONE 1
#endif

namespace game {

class PlacePool {
public:
    // Places of `size` bytes, `perBlock` of them to a block, aligned to `align` (at least as
    // plain new aligns).
    PlacePool(std::size_t size, std::size_t perBlock, std::size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // Frees the blocks: every place must have been given back.
    ~PlacePool();
    PlacePool(PlacePool const&) = delete;
    PlacePool& operator=(PlacePool const&) = delete;

    // A place of `size` bytes; a size other than the pool's (a subclass) gets one of its own.
    void* take(std::size_t size);
    // Gives back what take(size) handed out; null is ignored.
    void give(void* place, std::size_t size) noexcept;

private:
    struct Free {
        Free* next;
    };
    // A size that goes to the pool's places.
    bool fits(std::size_t size) const { return size <= placeSize && size + align > placeSize; }

    // Held for a few instructions at a time: a flag spun on is cheaper than a mutex, and
    // almost never found taken (one thread loads or saves at a time). Measured without gain
    // on a load: a loading thread taking a pool's free list whole and handing places out
    // unlocked.
    class SpinLock {
    public:
        void lock() noexcept
        {
            while (held.exchange(true, std::memory_order_acquire)) {
                wait();
            }
        }
        void unlock() noexcept { held.store(false, std::memory_order_release); }

    private:
        // Lets the holder run on until the flag is clear.
        void wait() noexcept;
        std::atomic<bool> held{false};
    };

    std::size_t align;
    std::size_t placeSize;
    std::size_t perBlock;
    SpinLock lock;
    std::vector<char*> blocks;
    Free* freed = nullptr;
    char* next = nullptr;
    std::size_t left = 0;
};

// Memory of `size` bytes aligned to `align`, and its release; the pool's own blocks, and
// objects that pass by a pool.
void* takeAligned(std::size_t size, std::size_t align);
void giveAligned(void* place, std::size_t align) noexcept;

// The pool of class T. Never destroyed: objects may go after static destruction began.
template <class T>
PlacePool& placePoolOf()
{
    static PlacePool* const pool = new PlacePool(sizeof(T), 64, alignof(T));
    return *pool;
}

// Places that start on a cache line, for the classes derived from Base whose usual size is
// more than Lines - 1 lines and at most Lines: a pool shared by those (aligned memory of its
// own for any other size).
const std::size_t kPlaceLine = 64;

template <class Base, std::size_t Lines>
PlacePool& linePoolOf()
{
    static PlacePool* const pool = new PlacePool(Lines * kPlaceLine, 64, kPlaceLine);
    return *pool;
}

// What a class's operator new and delete call: a place of the pool that `pool()` answers, or
// in an address-sanitized build an allocation of its own aligned to `align` (the pool is then
// never made), so that leaks and stale pointers are caught.
template <class Pool>
inline void* takeFrom(Pool pool, std::size_t size, std::size_t align)
{
#ifdef KELMORA_PLACES_ALONE
    (void)pool;
    return takeAligned(size, align);
#else
    (void)align;
    return pool().take(size);
#endif
}

template <class Pool>
inline void giveTo(Pool pool, void* place, std::size_t size, std::size_t align) noexcept
{
#ifdef KELMORA_PLACES_ALONE
    (void)pool;
    (void)size;
    giveAligned(place, align);
#else
    (void)align;
    pool().give(place, size);
#endif
}

// Places by size for a family of classes whose sizes differ (the subclasses of one base):
// a size of up to kSizedMax bytes goes to a pool of its size rounded up to kSizedStep, a
// larger one gets memory of its own (from the largest pool, which it does not fit).
const std::size_t kSizedStep = 16;
const std::size_t kSizedMax = 256;

PlacePool& sizedPoolFor(std::size_t size);

inline void* takeSized(std::size_t size)
{
    return takeFrom([size]() -> PlacePool& { return sizedPoolFor(size); }, size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}

inline void giveSized(void* place, std::size_t size) noexcept
{
    giveTo([size]() -> PlacePool& { return sizedPoolFor(size); }, place, size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}

// An allocator whose single elements (the nodes of a node-based container) come from the
// pools by size; arrays of them (a hash table's buckets) from plain new.
template <class T>
class SizedPlaces {
public:
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "places by size keep the default alignment");

    SizedPlaces() noexcept {}
    template <class U>
    SizedPlaces(SizedPlaces<U> const&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n == 1) {
            return static_cast<T*>(takeSized(sizeof(T)));
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* place, std::size_t n) noexcept
    {
        if (n == 1) {
            giveSized(place, sizeof(T));
        } else {
            std::allocator<T>().deallocate(place, n);
        }
    }

    friend bool operator==(SizedPlaces const&, SizedPlaces const&) noexcept { return true; }
    friend bool operator!=(SizedPlaces const&, SizedPlaces const&) noexcept { return false; }
};

template <class T>
void* takePlace(std::size_t size)
{
    return takeFrom(&placePoolOf<T>, size, alignof(T));
}

template <class T>
void givePlace(void* place, std::size_t size) noexcept
{
    giveTo(&placePoolOf<T>, place, size, alignof(T));
}

template <class Base, std::size_t Lines>
void* takeLinePlace(std::size_t size)
{
    return takeFrom(&linePoolOf<Base, Lines>, size, kPlaceLine);
}

template <class Base, std::size_t Lines>
void giveLinePlace(void* place, std::size_t size) noexcept
{
    giveTo(&linePoolOf<Base, Lines>, place, size, kPlaceLine);
}

}  // namespace game
