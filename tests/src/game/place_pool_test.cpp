// The pool of places behind units, resource slots, visitor slots and chunks: freed places are
// made again, other sizes pass by, and a place made on one thread may be freed on another;
// the pools by size behind unit controllers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "game/place_pool.h"

namespace {

const std::size_t kSize = 40;

TEST(PlacePoolTest, PlacesAreApartAlignedAndMadeAgainOnceFreed)
{
    game::PlacePool pool(kSize, 4);
    std::vector<void*> taken;
    // More than a block: the second block's places are as good as the first's.
    for (int i = 0; i < 10; ++i) {
        void* place = pool.take(kSize);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(place) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
        std::memset(place, i, kSize);
        taken.push_back(place);
    }
    for (int i = 0; i < 10; ++i) {
        const unsigned char* bytes = static_cast<const unsigned char*>(taken[static_cast<size_t>(i)]);
        EXPECT_EQ(bytes[0], i) << "place " << i << " was overwritten by another";
        EXPECT_EQ(bytes[kSize - 1], i) << "place " << i << " was overwritten by another";
    }
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size());
    pool.give(taken[3], kSize);
    pool.give(taken[7], kSize);
    const std::set<void*> freed{taken[3], taken[7]};
    EXPECT_EQ(freed.count(pool.take(kSize)), 1u);
    EXPECT_EQ(freed.count(pool.take(kSize)), 1u);
    pool.give(nullptr, kSize);
    for (void* place : taken) {
        pool.give(place, kSize);
    }
}

TEST(PlacePoolTest, OtherSizesGetPlacesOfTheirOwn)
{
    game::PlacePool pool(kSize, 4);
    void* pooled = pool.take(kSize);
    pool.give(pooled, kSize);
    // Larger, or small enough for a pool of a smaller class: never a pooled place.
    for (std::size_t size : {kSize + 24, std::size_t(8)}) {
        void* own = pool.take(size);
        EXPECT_NE(own, pooled) << size;
        std::memset(own, 0xAB, size);
        pool.give(own, size);
    }
    EXPECT_EQ(pool.take(kSize), pooled);
    pool.give(pooled, kSize);
}

TEST(PlacePoolTest, AnAlignedClassKeepsItsAlignmentInBlocksAndAlone)
{
    // As units: 320 bytes aligned to a cache line; a larger subclass passes by.
    game::PlacePool pool(320, 3, 64);
    std::vector<void*> taken;
    for (int i = 0; i < 7; ++i) {
        taken.push_back(pool.take(320));
    }
    void* larger = pool.take(400);
    for (void* place : taken) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(place) % 64, 0u);
        pool.give(place, 320);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(larger) % 64, 0u);
    pool.give(larger, 400);
}

TEST(PlacePoolTest, APlaceMadeOnOneThreadIsFreedOnAnother)
{
    game::PlacePool pool(kSize, 8);
    std::vector<void*> made(100);
    std::thread maker([&] {
        for (void*& place : made) {
            place = pool.take(kSize);
        }
    });
    maker.join();
    // Two threads give back and take at once.
    std::thread giver([&] {
        for (size_t i = 0; i < made.size(); i += 2) {
            pool.give(made[i], kSize);
        }
    });
    std::vector<void*> again;
    for (int i = 0; i < 50; ++i) {
        again.push_back(pool.take(kSize));
    }
    giver.join();
    std::set<void*> live(again.begin(), again.end());
    for (size_t i = 1; i < made.size(); i += 2) {
        live.insert(made[i]);
    }
    EXPECT_EQ(live.size(), 100u) << "a place was handed out twice";
    for (void* place : live) {
        pool.give(place, kSize);
    }
}

TEST(PlacePoolTest, PlacesBySizeHoldTheirSizeApartAndGoBack)
{
    // Both ends of a size class, the largest pooled size and sizes that pass by.
    const std::vector<std::size_t> sizes = {1,
                                            game::kSizedStep,
                                            game::kSizedStep + 1,
                                            game::kSizedMax - 1,
                                            game::kSizedMax,
                                            game::kSizedMax + 1,
                                            4 * game::kSizedMax};
    std::vector<void*> taken;
    for (size_t i = 0; i < sizes.size(); ++i) {
        for (int copy = 0; copy < 3; ++copy) {
            void* place = game::takeSized(sizes[i]);
            ASSERT_NE(place, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(place) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
            std::memset(place, static_cast<int>(taken.size()), sizes[i]);
            taken.push_back(place);
        }
    }
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size());
    for (size_t k = 0; k < taken.size(); ++k) {
        const std::size_t size = sizes[k / 3];
        const unsigned char* bytes = static_cast<const unsigned char*>(taken[k]);
        EXPECT_EQ(bytes[0], k) << "size " << size << " was overwritten by another";
        EXPECT_EQ(bytes[size - 1], k) << "size " << size << " was overwritten by another";
        game::giveSized(taken[k], size);
    }
}

}  // namespace
