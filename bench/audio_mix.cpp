// The audio engine's hot paths: mixing 8 players on the mixing thread (real-time factor), and
// decoding the game's 34 loading-list sounds into CAF blocks against plain stb_vorbis decoding.
// Runs from the build folder: reads the generated sounds in bin/Resources/sounds.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "bench_times.h"
#include "zkaudio/audio_mixer.h"
#include "zkaudio/caf_block.h"

namespace {

// Paths are relative to the sounds folder, without the extension. BM_Mix8Players picks its sounds
// by position in this list, and the closing report names the count of 34, so both depend on its
// order and length.
const char* const kLoadingList[] = {"bgm/bgm_ingame_1",
                                    "bgm/bgm_ingame_2",
                                    "bgm/bgm_ingame_3",
                                    "bgm/bgm_ingame_4",
                                    "bgm/bgm_ingame_5",
                                    "sfx_buildings_blacksmith",
                                    "sfx_buildings_churchbell_fullhour",
                                    "sfx_buildings_churchbell",
                                    "sfx_buildings_farm",
                                    "sfx_buildings_jousting_collision",
                                    "sfx_buildings_jousting_start_fanfare",
                                    "sfx_buildings_juicer",
                                    "sfx_buildings_smelter",
                                    "sfx_buildings_pasture",
                                    "sfx_buildings_sawmill",
                                    "sfx_environment_forest_wind",
                                    "sfx_environment_geese",
                                    "sfx_environment_river",
                                    "sfx_environment_seashore",
                                    "sfx_environment_wind",
                                    "bgm/sfx_environment_basic_birdsong_loop",
                                    "sfx_playeractions_place_building",
                                    "sfx_playeractions_build_road",
                                    "sfx_playeractions_button_click",
                                    "sfx_playeractions_demolish_building",
                                    "sfx_playeractions_paper_pickup",
                                    "sfx_playeractions_paper_return",
                                    "sfx_playeractions_select_building",
                                    "sfx_playeractions_snapshot",
                                    "sfx_playeractions_building_finished",
                                    "sfx_playeractions_building_repair",
                                    "sfx_playeractions_buildings_instant",
                                    "sfx_messages_collect_reward",
                                    "sfx_messages_quest_failed"};
// At 44,100 frames a second, one block of 1,024 frames lasts about 23.2 ms.
const int kBlockFrames = 1024;
const int kOutputRate = 44100;

// The compressed files are read once and kept in memory in the list's order. The first call comes
// from decodersAgree, before any benchmark, so disk reads stay out of the timings.
std::vector<std::string>& files()
{
    static std::vector<std::string> loaded;
    if (loaded.empty()) {
        for (const char* name : kLoadingList) {
            std::string bytes;
            const std::string path = cocos2d::CCFileUtils::getResourcePath() + "sounds/" + name + ".ogg";
            // An empty file counts as missing. Stopping here keeps a partial list from being timed
            // as if it were the whole one.
            if (!cocos2d::CCFileUtils::getFileContents(path, bytes) || bytes.empty()) {
                std::fprintf(stderr, "audio_mix: missing %s (build the bundle-sounds target)\n", path.c_str());
                std::exit(1);
            }
            loaded.push_back(bytes);
        }
    }
    return loaded;
}

// Only a view of the string's bytes: it is valid as long as the string lives unchanged.
const unsigned char* bytesOf(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The same samples both ways, once, before timing.
bool decodersAgree()
{
    for (const std::string& file : files()) {
        std::vector<unsigned char> block;
        int channels = 0, rate = 0;
        short* plain = nullptr;
        // The result is the number of frames per channel, negative on failure. On success plain
        // points to a malloc'ed buffer of interleaved samples that the caller must free.
        const int frames =
            stb_vorbis_decode_memory(bytesOf(file), static_cast<int>(file.size()), &channels, &rate, &plain);
        // The order of the tests matters: frames must be positive before it enters the size
        // calculation. The block must be the header plus two bytes per sample, so 1,000 stereo
        // frames need 4,000 bytes after the header.
        bool same = frames > 0 && zkutil::decodeOggToCaf(bytesOf(file), file.size(), &block) &&
                    block.size() == zkutil::kCafHeaderBytes + 2u * frames * channels;
        // The index runs over interleaved samples of all channels, and the loop ends at the first
        // difference because same is part of its condition.
        for (size_t i = 0; same && i < static_cast<size_t>(frames) * channels; ++i) {
            same = zkutil::cafSample(block.data(), i) == plain[i];
        }
        // Freed before the early return, so a mismatch does not leak. After a failed decode plain
        // is still null, which free accepts.
        std::free(plain);
        if (!same) {
            return false;
        }
    }
    return true;
}

void BM_DecodeLoadingListToCaf(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& file : files()) {
            // A new vector for each file puts the output's allocation in the measured time, as
            // stb_vorbis's own malloc is in the plain version.
            std::vector<unsigned char> block;
            zkutil::decodeOggToCaf(bytesOf(file), file.size(), &block);
            benchmark::DoNotOptimize(block.data());
        }
    }
}
BENCHMARK(BM_DecodeLoadingListToCaf)->Unit(benchmark::kMillisecond);

