#include "game/place_pool.h"

#include <algorithm>
#include <new>

// gcc and clang name an address-sanitized build differently.
#if defined(__SANITIZE_ADDRESS__)
#define KELMORA_PLACES_ALONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMORA_PLACES_ALONE 1
#endif
#endif

namespace game {

PlacePool::PlacePool(std::size_t size, std::size_t perBlock_) : placeSize(size), perBlock(perBlock_)
{
    // Every place can hold the link of the free list and stays aligned as new aligns.
    const std::size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    placeSize = std::max(placeSize, sizeof(Free));
    placeSize = (placeSize + align - 1) / align * align;
}

#ifdef KELMORA_PLACES_ALONE
void* PlacePool::take(std::size_t size)
{
    return ::operator new(size);
}

void PlacePool::give(void* place, std::size_t) noexcept
{
    ::operator delete(place);
}
#else
void* PlacePool::take(std::size_t size)
{
    if (size > placeSize || size + __STDCPP_DEFAULT_NEW_ALIGNMENT__ <= placeSize) {
        return ::operator new(size);
    }
    std::lock_guard<std::mutex> hold(lock);
    if (freed) {
        Free* place = freed;
        freed = place->next;
        return place;
    }
    if (left == 0) {
        next = static_cast<char*>(::operator new(perBlock* placeSize));
        left = perBlock;
    }
    void* place = next;
    next += placeSize;
    --left;
    return place;
}

void PlacePool::give(void* place, std::size_t size) noexcept
{
    if (!place) {
        return;
    }
    if (size > placeSize || size + __STDCPP_DEFAULT_NEW_ALIGNMENT__ <= placeSize) {
        ::operator delete(place);
        return;
    }
    std::lock_guard<std::mutex> hold(lock);
    Free* freedPlace = static_cast<Free*>(place);
    freedPlace->next = freed;
    freed = freedPlace;
}
#endif

}  // namespace game
