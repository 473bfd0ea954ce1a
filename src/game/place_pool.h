#pragma once
// Places for the objects of one class, in blocks kept as long as the pool (the pool of a
// class lives as long as the program): a freed place goes to the next object made, and any
// thread may free what another made (games load on a worker thread and are played and freed
// on the main thread).
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

// gcc and clang name an address-sanitized build differently.
#if defined(__SANITIZE_ADDRESS__)
#define KELMORA_PLACES_ALONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMORA_PLACES_ALONE 1
#endif
#endif

namespace game {

class PlacePool {
public:
    // Places of `size` bytes, aligned as plain new aligns, `perBlock` of them to a block.
    PlacePool(std::size_t size, std::size_t perBlock);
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
    bool fits(std::size_t size) const
    {
        return size <= placeSize && size + __STDCPP_DEFAULT_NEW_ALIGNMENT__ > placeSize;
    }

    std::size_t placeSize;
    std::size_t perBlock;
    std::mutex lock;
    std::vector<char*> blocks;
    Free* freed = nullptr;
    char* next = nullptr;
    std::size_t left = 0;
};

// The pool of class T. Never destroyed: objects may go after static destruction began.
template <class T>
PlacePool& placePoolOf()
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "places are aligned as plain new aligns");
    static PlacePool* const pool = new PlacePool(sizeof(T), 64);
    return *pool;
}

// Where an object of class T goes, for its class's operator new and delete: its class's pool,
// or in an address-sanitized build an allocation of its own, so that leaks and stale
// pointers are caught.
template <class T>
void* takePlace(std::size_t size)
{
#ifdef KELMORA_PLACES_ALONE
    return ::operator new(size);
#else
    return placePoolOf<T>().take(size);
#endif
}

template <class T>
void givePlace(void* place, std::size_t size) noexcept
{
#ifdef KELMORA_PLACES_ALONE
    ::operator delete(place);
#else
    placePoolOf<T>().give(place, size);
#endif
}

}  // namespace game
