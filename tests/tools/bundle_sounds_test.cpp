/*
 * Checks the sounds written by the make-bundle-sounds tool, its command line, and the loop folding
 * of the synthesiser behind it. The tool's --list output supplies the expected channel count and
 * loop flag of each sound, and the Ogg files in the built sounds folder are decoded and measured
 * against it, so that folder has to be filled before these tests run. Other tests start the tool
 * again in a temporary folder and look at bytes, exit status, messages and files left there. The
 * notification sound is no Ogg file, so the decoding loops skip it and a separate test reads its
 * header byte by byte.
 */
#include <gtest/gtest.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sound_synth.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

// What the tool says a sound should be. A line whose channel count cannot be read leaves 0
// channels and no loop, which no real sound matches.
struct Listed {
    int channels = 0;
    bool loop = false;
};

// The tool's own list: name, channel count, loop or once.
std::map<std::string, Listed> listedSounds()
{
    std::map<std::string, Listed> sounds;
    // The path is quoted for the shell. If the tool cannot be started the map comes back empty,
    // and the tests for required names and for decoding fail on that.
    std::FILE* p = popen((std::string("'") + MAKE_BUNDLE_SOUNDS + "' --list").c_str(), "r");
    if (!p) {
        return sounds;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), p)) {
        std::istringstream in(line);
        std::string name, kind;
        Listed l;
        in >> name >> l.channels >> kind;
        // Any word other than loop counts as a sound played once.
        l.loop = kind == "loop";
        sounds[name] = l;
    }
    pclose(p);
    return sounds;
}

// Samples of the channels alternate: the value of channel ch in frame f is at f * channels + ch.
struct Decoded {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
    // One frame holds one sample for each channel, so 44100 stereo samples are 22050 frames. With
    // nothing decoded, channels is 0 and the test for it avoids a division by zero.
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Reads the whole file into memory and decodes it in one call. It returns false for data that is
// not Vorbis and also for a stream without any frames; out->samples is filled only on success.
bool decode(const std::string& path, Decoded* out)
{
    const std::string bytes = testsupport::readFile(path);
    short* data = nullptr;
    // The result counts frames, not single samples, and is negative on failure. The library
    // allocates the buffer with malloc and hands it over, so each way out of this function has to
    // free it; freeing a null pointer does nothing.
    const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &out->channels, &out->rate, &data);
    if (frames <= 0) {
        std::free(data);
        return false;
    }
    // The buffer holds frames times channels values, so leaving out the factor would drop half of
    // a stereo sound.
    out->samples.assign(data, data + frames * out->channels);
    std::free(data);
    return true;
}

// Names carry their subfolder, as in bgm/bgm_menu, but no extension.
std::string soundPath(const std::string& name)
{
    return std::string(KELMORA_BUNDLE_SOUNDS_DIR) + "/" + name + ".ogg";
}

}  // namespace

// Every name the game plays (pool of the loading lists, the map scene's tracks, the other effects).
TEST(BundleSoundsTest, TheGamesSoundNamesAreAllMade)
{
    const char* required[] = {
        // music
        "bgm/bgm_menu", "bgm/bgm_ingame_1", "bgm/bgm_ingame_2", "bgm/bgm_ingame_3", "bgm/bgm_ingame_4",
        "bgm/bgm_ingame_5", "bgm/sfx_environment_basic_birdsong_loop", "bgm/sfx_playeractions_ffw2_loop",
        "bgm/sfx_playeractions_ffw_speedup", "bgm/sfx_playeractions_ffw_slowdown",
        "bgm/sfx_messages_mainquest_completed",
        // ambient
        "sfx_buildings_blacksmith", "sfx_buildings_churchbell_fullhour", "sfx_buildings_churchbell",
        "sfx_buildings_farm", "sfx_buildings_jousting_collision", "sfx_buildings_jousting_start_fanfare",
        "sfx_buildings_juicer", "sfx_buildings_smelter", "sfx_buildings_pasture", "sfx_buildings_sawmill",
        "sfx_buildings_carpenter", "sfx_environment_forest_wind", "sfx_environment_geese",
        "sfx_environment_goose_single", "sfx_environment_river", "sfx_environment_seashore", "sfx_environment_wind",
        "sfx_menu_birds",
        // interface
        "sfx_playeractions_place_building", "sfx_playeractions_build_road", "sfx_playeractions_button_click",
        "sfx_playeractions_demolish_building", "sfx_playeractions_paper_pickup", "sfx_playeractions_paper_return",
        "sfx_playeractions_select_building", "sfx_playeractions_snapshot", "sfx_playeractions_building_finished",
        "sfx_playeractions_building_repair", "sfx_playeractions_buildings_instant", "sfx_playeractions_collect_coin",
        "sfx_playeractions_construction_site_1", "sfx_playeractions_construction_site_2",
        "sfx_playeractions_construction_site_3", "sfx_messages_collect_reward", "sfx_messages_quest_failed",
        "sfx_messages_sidequest_completed", "sfx_messages_merchant_arrives", "sfx_messages_alert_general",
        "sfx_messages_alert_negative", "sfx_messages_alert_positive",
        // townsfolk
        "sfx_townies_chatter", "sfx_townies_changing_clothes", "sfx_townies_chatter_male_deco_object_1",
        "sfx_townies_chatter_male_deco_object_7", "sfx_townies_chatter_female_deco_object_1",
        "sfx_townies_chatter_female_deco_object_5"};
    const std::map<std::string, Listed> listed = listedSounds();
    for (const char* name : required) {
        auto it = listed.find(name);
        // Has to stop the test, as the iterator is dereferenced next.
        ASSERT_NE(listed.end(), it) << name;
        // Music and loops (bgm/) are stereo, effects mono.
        EXPECT_EQ(std::string(name).rfind("bgm/", 0) == 0 ? 2 : 1, it->second.channels) << name;
    }
}

