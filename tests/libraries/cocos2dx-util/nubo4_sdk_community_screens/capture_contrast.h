#pragma once
// How well a text reads on a capture: the contrast ratio (1 to 21, relative luminances plus 0.05)
// between the ground of a rectangle, its median luminance, and the text, the 2nd or 98th
// percentile, whichever lies farther from the ground. Body text wants 4.5 at least.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace qptest {

inline double relativeLuminance(const unsigned char* p)
{
    const auto linear = [](unsigned char c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}

// `at` gives the RGBA pixel at x, y (pixels from the top left) of the rectangle x0, y0, w, h.
inline double textContrast(const std::function<const unsigned char*(int, int)>& at, int x0, int y0, int w, int h)
{
    std::vector<double> l;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) l.push_back(relativeLuminance(at(x, y)));
    }
    if (l.empty()) return 1;
    std::sort(l.begin(), l.end());
    const double ground = l[l.size() / 2];
    const double dark = l[l.size() * 2 / 100];
    const double light = l[l.size() * 98 / 100];
    const double text = light - ground >= ground - dark ? light : dark;
    return (std::max(text, ground) + 0.05) / (std::min(text, ground) + 0.05);
}

}  // namespace qptest
