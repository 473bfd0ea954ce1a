#pragma once
// Draws the frames of the manifest: every kind of frame family has its routine here.
// Drawing is deterministic: the only randomness is seeded by the frame name.
#include <string>

#include "canvas.h"
#include "image_io.h"
#include "manifest.h"

namespace bundleart {

// The untrimmed image of a frame at scale 1 or 2.
bool paintFrame(const FrameSpec& frame, int scale, Image* out, std::string* error);
// A whole file (font strip, background, banner) at scale 1 or 2.
bool paintFile(const FileSpec& file, int scale, Image* out, std::string* error);

// ---- shared by the drawing routines ----

// Isometric projection: tile (u, v) at height z points; (W, H) is the footprint's far
// corner, drawn at `bottom` (points).
struct Iso {
    float W = 1, H = 1;
    Pt bottom;
    Pt p(float u, float v, float z = 0) const
    {
        return Pt{bottom.x + ((u - W) - (v - H)) * 32.f, bottom.y - ((W - u) + (H - v)) * 16.f - z};
    }
};

enum class Mode { Full, Snow, Decay, Ruin };

struct Draw {
    Canvas& c;
    Iso iso;
    uint32_t seed;
    std::string theme;
    Mode mode = Mode::Full;
    float decay = 0;  // 0..1: how worn walls and roofs look in Decay mode

    // Walls and roofs go through these, so snow and decay overlays follow every shape:
    // snow erases walls and whitens roofs, decay darkens, cracks and breaks them.
    void wall(const std::vector<Pt>& poly, const std::function<Colour(float, float)>& shader);
    void roof(const std::vector<Pt>& poly, const std::function<Colour(float, float)>& shader);
    void detail(const std::vector<Pt>& poly, Colour col);  // small parts: nothing in snow mode
    void detailLine(Pt a, Pt b, float w, Colour col);

    // A box from (u0, v0) to (u1, v1), z0 to z1: the two front walls and the top.
    void box(float u0, float v0, float u1, float v1, float z0, float z1, Colour wall, Colour top, int texture = 0);
    // Roofs over the box top at height z.
    void gable(float u0, float v0, float u1, float v1, float z, float rise, Colour roof, Colour gableEnd, bool alongU);
    void hip(float u0, float v0, float u1, float v1, float z, float rise, Colour roof);
    void cylinder(float u, float v, float r, float z0, float z1, Colour wall);
    void cone(float u, float v, float r, float z, float rise, Colour roof);
    // A door or window on the left wall (v = v1) at position u, or on the right wall (u = u1) at v.
    void leftOpening(float v1, float u, float z, float w, float h, Colour c);
    void rightOpening(float u1, float v, float z, float w, float h, Colour c);
    void chimney(float u, float v, float z0, float z1, Colour c);
    void post(float u, float v, float z0, float z1, float width, Colour c);
    void fence(float u0, float v0, float u1, float v1, Colour c);
    void crates(float u, float v, Colour c, int n);
    void logs(float u, float v, Colour c, int n);
    void sack(float u, float v, Colour c);
    void flatPatch(float u0, float v0, float u1, float v1, Colour c, float z = 0);
};

// A frame parameter's value, or the fallback where the manifest line does not set it.
std::string param(const Params& p, const std::string& key, const std::string& fallback = "");

Colour themed(const std::string& theme, Colour summer, Colour winter);
// The shirt colour of a townsfolk skin (work animations show who works).
Colour shirtOf(const std::string& skin);

// Building-family routines (painter_buildings.cpp).
bool paintBuilding(const FrameSpec& f, Canvas& c, std::string* error);
bool paintDeco(const FrameSpec& f, Canvas& c, std::string* error);
bool paintAmbient(const FrameSpec& f, Canvas& c, std::string* error);
// Canvas size in points of a building-family frame (all overlays of a building share it).
void buildingCanvasSize(const Params& p, int* w, int* h);

}  // namespace bundleart