TEST(BundleSoundsTest, EverySoundDecodesAtItsChannelCountAnd22050Hz)
{
    const std::map<std::string, Listed> listed = listedSounds();
    // An empty or cut-off list would let the loop below pass without testing much, so its size is
    // checked first.
    ASSERT_GT(listed.size(), 50u);
    for (const auto& entry : listed) {
        if (entry.first == "kelmora_notify.aif") {
            continue;
        }
        Decoded d;
        ASSERT_TRUE(decode(soundPath(entry.first), &d)) << entry.first;
        EXPECT_EQ(entry.second.channels, d.channels) << entry.first;
        EXPECT_EQ(22050, d.rate) << entry.first;
        // 1000 frames at 22050 Hz are about 45 ms, enough to tell a real sound from a stub.
        EXPECT_GT(d.frames(), 1000u) << entry.first;
    }
}

// Loops join without a click: the step from the last frame to the first is no larger than the
// steps around it; one-shots begin and end in silence.
TEST(BundleSoundsTest, LoopsJoinSmoothlyAndEffectsStartAndEndSilent)
{
    for (const auto& entry : listedSounds()) {
        if (entry.first == "kelmora_notify.aif") {
            continue;
        }
        Decoded d;
        ASSERT_TRUE(decode(soundPath(entry.first), &d)) << entry.first;
        const size_t n = d.frames();
        const int c = d.channels;
        for (int ch = 0; ch < c; ++ch) {
            // Picks one channel out of the alternating samples: frame 3 of channel 1 in a stereo
            // sound is index 3 * 2 + 1 = 7.
            auto at = [&](size_t frame) { return static_cast<double>(d.samples[frame * c + ch]); };
            if (entry.second.loop) {
                // The largest step among the 64 frames on either side of the join.
                double local = 0;
                // Each pass takes one step near the start and one near the end: i = 1 compares the
                // last two frames, i = 63 reaches back to frame n - 64. The sound must therefore
                // have at least 64 frames. The join itself is not among these steps, or it would
                // excuse its own jump.
                for (size_t i = 1; i < 64; ++i) {
                    local = std::max(local, std::fabs(at(i) - at(i - 1)));
                    local = std::max(local, std::fabs(at(n - i) - at(n - 1 - i)));
                }
                // The factor and the constant leave room for coding noise, the constant mainly
                // where the sound is nearly still around the join. A largest step of 300 allows a
                // join of up to 664.
                EXPECT_LE(std::fabs(at(0) - at(n - 1)), 2 * local + 64) << entry.first << " channel " << ch;
            } else {
                EXPECT_LE(std::fabs(at(0)), 700) << entry.first;  // 2 % of full scale: coding noise only
                EXPECT_LE(std::fabs(at(n - 1)), 700) << entry.first;
            }
        }
    }
}

TEST(BundleSoundsTest, TwoRunsWriteIdenticalBytes)
{
    testsupport::TempDir dir;
    // A mix of stereo loops, mono effects and the AIFF file, which covers both file formats.
    const char* names[] = {"bgm/bgm_ingame_3", "bgm/sfx_environment_basic_birdsong_loop", "sfx_buildings_churchbell",
                           "sfx_townies_chatter_female_deco_object_2", "kelmora_notify.aif"};
    std::string command = std::string("'") + MAKE_BUNDLE_SOUNDS + "' '" + dir.path() + "'";
    for (const char* name : names) {
        command += std::string(" --only ") + name;
    }
    // This is the second run; the first is the one that filled the built folder. Only the named
    // sounds are made here, so a sound must not depend on which others are made along with it.
    ASSERT_EQ(0, std::system(command.c_str()));
    for (const char* name : names) {
        // A name without a dot is an Ogg sound and gets its extension; kelmora_notify.aif already
        // has one.
        const std::string file = std::string(name) + (std::string(name).find('.') == std::string::npos ? ".ogg" : "");
        const std::string built = testsupport::readFile(std::string(KELMORA_BUNDLE_SOUNDS_DIR) + "/" + file);
        // Two empty reads would compare equal, so the built file must have content.
        ASSERT_FALSE(built.empty()) << file;
        // Compared as a plain condition, so a failure prints the file name and not the binary
        // content.
        EXPECT_TRUE(built == testsupport::readFile(dir.file(file))) << file;
    }
}

