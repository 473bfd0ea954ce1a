#pragma once
// The content layer's singleton: registers every unit controller and unit task under its
// factory key, once, and keeps the random generator of map preparation.
#include "zkutil/rand.h"

namespace kelmora {

class Kelmora {
public:
    // Built on the first call, which registers the factories; later calls return it.
    static Kelmora& instance();

    Kelmora(Kelmora const&) = delete;
    Kelmora& operator=(Kelmora const&) = delete;

    // Seeded with the clock when the singleton is built; only map preparation draws from it.
    zkutil::Rand rand;

private:
    Kelmora();

    // One registration per factory key, in table order. The model's own tasks may have
    // registered themselves already; their keys are left as they are.
    void registerUnitFactories();
};

}  // namespace kelmora
