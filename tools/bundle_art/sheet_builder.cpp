/*
 * Turns a list of drawn frames into one packed sheet image and the two texts that say where each
 * frame lies in it, and separately draws a picture for looking the frames over. packSheet trims
 * and places the frames and fills the PlacedFrame list, which plistFor and xmlFor then only read.
 * They need a packSheet call that returned true, because the sheet positions are filled in at its
 * very end. contactSheet works straight from the untrimmed frames and needs no packing.
 */
#include "sheet_builder.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bundleart {

namespace {

// "%g" drops trailing zeros, so a half-pixel offset prints as "2.5" and a whole one as "3", not
// "3.000000".
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Works in a single pass over the input, so the "&" of an entity just written is not escaped a
// second time.
std::string xmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// On success the positions are left in `rects`. A failed try may leave some behind too, which does
// no harm because the next try packs the same list again.
bool tryPack(std::vector<stbrp_rect>& rects, int w, int h)
{
    stbrp_context ctx;
    // With one node per pixel of width, stb_rect_pack does not have to round widths up to save
    // nodes.
    std::vector<stbrp_node> nodes(static_cast<size_t>(w));
    stbrp_init_target(&ctx, w, h, nodes.data(), static_cast<int>(nodes.size()));
    return stbrp_pack_rects(&ctx, rects.data(), static_cast<int>(rects.size())) == 1;
}

}  // namespace

// `placed` keeps the order of `frames`; each rectangle's id is the index into both, which ties a
// packed position back to its frame.
bool packSheet(const std::vector<DrawnFrame>& frames, int maxSize, int padding, Image* sheet,
               std::vector<PlacedFrame>* placed, std::string* error)
{
    placed->clear();
    std::vector<stbrp_rect> rects;
    long long area = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        PlacedFrame p;
        p.name = frames[i].name;
        p.trim = opaqueBounds(frames[i].image);
        p.fullW = frames[i].image.width;
        p.fullH = frames[i].image.height;
        placed->push_back(p);
        stbrp_rect r{};
        r.id = static_cast<int>(i);
        // The padding is added once per side pair, right and bottom; left and top come from the
        // shift below. With padding 2, a 10 pixel wide frame takes 12, and its right-hand
        // neighbour starts 2 pixels after it ends.
        r.w = p.trim.w + padding;
        r.h = p.trim.h + padding;
        rects.push_back(r);
        area += static_cast<long long>(r.w) * r.h;
    }
    // The whole sheet is shifted by the padding, so row and column 0 stay empty.
    int w = 64, h = 64;
    // Skips sizes that cannot work because their area is too small. An area of 5000 exceeds 64x64
    // = 4096, so the search starts at 128x64.
    while (static_cast<long long>(w) * h < area && (w < maxSize || h < maxSize)) {
        if (w <= h)
            w *= 2;
        else
            h *= 2;
    }
    for (;;) {
        // The packer sees a target smaller by the padding, to make room for the shift: with w = 64
        // and padding 2 it fills 62 columns, and the shifted frames still end 2 pixels before the
        // right edge.
        if (w <= maxSize && h <= maxSize && tryPack(rects, w - padding, h - padding)) break;
        if (w >= maxSize && h >= maxSize) {
            *error = "the frames do not fit into " + std::to_string(maxSize) + "x" + std::to_string(maxSize);
            return false;
        }
        // Doubling the shorter side keeps the sheet square or twice as wide as high, until maxSize
        // caps a side.
        if (w <= h)
            w = std::min(maxSize, w * 2);
        else
            h = std::min(maxSize, h * 2);
    }
    *sheet = Image(w, h);
    for (const stbrp_rect& r : rects) {
        PlacedFrame& p = (*placed)[static_cast<size_t>(r.id)];
        p.x = r.x + padding;
        p.y = r.y + padding;
        blit(*sheet, crop(frames[static_cast<size_t>(r.id)].image, p.trim), p.x, p.y);
    }
    return true;
}

// Sorting pointers by name makes the order of the entries independent of the manifest and the
// packing, without copying or reordering `placed`.
std::string plistFor(const std::vector<PlacedFrame>& placed, const std::string& textureFile, const Image& sheet)
{
    std::vector<const PlacedFrame*> sorted;
    for (const PlacedFrame& p : placed) sorted.push_back(&p);
    std::sort(sorted.begin(), sorted.end(),
              [](const PlacedFrame* a, const PlacedFrame* b) { return a->name < b->name; });
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n<key>frames</key>\n<dict>\n";
    for (const PlacedFrame* p : sorted) {
        // The offset runs from the centre of the full image to the centre of the trimmed part,
        // with y pointing up. For a 100x80 image trimmed to 40x20 at (10, 0), ox = 10 + 20 - 50 =
        // -20 and oy = 40 - 10 = 30.
        const double ox = p->trim.x + p->trim.w / 2.0 - p->fullW / 2.0;
        const double oy = p->fullH / 2.0 - (p->trim.y + p->trim.h / 2.0);
        out << "<key>" << xmlEscape(p->name) << "</key>\n<dict>\n"
            << "<key>frame</key><string>{{" << p->x << "," << p->y << "},{" << p->trim.w << "," << p->trim.h
            << "}}</string>\n"
            << "<key>offset</key><string>{" << num(ox) << "," << num(oy) << "}</string>\n"
            << "<key>rotated</key><false/>\n"
            << "<key>sourceSize</key><string>{" << p->fullW << "," << p->fullH << "}</string>\n</dict>\n";
    }
    out << "</dict>\n<key>metadata</key>\n<dict>\n<key>format</key><integer>2</integer>\n"
        << "<key>size</key><string>{" << sheet.width << "," << sheet.height << "}</string>\n"
        << "<key>textureFileName</key><string>" << xmlEscape(textureFile) << "</string>\n</dict>\n</dict>\n</plist>\n";
    return out.str();
}