TEST(BundleSoundsTest, NotificationSoundIs16BitAiff)
{
    const std::string aif = testsupport::readFile(std::string(KELMORA_BUNDLE_SOUNDS_DIR) + "/kelmora_notify.aif");
    // The headers take 54 bytes: 12 for FORM and its type, 8 + 18 for COMM, and 16 for SSND with
    // its offset and block size. Anything beyond is sound, and the fixed positions below are
    // within range.
    ASSERT_GT(aif.size(), 54u);
    // Reads a big-endian number of up to four bytes: 0x56 0x22 gives 0x5622, which is 22050. The
    // cast to unsigned char keeps bytes above 0x7F from being extended with their sign.
    auto be = [&aif](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v = (v << 8) | static_cast<unsigned char>(aif[at + static_cast<size_t>(i)]);
        }
        return v;
    };
    EXPECT_EQ("FORM", aif.substr(0, 4));
    // A chunk size leaves out the chunk's own 8 bytes of name and size, so for FORM it is the file
    // length less 8.
    EXPECT_EQ(aif.size() - 8, be(4, 4));
    EXPECT_EQ("AIFF", aif.substr(8, 4));
    EXPECT_EQ("COMM", aif.substr(12, 4));
    // Channels, frame count, bits and the rate take 2 + 4 + 2 + 10 = 18 bytes.
    EXPECT_EQ(18u, be(16, 4));
    EXPECT_EQ(1u, be(20, 2));  // channels
    const uint32_t frames = be(22, 4);
    EXPECT_EQ(16u, be(26, 2));          // bits
    EXPECT_EQ(0x400Du, be(28, 2));      // 22050 as an 80-bit float: exponent 14 ...
    EXPECT_EQ(0xAC440000u, be(30, 4));  // ... and mantissa 22050 << 17
    EXPECT_EQ("SSND", aif.substr(38, 4));
    // The 8 are the offset and block size fields in front of the samples; a mono frame of 16 bits
    // takes 2 bytes. The total is always even, so no padding byte follows and the file ends right
    // there.
    EXPECT_EQ(8 + 2 * frames, be(42, 4));
    EXPECT_EQ(aif.size(), 54u + 2 * frames);
}

// Folding a loop: the tail past the loop length fades into the start, so the last sample
// leads into the first as smoothly as any two neighbours (a plain cut would jump).
TEST(SoundSynthTest, FoldedLoopJoinsWhereACutWouldJump)
{
    using bundlesounds::Synth;
    // Makes 1.2 seconds of one steady tone, folded to a loop of one second or left whole. At 441.3
    // Hz a second does not hold a whole number of cycles, so its end is 0.3 of a cycle away from
    // its start and a plain cut cannot join.
    auto render = [](bool fold) {
        Synth s(1, 1.2, 7);
        bundlesounds::Env flat;
        // Without attack and release the tone keeps its level up to both ends; a fade to silence
        // there would hide the jump this test needs.
        flat.attack = 0;
        flat.release = 0;
        s.tone(0, 1.2, 441.3, 0.5, flat);
        if (fold) {
            s.foldLoop(1.0);
        }
        return s;
    };
    const Synth folded = render(true);
    const std::vector<float>& x = folded.left();
    // One second at 22050 Hz: the 0.2 seconds of tail are gone from the length after folding.
    ASSERT_EQ(22050u, x.size());
    double largestStep = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        largestStep = std::max(largestStep, static_cast<double>(std::fabs(x[i] - x[i - 1])));
    }
    // The join may be as large as the largest step between neighbours, with 1 % to spare for
    // rounding.
    EXPECT_LE(std::fabs(x.front() - x.back()), largestStep * 1.01);

    // The same tone cut at one second instead: the join jumps well beyond any step.
    const Synth whole = render(false);
    // 22049 is the last sample of the first second, the one that would lead into sample 0 if the
    // tone were simply cut there.
    const double cut = std::fabs(whole.left()[0] - whole.left()[22049]);
    EXPECT_GT(cut, 2 * largestStep);
}

