#include "game/place_pool.h"

#include <algorithm>
#include <thread>

namespace game {

void* takeAligned(std::size_t size, std::size_t align)
{
    if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        return ::operator new (size, std::align_val_t{align});
    }
    return ::operator new(size);
}

void giveAligned(void* place, std::size_t align) noexcept
{
    if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        ::operator delete (place, std::align_val_t{align});
    } else {
        ::operator delete(place);
    }
}

PlacePool& sizedPoolFor(std::size_t size)
{
    const std::size_t kPools = kSizedMax / kSizedStep;
    // Made together on first use, never destroyed (as the pools of single classes).
    static PlacePool* const* const pools = [] {
        PlacePool** made = new PlacePool*[kPools];
        for (std::size_t i = 0; i < kPools; ++i) {
            made[i] = new PlacePool((i + 1) * kSizedStep, 64);
        }
        return made;
    }();
    return *pools[std::min(size == 0 ? 0 : (size - 1) / kSizedStep, kPools - 1)];
}

void PlacePool::SpinLock::wait() noexcept
{
    // The holder may have lost its core: give it a turn.
    while (held.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
}

PlacePool::PlacePool(std::size_t size, std::size_t perBlock_, std::size_t align_)
    : align(std::max<std::size_t>(align_, __STDCPP_DEFAULT_NEW_ALIGNMENT__)), placeSize(size),
      perBlock(std::max<std::size_t>(perBlock_, 1))
{
    // Every place can hold the link of the free list and stays aligned.
    placeSize = std::max(placeSize, sizeof(Free));
    placeSize = (placeSize + align - 1) / align * align;
}

PlacePool::~PlacePool()
{
    for (char* block : blocks) {
        giveAligned(block, align);
    }
}

void* PlacePool::take(std::size_t size)
{
    if (!fits(size)) {
        return takeAligned(size, align);
    }
    std::lock_guard<SpinLock> hold(lock);
    if (freed) {
        Free* place = freed;
        freed = place->next;
        return place;
    }
    if (left == 0) {
        const std::size_t bytes = perBlock * placeSize;
        // Room first, so that a failure to note the block leaks nothing.
        blocks.reserve(blocks.size() + 1);
        next = static_cast<char*>(takeAligned(bytes, align));
        blocks.push_back(next);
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
    if (!fits(size)) {
        giveAligned(place, align);
        return;
    }
    std::lock_guard<SpinLock> hold(lock);
    Free* freedPlace = static_cast<Free*>(place);
    freedPlace->next = freed;
    freed = freedPlace;
}

}  // namespace game
