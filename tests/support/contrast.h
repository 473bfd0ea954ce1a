#pragma once
// How far two colours stand apart as the eye sees it: the relative luminance of an sRGB colour
// (0 black .. 1 white) and the contrast ratio of two luminances (1 .. 21; body text wants 4.5).
#include <algorithm>
#include <cmath>

namespace testsupport {

inline double relativeLuminance(double r, double g, double b)
{
    const auto linear = [](double c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

inline double contrastRatio(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace testsupport