// Here oX and oY are the trimmed part's top left corner inside the full image, y down, not the
// centre offset that plistFor writes.
std::string xmlFor(const std::vector<PlacedFrame>& placed)
{
    std::vector<const PlacedFrame*> sorted;
    for (const PlacedFrame& p : placed) sorted.push_back(&p);
    std::sort(sorted.begin(), sorted.end(),
              [](const PlacedFrame* a, const PlacedFrame* b) { return a->name < b->name; });
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sprites>\n";
    for (const PlacedFrame* p : sorted) {
        std::string n = p->name;
        // A name that is nothing but ".png" keeps it, so n does not become empty.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) n.resize(n.size() - 4);
        out << "<sprite n=\"" << xmlEscape(n) << "\" x=\"" << p->x << "\" y=\"" << p->y << "\" w=\"" << p->trim.w
            << "\" h=\"" << p->trim.h << "\" oX=\"" << p->trim.x << "\" oY=\"" << p->trim.y << "\" oW=\"" << p->fullW
            << "\" oH=\"" << p->fullH << "\"/>\n";
    }
    out << "</sprites>\n";
    return out.str();
}

Image contactSheet(const std::vector<DrawnFrame>& frames, const std::string& fontPath)
{
    const int cell = 132, label = 14, columns = 10;
    // Rounds up: 23 frames give (23 + 9) / 10 = 3 rows. With no frames the image still gets one
    // empty row.
    const int rows = static_cast<int>((frames.size() + columns - 1) / columns);
    Image out(columns * cell, std::max(1, rows) * (cell + label));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const uint8_t v = ((x / 8) + (y / 8)) % 2 ? 150 : 170;
            uint8_t* p = out.at(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    // stbtt_fontinfo points into this buffer, so it has to live as long as `info` is used.
    std::vector<unsigned char> font;
    stbtt_fontinfo info;
    bool haveFont = false;
    if (!fontPath.empty()) {
        std::ifstream in(fontPath, std::ios::binary);
        font.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        haveFont = !font.empty() && stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0));
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const int cx = static_cast<int>(i % columns) * cell;
        const int cy = static_cast<int>(i / columns) * (cell + label);
        const Image& img = frames[i].image;
        // Shrinks to fit 128 pixels but does not enlarge. A 256x64 frame gets f = 0.5 and is drawn
        // 128x32, centred and standing 2 pixels above the cell's bottom.
        const float f = std::min(
            1.f, std::min(static_cast<float>(cell - 4) / img.width, static_cast<float>(cell - 4) / img.height));
        const int w = std::max(1, static_cast<int>(img.width * f)), h = std::max(1, static_cast<int>(img.height * f));
        const int ox = cx + (cell - w) / 2, oy = cy + cell - 2 - h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Takes the nearest source pixel; the clamp stops float rounding from reading past
                // the last column or row.
                const uint8_t* s = img.at(std::min(img.width - 1, static_cast<int>(x / f)),
                                          std::min(img.height - 1, static_cast<int>(y / f)));
                uint8_t* d = out.at(ox + x, oy + y);
                for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * s[3] + d[k] * (255 - s[3])) / 255);
            }
        }
        if (!haveFont) continue;
        const float fs = stbtt_ScaleForPixelHeight(&info, 11);
        float pen = static_cast<float>(cx + 2);
        for (char ch : frames[i].name) {
            int adv, lsb, x0, y0, x1, y1;
            stbtt_GetCodepointHMetrics(&info, ch, &adv, &lsb);
            stbtt_GetCodepointBitmapBox(&info, ch, fs, fs, &x0, &y0, &x1, &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            // A name too long for its cell is cut before the first character that would cross into
            // the next one.
            if (pen + adv * fs > cx + cell - 2) break;
            if (gw > 0 && gh > 0) {
                std::vector<unsigned char> bm(static_cast<size_t>(gw) * gh);
                stbtt_MakeCodepointBitmap(&info, bm.data(), gw, gh, gw, fs, fs, ch);
                for (int y = 0; y < gh; ++y) {
                    for (int x = 0; x < gw; ++x) {
                        // The baseline lies 10 pixels below the picture area; y0 is usually
                        // negative, as glyphs rise above it.
                        const int px = static_cast<int>(pen) + x0 + x, py = cy + cell + 10 + y0 + y;
                        if (px < 0 || py < 0 || px >= out.width || py >= out.height) continue;
                        uint8_t* d = out.at(px, py);
                        const int a = bm[static_cast<size_t>(y) * gw + x];
                        // The glyph's coverage darkens what is there: 0 leaves the checker, 255
                        // gives black.
                        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(d[k] * (255 - a) / 255);
                    }
                }
            }
            pen += adv * fs;
        }
    }
    return out;
}

}  // namespace bundleart
