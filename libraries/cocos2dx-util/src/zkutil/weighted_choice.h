#pragma once
// Weighted random choice.
#include <utility>
#include <vector>

#include "CCPlatformMacros.h"
#include "zkutil/rand.h"

namespace zkutil {

// The item of (weight, item) pairs that covers the fraction u (0..1) of the summed weights:
// walking the pairs in order, the first at which the remaining share reaches 0. When
// rounding leaves a share beyond the last pair, that last pair is taken.
template <class T>
T const& chooseWeighted(std::vector<std::pair<float, T>> const& choices, float u)
{
    CCAssert(!choices.empty(), "choices.size() > 0");
    float sum = 0.0f;
    for (std::pair<float, T> const& choice : choices) {
        sum += choice.first;
    }
    float s = sum * u;
    for (std::pair<float, T> const& choice : choices) {
        s -= choice.first;
        if (s <= 0.0f) {
            return choice.second;
        }
    }
    return choices.back().second;
}

// One item, each as likely as its share of the summed weights. A single pair is returned
// without drawing a number.
template <class T>
T const& oneOf(std::vector<std::pair<float, T>> const& choices, Rand& rand = globalRand)
{
    CCAssert(!choices.empty(), "choices.size() > 0");
    if (choices.size() == 1) {
        return choices.front().second;
    }
    return chooseWeighted(choices, rand.nextFloat());
}

}  // namespace zkutil
