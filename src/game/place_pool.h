#pragma once
// Places for the objects of one class, in blocks that live as long as the program: a freed
// place goes to the next object made, and any thread may free what another made (games
// load on a worker thread and are played and freed on the main thread). Sanitized builds
// give every object an allocation of its own, so that leaks and stale pointers are caught.
#include <cstddef>
#include <mutex>

namespace game {

class PlacePool {
public:
    // Places of `size` bytes, aligned as plain new aligns, `perBlock` of them to a block.
    PlacePool(std::size_t size, std::size_t perBlock);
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
    std::size_t placeSize;
    std::size_t perBlock;
    std::mutex lock;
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

}  // namespace game