namespace {

// Runs the tool through the shell and returns its exit status, with the error output in *err and
// the normal output dropped. The arguments go in as they are, so callers quote their paths. A
// death by signal gives -1 or the shell's 128 plus the signal number, and neither can be taken for
// the usage status 2.
int runSounds(std::string const& args, testsupport::TempDir const& dir, std::string* err)
{
    const std::string errFile = dir.file("err.txt");
    const int status = std::system(
        (std::string("'") + MAKE_BUNDLE_SOUNDS + "' " + args + " > /dev/null 2> '" + errFile + "'").c_str());
    *err = testsupport::readFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Bad values are usage errors with a message, never a crash or a run that does nothing.
TEST(BundleSoundsTest, BadCommandLinesAreUsageErrors)
{
    testsupport::TempDir dir;
    // Ends in a space, as the cases append their three values directly.
    const std::string tone = "--tone '" + dir.file("t.ogg") + "' ";
    // The first two lengths are too large for 32 and for 64 bits. 4294967296 is 2 to the 32nd and
    // would turn into 0 if cut to 32 bits, so it has to be refused before any narrowing. In the
    // last case a good name does not make up for the unknown one after it.
    struct Case {
        std::string args;
        const char* message;
    } const cases[] = {
        {tone + "2 44100 99999999999", "--tone takes 1 to"},
        {tone + "2 44100 99999999999999999999999", "--tone takes 1 to"},
        {tone + "2 44100 0", "--tone takes 1 to"},
        {tone + "2 44100 12x", "--tone takes 1 to"},
        {tone + "3 44100 10", "--tone takes 1 or 2 channels"},
        {tone + "2 4294967296 10", "--tone takes 1 or 2 channels"},
        {"'" + dir.file("sounds") + "' --only nosuch", "no sound is named nosuch"},
        {"'" + dir.file("sounds") + "' --only kelmora_notify.aif --only nosuch.ogg", "no sound is named nosuch.ogg"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(2, runSounds(c.args, dir, &err));
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
        EXPECT_EQ(0u, err.find("make-bundle-sounds: ")) << err;
    }
    // A tone of a sensible length is written.
    std::string err;
    // The same path with good values succeeds, which shows that the refusals above come from the
    // values and not from the place the file goes to.
    EXPECT_EQ(0, runSounds(tone + "1 22050 100", dir, &err)) << err;
    EXPECT_FALSE(testsupport::readFile(dir.file("t.ogg")).empty());
}

// The sounds go below the folder given and nowhere else: no folder (which would be the file
// system's root) or an option in its place is a usage error that writes nothing.
TEST(BundleSoundsTest, NoFolderOrAnOptionForItIsAUsageErrorThatWritesNothing)
{
    testsupport::TempDir dir;
    const std::string tool = std::string("'") + MAKE_BUNDLE_SOUNDS + "' ";
    // An empty folder argument and a missing one get different messages: '' is quoted back as "",
    // while --only alone is told that no folder was given.
    struct Case {
        std::string args;
        const char* message;
    } const cases[] = {
        {"''", "\"\" is no sounds folder"},
        {"'' --only kelmora_notify.aif", "\"\" is no sounds folder"},
        {"--only kelmora_notify.aif", "no sounds folder given"},
        {"-x", "unknown option -x"},
        {"sounds more", "one sounds folder only (not also \"more\")"},
        // The list and the tone take nothing else.
        {"--list extra", "--list takes nothing else (not \"extra\")"},
        {"--list --only kelmora_notify.aif", "--list takes nothing else"},
        {"--tone t.ogg 1 22050 100 sounds", "--tone takes nothing else (not \"sounds\")"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        const testsupport::ToolRun run = testsupport::runToolIn(dir, tool + c.args);
        EXPECT_EQ(2, run.status);
        // The message has to open the error output; the usage text may come anywhere after it.
        EXPECT_EQ(0u, run.err.find(std::string("make-bundle-sounds: ") + c.message)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("usage: make-bundle-sounds")) << run.err;
        EXPECT_EQ("", run.out);
        // The tool runs with this folder as its working folder, so a relative output such as t.ogg
        // or sounds would show up here if it were written before the arguments were refused.
        EXPECT_EQ(std::vector<std::string>{}, testsupport::leftBehind(dir));
    }
    // A relative folder is taken below the working folder.
    const testsupport::ToolRun run = testsupport::runToolIn(dir, tool + "sounds --only kelmora_notify.aif");
    EXPECT_EQ(0, run.status) << run.err;
    // The bgm folder is made even though the one sound asked for does not go into it, and nothing
    // appears outside sounds.
    EXPECT_EQ((std::vector<std::string>{"sounds/", "sounds/bgm/", "sounds/kelmora_notify.aif"}),
              testsupport::leftBehind(dir));
}
