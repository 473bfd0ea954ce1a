#include "game/map/large_allocator.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace game {
namespace map {

namespace {

const size_t kHugePage = size_t(2) << 20;
// Blocks from this size on are rounded up to whole huge pages.
const size_t kLargeFrom = size_t(256) << 10;

}  // namespace

void* allocateLarge(size_t bytes)
{
    if (bytes < kLargeFrom) {
        return ::operator new(bytes);
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (!block) {
        throw std::bad_alloc();
    }
#ifdef __linux__
    // A hint only: without huge pages the block works the same.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void freeLarge(void* block, size_t bytes)
{
    if (bytes < kLargeFrom) {
        ::operator delete(block);
    } else {
        std::free(block);
    }
}

}  // namespace map
}  // namespace game
