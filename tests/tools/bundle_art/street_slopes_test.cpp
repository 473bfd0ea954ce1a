// Street pieces as the map puts them together: a street up a slope between two flat tiles
// is one unbroken way, on the ground at every point of its middle line.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "manifest.h"
#include "painter.h"

using namespace bundleart;

namespace {

struct Slope {
    const char* what;
    int du, dv;  // the step from tile to tile: +x (southeast) or +y (southwest)
    float rise;  // height steps gained over the middle tile
};

// Draws `frame` over `to` with its bottom centre at (x, y), as the map layer places it.
void over(Image& to, const Image& frame, int x, int y)
{
    for (int j = 0; j < frame.height; ++j) {
        for (int i = 0; i < frame.width; ++i) {
            const int px = x - frame.width / 2 + i, py = y - frame.height + j;
            if (px < 0 || py < 0 || px >= to.width || py >= to.height) continue;
            const uint8_t* s = frame.at(i, j);
            uint8_t* d = to.at(px, py);
            for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * s[3] + d[k] * (255 - s[3])) / 255);
            d[3] = static_cast<uint8_t>(s[3] + d[3] * (255 - s[3]) / 255);
        }
    }
}

TEST(StreetSlopes, AStreetOverASlopeIsOneWayOnTheGround)
{
    Manifest m;
    std::string error;
    ASSERT_TRUE(
        parseManifest("sheet t images/t xml\n"
                      "tileset t theme=summer streets=g,s streetgrounds=g streetslopes=g\n",
                      &m, &error))
        << error;
    std::map<std::string, const FrameSpec*> frames;
    for (const FrameSpec& f : m.frames) frames[f.name] = &f;

    const Slope slopes[] = {
        {"up towards +x", 1, 0, 0.5f},
        {"down towards +x", 1, 0, -0.5f},
        {"up towards +y", 0, 1, 0.5f},
        {"down towards +y", 0, 1, -0.5f},
    };
    for (const char* key : {"g", "s"}) {
        for (const Slope& s : slopes) {
            for (int scale = 1; scale <= 2; ++scale) {
                SCOPED_TRACE(std::string(key) + " street " + s.what + " at scale " + std::to_string(scale));
                // Three tiles along the step: flat, the slope, flat; node k along the step
                // stands at h0 up to k = 1 and at h0 + rise from k = 2.
                const float h0 = s.rise > 0 ? 0.f : 0.5f;
                auto heightAt = [&](float k) { return h0 + s.rise * std::min(1.f, std::max(0.f, k - 1)); };
                const float ox = 200.f * scale, oy = 120.f * scale;
                auto screen = [&](float i, float j, float h) {
                    return std::pair<float, float>{ox + (i - j) * 32 * scale, oy + ((i + j) * 16 - h * 32) * scale};
                };
                Image road(400 * scale, 300 * scale);
                const std::string bits = s.du ? "00100010" : "10001000";  // straight: 1 and 5, or 3 and 7
                for (int t = 0; t < 3; ++t) {
                    const int tx = t * s.du, ty = t * s.dv;
                    // Corners in name order: (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1).
                    const int corners[4][2] = {{tx, ty}, {tx + 1, ty}, {tx, ty + 1}, {tx + 1, ty + 1}};
                    float h[4], base = 1000;
                    for (int c = 0; c < 4; ++c) {
                        h[c] = heightAt(static_cast<float>(s.du ? corners[c][0] : corners[c][1]));
                        base = std::min(base, h[c]);
                    }
                    std::string heights;
                    for (float v : h) heights += v > base ? '2' : '0';
                    if (heights == "0000") heights = "0";
                    const std::string name = "street_1x1_g_" + bits + "_" + heights + "_" + key + ".png";
                    ASSERT_TRUE(frames.count(name)) << "no piece " << name;
                    Image piece;
                    ASSERT_TRUE(paintFrame(*frames[name], scale, &piece, &error)) << error;
                    const auto at = screen(static_cast<float>(tx + 1), static_cast<float>(ty + 1), base);
                    over(road, piece, static_cast<int>(std::lround(at.first)),
                         static_cast<int>(std::lround(at.second)));
                }
                // The middle line from the first tile's centre to the last one's.
                for (float k = 0.5f; k <= 2.5f; k += 0.05f) {
                    const float i = s.du ? k : 0.5f, j = s.dv ? k : 0.5f;
                    const auto p = screen(i, j, heightAt(k));
                    const int px = static_cast<int>(p.first), py = static_cast<int>(p.second);
                    EXPECT_GT(road.at(px, py)[3], 200)
                        << "no road at " << k << " tiles along, pixel (" << px << ", " << py << ")";
                }
            }
        }
    }
}

}  // namespace
