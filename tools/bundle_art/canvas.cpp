/*
 * Rasterises shapes into a float buffer of premultiplied RGBA. Lines, ellipses and rings are
 * turned into polygons in points; fill scales these to pixels, measures how much of each pixel
 * they cover and hands that to blendPixel, which paints or, while m_erase is set, clears. outline,
 * eraseWhere and over work on the finished pixels instead, so outline edges only what was drawn
 * before it. rgba8 converts the buffer to straight alpha at the end. The colour and noise helpers
 * keep no state, so equal input gives equal art.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bundleart {

Colour rgb(const std::string& hex)
{
    Colour c;
    if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') return c;
    for (size_t i = 1; i < hex.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return c;
    }
    // Two hex digits become 0 to 1: "#ff8000" gives r = 1, g = 128 / 255 = 0.502 and b = 0.
    auto byte = [&](size_t at) { return std::strtol(hex.substr(at, 2).c_str(), nullptr, 16) / 255.f; };
    c.r = byte(1);
    c.g = byte(3);
    c.b = byte(5);
    c.a = hex.size() == 9 ? byte(7) : 1.f;
    return c;
}

Colour shade(Colour c, float f)
{
    if (f >= 1) {
        // From 1 up, f moves the channels towards white, which is reached at 2: 0.4 at f = 1.5
        // becomes 0.4 + 0.6 * 0.5 = 0.7. Alpha stays as it is.
        const float t = std::min(1.f, f - 1);
        return Colour{c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
    }
    return Colour{c.r * f, c.g * f, c.b * f, c.a};
}

Colour mix(Colour a, Colour b, float t)
{
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float hashNoise(uint32_t seed, int x, int y)
{
    // Unsigned arithmetic keeps the wrap-around defined, for negative coordinates too.
    uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x27d4eb2dU) ^ (static_cast<uint32_t>(y) * 0x165667b1U);
    h ^= h >> 15;
    h *= 0x2c1b3c6dU;
    h ^= h >> 12;
    h *= 0x297a2d39U;
    h ^= h >> 15;
    // A float holds 24 bits exactly, so the largest value does not round up to 1.
    return (h & 0xffffff) / 16777216.f;
}

uint32_t seedOf(const std::string& text)
{
    // FNV-1a over the bytes. The unsigned char in the loop keeps bytes above 127 from being
    // sign-extended, so the seed does not depend on the platform's char.
    uint32_t h = 2166136261U;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619U;
    }
    return h;
}

// At least one pixel each way, so the buffer is never empty. m_px takes its size from m_w and m_h,
// which must stay declared before it.
Canvas::Canvas(int widthPoints, int heightPoints, int scale)
    : m_w(std::max(1, widthPoints * scale)), m_h(std::max(1, heightPoints * scale)), m_scale(scale),
      m_px(static_cast<size_t>(m_w) * m_h * 4, 0.f)
{
}

void Canvas::blendPixel(int x, int y, Colour c, float coverage)
{
    // There is no bounds check here; fill clips x and y to the canvas first.
    float* p = &m_px[(static_cast<size_t>(y) * m_w + x) * 4];
    if (m_erase) {
        // All four channels shrink together, which keeps the colour premultiplied.
        for (int k = 0; k < 4; ++k) p[k] *= 1 - coverage;
        return;
    }
    // c is straight alpha and is premultiplied here: opaque white at coverage 0.25 over an empty
    // pixel stores 0.25 in each channel.
    const float a = c.a * coverage;
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void Canvas::erase(const std::vector<Pt>& polygon)
{
    // The flag sends blendPixel down its clearing branch, where the colour is ignored. It must be
    // reset afterwards, or later fills would clear as well.
    m_erase = true;
    fill(polygon, Colour{});
    m_erase = false;
}

void Canvas::fill(const std::vector<Pt>& polygon, Colour c)
{
    fill(polygon, [c](float, float) { return c; });
}

// Scanline fill with 4 x 4 samples per pixel (even-odd rule).
void Canvas::fill(const std::vector<Pt>& polygon, const std::function<Colour(float, float)>& shader)
{
    if (polygon.size() < 3) return;
    const float s = static_cast<float>(m_scale);
    float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
    for (const Pt& p : polygon) {
        minY = std::min(minY, p.y * s);
        maxY = std::max(maxY, p.y * s);
        minX = std::min(minX, p.x * s);
        maxX = std::max(maxX, p.x * s);
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(m_h - 1, static_cast<int>(std::ceil(maxY)));
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(m_w - 1, static_cast<int>(std::ceil(maxX)));
    if (y0 > y1 || x0 > x1) return;
    const int span = x1 - x0 + 1;
    std::vector<float> cover(span);
    std::vector<float> xs;
    for (int y = y0; y <= y1; ++y) {
        std::fill(cover.begin(), cover.end(), 0.f);
        bool any = false;
        for (int sy = 0; sy < 4; ++sy) {
            // Sample rows lie at 0.125, 0.375, 0.625 and 0.875 of the pixel.
            const float py = y + 0.125f + 0.25f * sy;
            xs.clear();
            for (size_t i = 0; i < polygon.size(); ++i) {
                const Pt& a = polygon[i];
                const Pt& b = polygon[(i + 1) % polygon.size()];
                const float ay = a.y * s, by = b.y * s;
                // Each edge includes its lower y and excludes its upper one. A corner on the
                // sample row is thus not counted twice where the outline passes through, and
                // horizontal edges drop out, so by - ay is not zero.
                if ((ay <= py && by > py) || (by <= py && ay > py)) {
                    xs.push_back(a.x * s + (py - ay) / (by - ay) * (b.x * s - a.x * s));
                }
            }
            std::sort(xs.begin(), xs.end());
            // Between crossings 0 and 1 is inside, between 1 and 2 outside, and so on.
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                const float xa = xs[i], xb = xs[i + 1];
                const int pa = std::max(x0, static_cast<int>(std::floor(xa)));
                const int pb = std::min(x1, static_cast<int>(std::floor(xb)));
                for (int px = pa; px <= pb; ++px) {
                    int n = 0;
                    for (int k = 0; k < 4; ++k) {
                        const float sx = px + 0.125f + 0.25f * k;
                        if (sx >= xa && sx < xb) ++n;
                    }
                    if (n) {
                        // Each sample is worth 1/16: a pixel covered in its left half gets 2 hits
                        // on each of 4 rows, 8/16 = 0.5.
                        cover[px - x0] += n / 16.f;
                        any = true;
                    }
                }
            }
        }
        if (!any) continue;
        for (int i = 0; i < span; ++i) {
            if (cover[i] > 0) {
                const int px = x0 + i;
                // The shader is asked once per pixel, at its centre converted back to points, so a
                // pattern keeps its size at any scale.
                blendPixel(px, y, shader((px + 0.5f) / s, (y + 0.5f) / s), std::min(1.f, cover[i]));
            }
        }
    }
}

void Canvas::line(Pt a, Pt b, float w, Colour c)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Without this, two equal points would divide by zero below.
    if (len <= 0) return;
    // The normal at half the width: from (0,0) to (10,0) with w = 2 it is (0,1), giving a
    // rectangle from y = -1 to 1 that ends flush with both points.
    const float nx = -dy / len * w / 2, ny = dx / len * w / 2;
    fill({Pt{a.x + nx, a.y + ny}, Pt{b.x + nx, b.y + ny}, Pt{b.x - nx, b.y - ny}, Pt{a.x - nx, a.y - ny}}, c);
}

namespace {
std::vector<Pt> ellipsePoints(Pt c, float rx, float ry)
{
    std::vector<Pt> pts;
    // Larger ellipses get more corners: radii of 20 and 20 give 60, small ones at least 12.
    const int n = std::max(12, static_cast<int>((rx + ry) * 1.5f));
    for (int i = 0; i < n; ++i) {
        const float t = 6.2831853f * i / n;
        pts.push_back(Pt{c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
    }
    return pts;
}
}  // namespace

void Canvas::ellipse(Pt centre, float rx, float ry, Colour c)
{
    fill(ellipsePoints(centre, rx, ry), c);
}

void Canvas::ring(Pt centre, float rx, float ry, float w, Colour c)
{
    const std::vector<Pt> pts = ellipsePoints(centre, rx, ry);
    // The segments are centred on the ellipse, so half of w lies outside rx and ry.
    for (size_t i = 0; i < pts.size(); ++i) line(pts[i], pts[(i + 1) % pts.size()], w, c);
}

void Canvas::outline(float widthPoints, float darken)
{
    // Each step grows the edge by one pixel: 1.5 points at scale 2 take 3 steps.
    const int steps = std::max(1, static_cast<int>(std::lround(widthPoints * m_scale)));
    for (int step = 0; step < steps; ++step) {
        // Reads come from m_px and writes go to the copy; writing in place would let a new edge
        // pixel spread further within the same step.
        std::vector<float> next = m_px;
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                const float* p = pixel(x, y);
                if (p[3] >= 0.5f) continue;
                // The most opaque 4-neighbour decides the edge colour.
                const float* best = nullptr;
                const int nx[4] = {x - 1, x + 1, x, x};
                const int ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= m_w || ny[k] >= m_h) continue;
                    const float* q = pixel(nx[k], ny[k]);
                    if (q[3] >= 0.5f && (!best || q[3] > best[3])) best = q;
                }
                if (!best) continue;
                float* o = &next[(static_cast<size_t>(y) * m_w + x) * 4];
                // Only neighbours with alpha of at least 0.5 qualify, so the divisions that undo
                // the premultiplying never meet zero.
                const float a = best[3];
                // Being above 0.5, this makes the new pixels count as shape in the next step.
                // Their colour is darkened again there: with darken 0.5, over empty pixels, the
                // second ring has a quarter of the shape's brightness.
                const float edge = 0.85f;
                o[0] = best[0] / a * darken * edge + o[0] * (1 - edge);
                o[1] = best[1] / a * darken * edge + o[1] * (1 - edge);
                o[2] = best[2] / a * darken * edge + o[2] * (1 - edge);
                o[3] = edge + o[3] * (1 - edge);
            }
        }
        m_px.swap(next);
    }
}

void Canvas::eraseWhere(const Canvas& mask)
{
    // Pixels are paired by index, so both canvases need the same width for the rows to line up;
    // the size test only stops at the shorter buffer.
    for (size_t i = 0; i < m_px.size() && i < mask.m_px.size(); i += 4) {
        const float keep = 1 - mask.m_px[i + 3];
        for (int k = 0; k < 4; ++k) m_px[i + k] *= keep;
    }
}

void Canvas::over(const Canvas& top)
{
    for (size_t i = 0; i < m_px.size() && i < top.m_px.size(); i += 4) {
        const float a = top.m_px[i + 3];
        // The top colour is already premultiplied, so it is added without another factor.
        for (int k = 0; k < 4; ++k) m_px[i + k] = top.m_px[i + k] + m_px[i + k] * (1 - a);
    }
}

std::vector<uint8_t> Canvas::rgba8() const
{
    std::vector<uint8_t> out(m_px.size());
    for (size_t i = 0; i < m_px.size(); i += 4) {
        const float a = std::min(1.f, std::max(0.f, m_px[i + 3]));
        const uint8_t a8 = static_cast<uint8_t>(std::lround(a * 255));
        // Alpha that rounds to 0 becomes plain transparent black, which also avoids dividing by
        // zero below.
        if (a8 == 0) {
            out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // Undoes the premultiplying: 0.25 stored at alpha 0.5 is 0.5, written as 128.
            const float v = std::min(1.f, std::max(0.f, m_px[i + k] / a));
            out[i + k] = static_cast<uint8_t>(std::lround(v * 255));
        }
        out[i + 3] = a8;
    }
    return out;
}

}  // namespace bundleart
