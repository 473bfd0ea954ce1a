#pragma once
// An allocator for large arrays read at random (the path finder's): blocks of 256 KiB and more
// lie in whole huge pages where the system offers them, so that such reads miss the address
// translation cache less often.
#include <cstddef>

namespace game {
namespace map {

void* allocateLarge(size_t bytes);
void freeLarge(void* block, size_t bytes);

template <class T>
struct LargeAllocator {
    typedef T value_type;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(LargeAllocator<U> const&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { freeLarge(p, n * sizeof(T)); }
    template <class U>
    bool operator==(LargeAllocator<U> const&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(LargeAllocator<U> const&) const
    {
        return false;
    }
};

}  // namespace map
}  // namespace game
