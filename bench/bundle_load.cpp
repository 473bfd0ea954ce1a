// Loading the summer texture list of the generated bundle into the engine's caches in the
// pixel formats the game's texture lists give (RGBA4444 but for the HUD's first sheet; texture upload plus the sheet's
// frames: the property list, or the simple XML of a tile set), against plain libpng decoding of the same PNG files.
// Runs as interleaved repetitions and prints the median milliseconds per sheet and the ratio.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cocos2d.h"

using namespace cocos2d;

namespace {

// The summer theme's texture list, in loading order, with the game's pixel formats.
struct Sheet {
    const char* name;
    CCTexture2DPixelFormat format;
};
const Sheet kSummerSheets[] = {
    {"images/tilesets/tiles_summer_1", kCCTexture2DPixelFormat_RGBA4444},
    {"images/tilesets/tiles_summer_2", kCCTexture2DPixelFormat_RGBA4444},
    {"images/objects/objects_summer", kCCTexture2DPixelFormat_RGBA4444},
    {"images/buildings/buildings", kCCTexture2DPixelFormat_RGBA4444},
    {"images/buildings/buildings_decay", kCCTexture2DPixelFormat_RGBA4444},
    {"images/chars/townies", kCCTexture2DPixelFormat_RGBA4444},
    {"images/hud/hud", kCCTexture2DPixelFormat_RGBA8888},
    {"images/hud/hud-2", kCCTexture2DPixelFormat_RGBA4444},
    {"images/fx/fx", kCCTexture2DPixelFormat_RGBA4444},
};

CCTexture2DPixelFormat formatOf(const std::string& sheet)
{
    for (Sheet const& s : kSummerSheets) {
        if (sheet == s.name) return s.format;
    }
    return kCCTexture2DPixelFormat_RGBA8888;
}

std::string bundlePath(const std::string& rel)
{
    return std::string(KELMORA_BUNDLE_DIR) + "/" + rel;
}

bool isXml(const std::string& sheet)
{
    std::FILE* f = std::fopen(bundlePath(sheet + ".xml").c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Counts the frames of a simple XML sheet and adds them to the frame cache.
class XmlFrames : public CCSAXDelegator {
public:
    explicit XmlFrames(CCTexture2D* texture) : m_texture(texture) {}
    void startElement(void*, const char* name, const char** atts) override
    {
        if (std::strcmp(name, "sprite") != 0) return;
        std::string n;
        float v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        static const char* const keys[] = {"x", "y", "w", "h", "oX", "oY", "oW", "oH"};
        for (int i = 0; atts && atts[i]; i += 2) {
            if (std::strcmp(atts[i], "n") == 0) n = atts[i + 1];
            for (int k = 0; k < 8; ++k) {
                if (std::strcmp(atts[i], keys[k]) == 0) v[k] = std::strtof(atts[i + 1], nullptr);
            }
        }
        const CCPoint offset(v[4] + v[2] / 2 - v[6] / 2, -(v[5] + v[3] / 2 - v[7] / 2));
        CCSpriteFrame* f = CCSpriteFrame::frameWithTexture(m_texture, CCRect(v[0], v[1], v[2], v[3]), false, offset,
                                                           CCSize(v[6], v[7]));
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(f, (n + ".png").c_str());
        ++count;
    }
    void endElement(void*, const char*) override {}
    void textHandler(void*, const char*, int) override {}
    int count = 0;

private:
    CCTexture2D* m_texture;
};

struct Loaded {
    int width = 0, height = 0;
    unsigned frames = 0;
};

Loaded engineLoad(const std::string& sheet)
{
    Loaded r;
    CCTexture2D::setDefaultAlphaPixelFormat(formatOf(sheet));
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(bundlePath(sheet + ".png").c_str());
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    if (!texture) return r;
    r.width = static_cast<int>(texture->getPixelsWide());
    r.height = static_cast<int>(texture->getPixelsHigh());
    if (isXml(sheet)) {
        CCSAXParser parser;
        parser.init("UTF-8");
        XmlFrames frames(texture);
        parser.setDelegator(&frames);
        parser.parse(bundlePath(sheet + ".xml").c_str());
        r.frames = static_cast<unsigned>(frames.count);
    } else {
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(bundlePath(sheet + ".plist").c_str(),
                                                                              texture);
        r.frames = CCSpriteFrameCache::sharedSpriteFrameCache()->count();
    }
    return r;
}

void dropCaches()
{
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    CCPoolManager::getInstance()->pop();
}

Loaded libpngDecode(const std::string& sheet, std::vector<unsigned char>& pixels)
{
    Loaded r;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, bundlePath(sheet + ".png").c_str())) return r;
    img.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
        r.width = static_cast<int>(img.width);
        r.height = static_cast<int>(img.height);
    }
    png_image_free(&img);
    return r;
}