void BM_DecodeLoadingListPlainStb(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& file : files()) {
            int channels = 0, rate = 0;
            short* plain = nullptr;
            stb_vorbis_decode_memory(bytesOf(file), static_cast<int>(file.size()), &channels, &rate, &plain);
            benchmark::DoNotOptimize(plain);
            // The free is timed too, matching the vector's destruction on the CAF side.
            std::free(plain);
        }
    }
}
BENCHMARK(BM_DecodeLoadingListPlainStb)->Unit(benchmark::kMillisecond);

// Eight players of loading-list sounds (music, loop and effects), restarted as they end; one
// iteration mixes one device block.
void BM_Mix8Players(benchmark::State& state)
{
    // The decoded blocks are shared and constant, so a sound can be started again without decoding
    // or copying it.
    std::vector<std::shared_ptr<const std::vector<unsigned char>>> blocks;
    // Positions in kLoadingList: 0 is the first music track, 20 the birdsong loop, 15 the forest
    // wind, and the others are short building, player and message sounds.
    for (int i : {0, 20, 5, 15, 21, 23, 29, 32}) {
        std::vector<unsigned char> block;
        zkutil::decodeOggToCaf(bytesOf(files()[static_cast<size_t>(i)]), files()[static_cast<size_t>(i)].size(),
                               &block);
        blocks.push_back(std::make_shared<const std::vector<unsigned char>>(std::move(block)));
    }
    zkutil::AudioMixer mixer(kOutputRate);
    // Used for the first start and for topping up. A block is started only while there are fewer
    // voices than blocks, so a top-up goes by the count and does not look at which sound ended.
    auto startAll = [&] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (mixer.voiceCount() < blocks.size()) {
                // Each start gets a new source over the shared block, and the unique_ptr hands
                // that source over to the mixer.
                mixer.start(std::unique_ptr<zkutil::AudioSource>(new zkutil::CafSource(blocks[i])), 0.3f, 0.25f,
                            nullptr);
            }
        }
    };
    startAll();
    // Two samples per frame for stereo: 2,048 values for a block of 1,024 frames.
    std::vector<int16_t> out(2 * kBlockFrames);
    for (auto _ : state) {
        mixer.mix(out.data(), kBlockFrames);
        benchmark::DoNotOptimize(out.data());
        // Without the top-up, later iterations would mix fewer than eight players and look faster
        // than they should. The clock is paused so that creating sources does not count as mixing.
        if (mixer.voiceCount() < blocks.size()) {
            state.PauseTiming();
            startAll();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Mix8Players)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Timings are comparable only if both decoders give the same samples, so a difference ends the
    // program before anything is measured.
    if (!decodersAgree()) {
        std::fprintf(stderr, "audio_mix: the CAF blocks differ from stb_vorbis's samples\n");
        return 1;
    }
    std::map<std::string, double> times;
    if (!benchtimes::runBenchmarks(&argc, argv, times)) {
        return 1;
    }
    // Matches by the start of the name, since the library can append settings to a benchmark's
    // name. The three names used below do not begin with one another, so each finds its own entry.
    // The result is 0 when the benchmark did not run.
    auto find = [&times](const std::string& prefix) {
        for (const auto& t : times) {
            if (t.first.rfind(prefix, 0) == 0) {
                return t.second;
            }
        }
        return 0.0;
    };
    const double mix = find("BM_Mix8Players");
    const double caf = find("BM_DecodeLoadingListToCaf");
    const double stb = find("BM_DecodeLoadingListPlainStb");
    if (mix > 0) {
        // Times are seconds per iteration: one block.
        const double blockSeconds = static_cast<double>(kBlockFrames) / kOutputRate;
        std::printf("mixing 8 players: %.0fx real time (%.1f us per %d-frame block)\n", blockSeconds / mix, mix * 1e6,
                    kBlockFrames);
    }
    // Both times are needed: a filtered run may lack either one, and the ratio divides by the
    // plain time.
    if (caf > 0 && stb > 0) {
        std::printf(
            "decoding the 34 loading-list sounds: %.1f ms into CAF blocks, %.1f ms plain stb_vorbis, ratio %.2f\n",
            caf * 1e3, stb * 1e3, caf / stb);
    }
    benchmark::Shutdown();
    return 0;
}
