/*
 * Small value types with public fields that the kit's layout, drawing and touch code passes
 * around. Rect is built from a Point and a Size, and its edges, centre, emptiness and overlap are
 * computed from those two on each call, so nothing cached can go stale when a field is changed.
 * The methods return new values and leave the object as it was. Nothing is clamped or checked on
 * construction, so negative sizes can occur and count as empty.
 */
#pragma once
// Points, sizes, rectangles, insets and colours of the view kit. Coordinates are points with
// the origin at the top left and y growing downwards.
#include <algorithm>

namespace vk {

struct Point {
    float x = 0;
    float y = 0;

    Point() = default;
    Point(float x_, float y_) : x(x_), y(y_) {}
    // Exact float comparison without tolerance: values reached by different arithmetic may differ
    // in the last bit and compare unequal.
    bool operator==(Point const& o) const { return x == o.x && y == o.y; }
    bool operator!=(Point const& o) const { return !(*this == o); }
    Point operator+(Point const& o) const { return Point(x + o.x, y + o.y); }
    Point operator-(Point const& o) const { return Point(x - o.x, y - o.y); }
};

struct Size {
    float width = 0;
    float height = 0;

    Size() = default;
    Size(float w, float h) : width(w), height(h) {}
    bool operator==(Size const& o) const { return width == o.width && height == o.height; }
    bool operator!=(Size const& o) const { return !(*this == o); }
    // Zero or negative in either direction.
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
};

struct EdgeInsets {
    float top = 0;
    float left = 0;
    float bottom = 0;
    float right = 0;

    EdgeInsets() = default;
    // The order is top, left, bottom, right, unlike the x-before-y order of Point and Rect.
    EdgeInsets(float t, float l, float b, float r) : top(t), left(l), bottom(b), right(r) {}
    bool operator==(EdgeInsets const& o) const
    {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
    bool operator!=(EdgeInsets const& o) const { return !(*this == o); }
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    bool operator==(Rect const& o) const { return origin == o.origin && size == o.size; }
    bool operator!=(Rect const& o) const { return !(*this == o); }

    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width / 2; }
    float midY() const { return origin.y + size.height / 2; }
    Point center() const { return Point(midX(), midY()); }
    bool isEmpty() const { return size.isEmpty(); }
    // Left and top edges inside, right and bottom edges outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The common part; an empty rectangle at the origin when there is none.
    Rect intersection(Rect const& o) const
    {
        float const x0 = std::max(minX(), o.minX());
        float const y0 = std::max(minY(), o.minY());
        float const x1 = std::min(maxX(), o.maxX());
        float const y1 = std::min(maxY(), o.maxY());
        // Rectangles that only share an edge give x1 == x0 and so have no common part. The negated
        // form also rejects NaN. For (0, 0, 10, 10) and (6, 4, 10, 10) the corners are 6, 4 and
        // 10, 10, giving (6, 4, 4, 6).
        if (!(x1 > x0) || !(y1 > y0)) return Rect();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    Rect inset(EdgeInsets const& e) const
    {
        // Insets larger than the rectangle give a negative size; negative insets grow it.
        return Rect(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom);
    }
    Rect insetBy(float dx, float dy) const
    {
        // The size loses twice the amount because both sides move, which keeps the centre in
        // place.
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
};

// Straight (not premultiplied) colour components from 0 to 1.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    // A default Color is therefore transparent and equals clear(), while the three-component
    // constructor gives an opaque one.
    float a = 0;

    Color() = default;
    Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(Color const& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(Color const& o) const { return !(*this == o); }

    static Color clear() { return Color(0, 0, 0, 0); }
    static Color white(float alpha = 1) { return Color(1, 1, 1, alpha); }
    static Color black(float alpha = 1) { return Color(0, 0, 0, alpha); }
    // A grey of the given whiteness.
    static Color gray(float white, float alpha = 1) { return Color(white, white, white, alpha); }
    // 0xRRGGBB.
    static Color rgb(unsigned hex, float alpha = 1)
    {
        // Bits above the lowest 24 are masked off, so alpha comes only from the parameter.
        // 0xFF8000 gives 1, about 0.502 and 0.
        return Color(((hex >> 16) & 0xff) / 255.f, ((hex >> 8) & 0xff) / 255.f, (hex & 0xff) / 255.f, alpha);
    }
    Color withAlpha(float alpha) const { return Color(r, g, b, alpha); }
};

}  // namespace vk