bool setUp()
{
    static int ready = -1;
    if (ready < 0) ready = CCHeadlessGL::init(64, 64) ? 1 : 0;
    return ready == 1;
}

void BM_EngineLoad(benchmark::State& state, std::string sheet)
{
    if (!setUp()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state) {
        const Loaded r = engineLoad(sheet);
        benchmark::DoNotOptimize(r.frames);
        state.PauseTiming();
        dropCaches();
        state.ResumeTiming();
    }
}

void BM_LibpngDecode(benchmark::State& state, std::string sheet)
{
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        const Loaded r = libpngDecode(sheet, pixels);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(r.width);
    }
}

// Both sides read the same images; the engine also finds every frame of the sheet.
bool check()
{
    if (!setUp()) return true;  // the benchmarks report the missing context
    bool ok = true;
    for (Sheet const& entry : kSummerSheets) {
        const char* sheet = entry.name;
        std::vector<unsigned char> pixels;
        const Loaded a = engineLoad(sheet);
        const Loaded b = libpngDecode(sheet, pixels);
        dropCaches();
        if (a.width != b.width || a.height != b.height || a.frames == 0) {
            std::fprintf(stderr, "%s: engine %dx%d (%u frames), libpng %dx%d\n", sheet, a.width, a.height, a.frames,
                         b.width, b.height);
            ok = false;
        }
    }
    return ok;
}

std::string shortName(const std::string& sheet)
{
    return sheet.substr(sheet.rfind('/') + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    for (Sheet const& entry : kSummerSheets) {
        const char* sheet = entry.name;
        benchmark::RegisterBenchmark(("BM_EngineLoad/" + shortName(sheet)).c_str(), BM_EngineLoad, std::string(sheet))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_LibpngDecode/" + shortName(sheet)).c_str(), BM_LibpngDecode,
                                     std::string(sheet))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    if (!check()) {
        std::fprintf(stderr, "bundle_load: the engine and libpng disagree (is the bundle built?)\n");
        return 1;
    }
    std::map<std::string, double> times;  // seconds per iteration, medians of the repetitions
    if (!benchtimes::runBenchmarks(&argc, argv, times)) return 1;
    double engineTotal = 0, pngTotal = 0;
    std::printf("\nsheet                  engine ms   libpng ms   ratio\n");
    for (Sheet const& entry : kSummerSheets) {
        const char* sheet = entry.name;
        const std::string s = shortName(sheet);
        auto pick = [&](const std::string& name) {
            auto it = times.find(name + "/real_time");
            return it == times.end() ? 0.0 : it->second * 1000;
        };
        const double e = pick("BM_EngineLoad/" + s), p = pick("BM_LibpngDecode/" + s);
        engineTotal += e;
        pngTotal += p;
        std::printf("%-22s %9.2f %11.2f %7.2f\n", s.c_str(), e, p, p > 0 ? e / p : 0.0);
    }
    std::printf("%-22s %9.2f %11.2f %7.2f  (medians; the engine also uploads the texture and reads the frames)\n",
                "summer list", engineTotal, pngTotal, pngTotal > 0 ? engineTotal / pngTotal : 0.0);
    benchmark::Shutdown();
    return 0;
}
