#pragma once
// A small anti-aliased RGBA raster for the art tool. Coordinates are in points, y down;
// a canvas of w x h points at scale s holds (w*s) x (h*s) pixels.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bundleart {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
};
Colour rgb(const std::string& hex);  // "#rrggbb" or "#rrggbbaa"; black when malformed
Colour shade(Colour c, float f);     // f > 1 lighter, < 1 darker
Colour mix(Colour a, Colour b, float t);

struct Pt {
    float x = 0, y = 0;
};

// Deterministic noise in [0, 1) from integers (frame seed, cell coordinates).
float hashNoise(uint32_t seed, int x, int y);
uint32_t seedOf(const std::string& text);

class Canvas {
public:
    Canvas(int widthPoints, int heightPoints, int scale);

    int width() const { return m_w; }  // pixels
    int height() const { return m_h; }
    int scale() const { return m_scale; }
    float widthPoints() const { return static_cast<float>(m_w) / m_scale; }
    float heightPoints() const { return static_cast<float>(m_h) / m_scale; }

    void fill(const std::vector<Pt>& polygon, Colour c);
    // Clears what lies under the polygon.
    void erase(const std::vector<Pt>& polygon);
    // Fill whose colour depends on the point (in points).
    void fill(const std::vector<Pt>& polygon, const std::function<Colour(float, float)>& shader);
    void line(Pt a, Pt b, float widthPoints, Colour c);
    void ellipse(Pt centre, float rx, float ry, Colour c);
    void ring(Pt centre, float rx, float ry, float widthPoints, Colour c);
    // Dark edge around every opaque shape (outside), widthPoints wide.
    void outline(float widthPoints, float darken);
    // Erases pixels where the mask is opaque (used for cut-outs).
    void eraseWhere(const Canvas& mask);
    // Draws another canvas of the same size over this one.
    void over(const Canvas& top);

    // Straight-alpha RGBA8, rows top to bottom.
    std::vector<uint8_t> rgba8() const;
    // The premultiplied pixel at (x, y).
    const float* pixel(int x, int y) const { return &m_px[(static_cast<size_t>(y) * m_w + x) * 4]; }

private:
    void blendPixel(int x, int y, Colour c, float coverage);

    int m_w, m_h, m_scale;
    bool m_erase = false;
    std::vector<float> m_px;  // premultiplied RGBA
};

}  // namespace bundleart
