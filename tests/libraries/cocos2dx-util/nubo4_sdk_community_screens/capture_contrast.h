#pragma once
// Probes of a capture's rectangles through `at`, which gives the RGBA pixel at x, y (pixels from
// the top left). `textContrast`: how well a text reads, the contrast ratio (1 to 21, relative
// luminances plus 0.05) between the ground, the median luminance, and the text, the 2nd or 98th
// percentile, whichever lies farther from the ground; body text wants 4.5 at least. `inkSpan`
// and `inkHeight`: how wide and how high a text is drawn (pixels far from the ground's colour).
// `share`: the part of the pixels that pass a test.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "contrast.h"
#include "vk/geometry.h"

namespace qptest {

using PixelAt = std::function<const unsigned char*(int, int)>;

struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 excluded
    explicit PixelRect(vk::Rect const& r)
        : x0(static_cast<int>(r.minX())), y0(static_cast<int>(r.minY())), x1(static_cast<int>(r.maxX())),
          y1(static_cast<int>(r.maxY()))
    {
    }
};

inline double relativeLuminance(const unsigned char* p)
{
    return testsupport::relativeLuminance(p[0], p[1], p[2]);
}

inline double textContrast(const PixelAt& at, vk::Rect const& rect)
{
    const PixelRect r(rect);
    std::vector<double> l;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) l.push_back(relativeLuminance(at(x, y)));
    }
    if (l.empty()) return 1;
    std::sort(l.begin(), l.end());
    const double ground = l[l.size() / 2];
    const double dark = l[l.size() * 2 / 100];
    const double light = l[l.size() * 98 / 100];
    const double text = light - ground >= ground - dark ? light : dark;
    return testsupport::contrastRatio(text, ground);
}

template <class Test>
double share(const PixelAt& at, vk::Rect const& rect, Test test)
{
    const PixelRect r(rect);
    int hits = 0, all = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            hits += test(at(x, y)) ? 1 : 0;
            ++all;
        }
    }
    return all ? static_cast<double>(hits) / all : 0;
}

namespace detail {

// The pixels of a rectangle that stand far from its median colour, by column and row.
inline void ink(const PixelAt& at, vk::Rect const& rect, std::vector<bool>* columns, std::vector<bool>* rows)
{
    const PixelRect r(rect);
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
    std::array<std::vector<int>, 3> channels;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            for (int c = 0; c < 3; ++c) channels[c].push_back(at(x, y)[c]);
        }
    }
    int ground[3];
    for (int c = 0; c < 3; ++c) {
        std::vector<int> v = channels[c];
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        ground[c] = v[v.size() / 2];
    }
    columns->assign(static_cast<size_t>(r.x1 - r.x0), false);
    rows->assign(static_cast<size_t>(r.y1 - r.y0), false);
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            const unsigned char* p = at(x, y);
            if (std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) + std::abs(p[2] - ground[2]) > 120) {
                (*columns)[static_cast<size_t>(x - r.x0)] = true;
                (*rows)[static_cast<size_t>(y - r.y0)] = true;
            }
        }
    }
}

}  // namespace detail

namespace detail {

// From the first true to the last (0 without one).
inline int extent(const std::vector<bool>& marks)
{
    const auto first = std::find(marks.begin(), marks.end(), true);
    if (first == marks.end()) return 0;
    const auto last = std::find(marks.rbegin(), marks.rend(), true);
    return static_cast<int>(marks.rend() - last) - static_cast<int>(first - marks.begin());
}

}  // namespace detail

// From the first inked column to the last.
inline int inkSpan(const PixelAt& at, vk::Rect const& rect)
{
    std::vector<bool> columns, rows;
    detail::ink(at, rect, &columns, &rows);
    return detail::extent(columns);
}

// From the first inked row to the last.
inline int inkHeight(const PixelAt& at, vk::Rect const& rect)
{
    std::vector<bool> columns, rows;
    detail::ink(at, rect, &columns, &rows);
    return detail::extent(rows);
}

}  // namespace qptest
