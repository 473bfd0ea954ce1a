/*
 * Drives the sound engine, its players and the mixer, and checks states, pool counts, log lines
 * and mixed samples. Tests on the AudioTest fixture write their sound files first, start the
 * engine and then ask for players by pool and sound name. Unless a thread mixes, two clocks are
 * moved by hand: output->advance mixes a number of frames, and frame runs the tasks that the
 * mixing side posted to the director. A sound that ends by itself therefore needs advance and then
 * frame before its player's state, the pool count and the finished callback follow. The
 * AudioMixerTest tests use a mixer alone, without engine or director.
 */
#include <gtest/gtest.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "audio_test_support.h"
#include "zkaudio/caf_block.h"
#include "zkaudio/sound_null.h"

using namespace zkutil;
using audiotest::AudioTest;
using audiotest::FinishedCounter;

namespace {

const int kPlaying = AudioPlayer::State_Playing;
const int kStopped = AudioPlayer::State_Stopped;
const int kPaused = AudioPlayer::State_Paused;

// Reads a big-endian number, the byte order of CAF headers. Each step shifts the earlier bytes up
// by eight bits, so the two bytes 0x01 0x02 give 0x0102, which is 258. More than 8 bytes would
// push the first ones out of the result.
uint64_t be(const std::vector<unsigned char>& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    }
    return v;
}

// The file decoded by plain stb_vorbis.
std::vector<int16_t> stbDecode(const std::string& path, int* channels, int* rate)
{
    const std::string bytes = testsupport::readFile(path);
    short* out = nullptr;
    const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), channels, rate, &out);
    std::vector<int16_t> samples;
    // A failed decode returns a negative count, so the result stays empty and the channel count is
    // not read.
    if (frames > 0) {
        // The decoder counts frames, one sample per channel, while the vector holds interleaved
        // samples: 1000 stereo frames make 2000 entries.
        samples.assign(out, out + frames * *channels);
    }
    // stb_vorbis allocates this buffer with malloc and leaves freeing it to the caller. After a
    // failed decode the pointer is still null, which free accepts.
    std::free(out);
    return samples;
}

}  // namespace

TEST_F(AudioTest, PoolOfOneAdmitsOnePlayerUntilTheFirstEndsByItself)
{
    // 2205 frames at 22050 Hz last a tenth of a second, short enough to run to the end in one
    // advance.
    tone("short", 2, 22050, 2205);
    SoundEngine* engine = startEngine();
    SoundPool* pool = engine->getSoundPool("music");
    FinishedCounter counter;
    AudioPlayerSDL* first = player("music", "short");
    AudioPlayerSDL* second = player("music", "short");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(AudioType_Music, first->getAudioType());
    first->setFinishedCallback(&counter, audiofinished_selector(FinishedCounter::onFinished));

    first->play();
    // The only place in the pool is taken, so this call leaves the player stopped and the count at
    // 1. It is not queued either: the second player has to be played again once the first has
    // ended.
    second->play();
    EXPECT_EQ(kPlaying, first->getState());
    EXPECT_EQ(kStopped, second->getState());
    EXPECT_EQ(1, pool->getActivePlayers());

    // 16 frames more than the sound holds, so the mixer surely passes its end within this call.
    output->advance(2205 + 16);  // the sound ends on the mixing side
    EXPECT_EQ(1u, director->pendingTaskCount());
    EXPECT_EQ(kPlaying, first->getState());  // nothing changes before the next frame
    EXPECT_EQ(1, pool->getActivePlayers());

    // Running the posted task frees the pool's place, stops the player, takes it off the engine's
    // list and calls the finished callback, all on the main thread.
    frame(1.0 / 60);
    EXPECT_EQ(0, pool->getActivePlayers());
    EXPECT_EQ(1, counter.count);
    EXPECT_EQ(first, counter.last);
    EXPECT_EQ(kStopped, first->getState());
    EXPECT_FALSE(engine->isListed(first));

    second->play();
    EXPECT_EQ(kPlaying, second->getState());
    second->stop();  // a stop posts nothing, also once the sound would have ended
    // The stopped sound had 2205 frames left, so 4000 would have carried it past its end. No task
    // may appear, or a later frame would end a player that was already stopped.
    output->advance(4000);
    EXPECT_EQ(0u, director->pendingTaskCount());
    EXPECT_EQ(0, pool->getActivePlayers());
    EXPECT_TRUE(engine->getPlayers().empty());

    // Played again after it finished: from the start.
    first->play();
    EXPECT_EQ(kPlaying, first->getState());
    first->release();
    second->release();
}

TEST_F(AudioTest, SwitchingEffectsOffStopsThemAndLeavesMusic)
{
    tone("m", 2, 22050, 22050);
    tone("e", 1, 22050, 22050);
    SoundEngine* engine = startEngine();
    AudioPlayerSDL* music = player("music", "m");
    AudioPlayerSDL* a = player("ambient", "e");
    AudioPlayerSDL* b = player("ambient", "e");
    music->play();
    a->play();
    b->play();
    // A paused player stays listed and keeps its place, which is why three players are counted
    // below and why switching the channel off must reach this one too.
    b->pause();
    ASSERT_EQ(3u, engine->getPlayers().size());

    // The switch works by channel and not by pool: both ambient players are effects and stop,
    // whether playing or paused, while the music player stays on the list.
    engine->setEnabled(AudioType_Sfx, false);
    EXPECT_EQ(kStopped, a->getState());
    EXPECT_EQ(kStopped, b->getState());
    EXPECT_EQ(kPlaying, music->getState());
    EXPECT_EQ(0, engine->getSoundPool("ambient")->getActivePlayers());
    EXPECT_EQ(std::vector<AudioPlayer*>{music}, engine->getPlayers());

    // While the channel is off, play and resume leave a player stopped instead of remembering the
    // wish for later.
    a->play();
    b->resume();
    EXPECT_EQ(kStopped, a->getState());
    EXPECT_EQ(kStopped, b->getState());

    engine->setEnabled(AudioType_Sfx, true);  // restarts nothing
    EXPECT_EQ(kStopped, a->getState());
    EXPECT_EQ(kStopped, b->getState());
    a->play();
    EXPECT_EQ(kPlaying, a->getState());
    music->release();
    a->release();
    b->release();
}

TEST_F(AudioTest, OggSoundsBecomeCafBlocksInTheFilesOwnFormat)
{
    struct Case {
        int channels;
        int rate;
        size_t bytes;
        uint64_t dataChunk;
    };
    // The sizes follow from 1000 frames of 16-bit samples behind 68 header bytes. Mono has 1000 *
    // 2 = 2000 sample bytes, so 2068 in all; stereo has 4000, so 4068. The data chunk's own size
    // also counts the 4-byte edit count in front of the samples, which gives 2004 and 4004.
    const Case cases[] = {{1, 22050, 2068, 2004}, {2, 44100, 4068, 4004}};
    SoundEngine* engine = startEngine();
    for (const Case& c : cases) {
        const std::string name = "tone" + std::to_string(c.channels);
        tone(name, c.channels, c.rate, 1000);
        // The pool's format is only where decoding starts from.
        engine->loadSound("ui", name);
        // The cast comes back null for another kind of resource, and the assertion then stops the
        // test before the block is read.
        auto* resource = dynamic_cast<SoundResourceSDL_Buffer*>(engine->getSoundResource("ui", name));
        ASSERT_TRUE(resource) << name;
        const std::vector<unsigned char>& caf = *resource->getData();
        ASSERT_EQ(c.bytes, caf.size()) << name;
        EXPECT_EQ("caff", std::string(caf.begin(), caf.begin() + 4));
        // The file header is the four letters, a 2-byte version of 1 and 2 bytes of flags. The
        // description chunk starts right after it, at byte 8, with its type and an 8-byte size of
        // 32.
        EXPECT_EQ(1u, be(caf, 4, 2));
        EXPECT_EQ(0u, be(caf, 6, 2));
        EXPECT_EQ("desc", std::string(caf.begin() + 8, caf.begin() + 12));
        EXPECT_EQ(32u, be(caf, 12, 8));
        // The rate is stored as a big-endian 64-bit float. The bytes are first put together as an
        // integer and then copied bit by bit into a double; a cast would convert the integer's
        // value instead.
        const uint64_t rateBits = be(caf, 20, 8);
        double rate = 0;
        std::memcpy(&rate, &rateBits, 8);
        EXPECT_EQ(static_cast<double>(c.rate), rate);
        EXPECT_EQ("lpcm", std::string(caf.begin() + 28, caf.begin() + 32));
        // Format flag 2 marks little-endian integer samples, although the header fields around it
        // are big-endian.
        EXPECT_EQ(2u, be(caf, 32, 4));
        // Bytes per packet, with one frame in each packet: 2 for mono and 4 for stereo. This has
        // to agree with the channel count and the 16 bits per sample checked below.
        EXPECT_EQ(2u * c.channels, be(caf, 36, 4));
        EXPECT_EQ(1u, be(caf, 40, 4));
        EXPECT_EQ(static_cast<uint64_t>(c.channels), be(caf, 44, 4));
        EXPECT_EQ(16u, be(caf, 48, 4));
        EXPECT_EQ("data", std::string(caf.begin() + 52, caf.begin() + 56));
        EXPECT_EQ(c.dataChunk, be(caf, 56, 8));
        // The edit count belongs to the data chunk, so the samples begin at byte 68 and not at 64.
        EXPECT_EQ(1u, be(caf, 64, 4));

        int channels = 0, fileRate = 0;
        const std::vector<int16_t> expected = stbDecode(bundle.file("sounds/" + name + ".ogg"), &channels, &fileRate);
        // Compared before the loop, since the loop indexes both the plain decode and the block by
        // the same sample number.
        ASSERT_EQ(expected.size(), (caf.size() - kCafHeaderBytes) / 2);
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(expected[i], cafSample(caf.data(), i)) << name << " sample " << i;
        }
    }
}

TEST_F(AudioTest, LoadSoundDecodesOncePerFileAndPool)
{
    tone("click", 1, 22050, 500);
    SoundEngine* engine = startEngine();
    engine->loadSound("ui", "click");
    SoundResource* first = engine->getSoundResource("ui", "click");
    ASSERT_TRUE(first);
    // The second load finds the sound under the same pool and name and keeps the existing object;
    // the equal pointers show that nothing replaced it.
    engine->loadSound("ui", "click");
    EXPECT_EQ(first, engine->getSoundResource("ui", "click"));
    // Sounds are kept per pool, so the same file under another pool becomes a resource of its own.
    engine->loadSound("ambient", "click");
    SoundResource* other = engine->getSoundResource("ambient", "click");
    ASSERT_TRUE(other);
    EXPECT_NE(first, other);
    // A player of a loaded sound shares the decoded data and keeps it alive.
    AudioPlayerSDL* p = player("ui", "click");
    EXPECT_EQ(first, p->getUserData());
    // An unknown pool is not created on demand: the load leaves nothing behind, and asking for a
    // player gives null instead of a silent one.
    engine->loadSound("nopool", "click");
    EXPECT_EQ(nullptr, engine->getSoundResource("nopool", "click"));
    EXPECT_EQ(nullptr, engine->createAudioPlayer("nopool", "click"));
    p->release();
}

TEST_F(AudioTest, UnreadableSoundsLogOnceAndGiveASilentPlayer)
{
    tone("good", 1, 22050, 4000);
    const std::string good = testsupport::readFile(bundle.file("sounds/good.ogg"));
    // The first third of a valid file: it begins like the real thing but breaks off, unlike the
    // garbage file, which has little more than the opening letters right.
    bundle.write("sounds/truncated.ogg", good.substr(0, good.size() / 3));
    bundle.write("sounds/garbage.ogg", "OggS but not really a vorbis stream");
    // A damaged setup header that makes stb_vorbis free an unset pointer: refused before it
    // reaches the decoder.
    bundle.write("sounds/damaged.ogg", testsupport::readFile(KELMORA_TEST_DATA_DIR "/damaged_setup.ogg"));
    SoundEngine* engine = startEngine();
    // The list of missing sounds is shared by the whole process, so names left by an earlier test
    // would spoil the exact comparison at the end.
    SoundEngine::clearMissingSounds();
    for (const std::string name : {"missing", "truncated", "garbage", "damaged"}) {
        // A new capture for each name, so that the count of one line covers this sound alone.
        testsupport::LogCapture log;
        AudioPlayerSDL* p = player("ui", name);
        ASSERT_TRUE(p) << name;
        int lines = 0;
        for (const std::string& line : log.lines()) {
            lines += line.find("ZKAUDIO: unable to load file: " + name) != std::string::npos;
        }
        EXPECT_EQ(1, lines) << name;
        // The loop above counts the expected message and this the total, so together they rule out
        // a second message of another kind.
        EXPECT_EQ(1u, log.lines().size()) << name;
        EXPECT_FALSE(p->hasPlatformPlayer());
        // The player exists but has nothing to play through. Calling play is allowed, leaves it
        // stopped and takes no place in the pool, as the count after the loop confirms.
        p->play();
        EXPECT_EQ(kStopped, p->getState()) << name;
        EXPECT_EQ(nullptr, engine->getSoundResource("ui", name));
        p->release();
    }
    EXPECT_EQ(0, engine->getSoundPool("ui")->getActivePlayers());
    // The list holds paths with their extension, in the order in which the sounds were asked for.
    EXPECT_EQ((std::vector<std::string>{"sounds/missing.ogg", "sounds/truncated.ogg", "sounds/garbage.ogg",
                                        "sounds/damaged.ogg"}),
              SoundEngine::getMissingSounds());
    SoundEngine::clearMissingSounds();
}

TEST_F(AudioTest, VolumesAndPansAreClampedAndNonNumbersCountAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        float volume;
        float pan;
    };
    // Each input goes through both setters. Volume is held in 0 to 1 and pan in -1 to 1, so -0.5
    // becomes volume 0 but stays as a pan, and -3 becomes 0 and -1. Infinity gives 0 and not the
    // nearer limit, so the check for a finite number has to come before the clamping.
    const Case cases[] = {{1.5f, 1.f, 1.f}, {-0.5f, 0.f, -0.5f}, {0.3f, 0.3f, 0.3f}, {-3.f, 0.f, -1.f},
                          {nan, 0.f, 0.f},  {inf, 0.f, 0.f},     {-inf, 0.f, 0.f}};
    tone("e", 1, 22050, 1000);
    SoundEngine* engine = startEngine();
    AudioPlayerSDL* p = player("ui", "e");
    for (const Case& c : cases) {
        engine->setVolume(AudioType_Music, c.in);
        EXPECT_EQ(c.volume, engine->getVolume(AudioType_Music)) << c.in;
        p->setVolume(c.in);
        EXPECT_EQ(c.volume, p->getVolume()) << c.in;
        p->setPan(c.in);
        EXPECT_EQ(c.pan, p->getPan()) << c.in;
    }
    p->release();
}

TEST_F(AudioTest, ChannelVolumeReachesListedPlayersAndTheMix)
{
    tone("e", 1, 22050, 22050);
    SoundEngine* engine = startEngine();
    engine->setVolume(AudioType_Sfx, 1.0f);
    AudioPlayerSDL* p = player("ui", "e");
    p->setVolume(0.5f);
    p->play();
    // The effective volume is the player's own times its channel's: 0.5 * 1.0 here, then 0.5 * 0.5
    // = 0.25 once the channel is turned down. The player is already playing, so the change has to
    // reach it without another play.
    EXPECT_FLOAT_EQ(0.5f, p->getEffectiveVolume());
    engine->setVolume(AudioType_Sfx, 0.5f);
    EXPECT_FLOAT_EQ(0.25f, p->getEffectiveVolume());
    engine->setVolume(AudioType_Music, 0.1f);  // another channel
    EXPECT_FLOAT_EQ(0.25f, p->getEffectiveVolume());

    // The recording carries the decoded samples at the effective volume, left pan silences the right.
    p->setPan(-1.0f);
    output->advance(1000);
    int channels = 0, rate = 0;
    const std::vector<int16_t> source = stbDecode(bundle.file("sounds/e.ogg"), &channels, &rate);
    const std::vector<int16_t> mixed = output->samples();
    // The output is stereo even for a mono sound: 1000 frames give 2000 values, with the left one
    // at 2 * i and the right one at 2 * i + 1.
    ASSERT_EQ(2000u, mixed.size());
    for (size_t i = 0; i < 1000; ++i) {
        // A source sample of 10000 should arrive as 2500. The margin of 1.5 leaves room for
        // rounding to whole samples.
        ASSERT_NEAR(source[i] * 0.25, mixed[2 * i], 1.5) << i;
        ASSERT_EQ(0, mixed[2 * i + 1]) << i;
    }
    p->release();
}

TEST_F(AudioTest, PauseAllAndResumeAllRestoreEveryListedPlayer)
{
    tone("e", 1, 22050, 22050);
    SoundEngine* engine = startEngine();
    AudioPlayerSDL* a = player("ambient", "e");
    AudioPlayerSDL* b = player("ambient", "e");
    a->play();
    b->play();
    b->pause();
    // One player is already paused by hand here and the other is still playing; the call has to
    // cope with both.
    engine->pauseAll();
    EXPECT_EQ(kPaused, a->getState());
    output->advance(500);
    // Nothing was mixed between play and pauseAll, so the recording covers paused time only and
    // has to be silent throughout.
    for (int16_t s : output->samples()) {
        ASSERT_EQ(0, s);
    }
    // resumeAll does not remember who was paused before pauseAll: b, paused by hand, plays again
    // as well.
    engine->resumeAll();
    EXPECT_EQ(kPlaying, a->getState());
    EXPECT_EQ(kPlaying, b->getState());
    // Resuming a player whose channel was switched off meanwhile does nothing.
    a->pause();
    engine->setEnabled(AudioType_Sfx, false);
    a->resume();
    EXPECT_EQ(kStopped, a->getState());
    a->release();
    b->release();
}

TEST_F(AudioTest, APlayerStoppedAfterItsSoundEndedIsNotCountedDownTwice)
{
    tone("short", 1, 22050, 1000);
    tone("long", 1, 22050, 22050);
    SoundEngine* engine = startEngine();
    SoundPool* pool = engine->getSoundPool("ui");
    FinishedCounter counter;
    AudioPlayerSDL* a = player("ui", "short");
    AudioPlayerSDL* b = player("ui", "long");
    a->setFinishedCallback(&counter, audiofinished_selector(FinishedCounter::onFinished));
    a->play();
    b->play();
    // The sound has 1000 frames, so it is over for the mixer and its end task is waiting. The
    // player still counts as playing, because no frame has run yet.
    output->advance(1100);
    ASSERT_EQ(1u, director->pendingTaskCount());
    // This stop gives the pool's place back at once, while the end task is still queued. The count
    // falls from 2 to 1, the remaining one being b.
    a->stop();
    EXPECT_EQ(1, pool->getActivePlayers());
    // The late task now runs for a player that has already stopped. Counting down again would give
    // 0 although b is playing, and the callback stays silent because the sound was stopped by
    // hand.
    frame(1.0 / 60);
    EXPECT_EQ(1, pool->getActivePlayers());
    EXPECT_EQ(0, counter.count);
    EXPECT_TRUE(engine->isListed(b));

    // Stopped and started again before the task: the new sound goes on.
    b->stop();
    a->play();
    output->advance(1100);
    a->stop();
    a->play();
    // The waiting task belongs to the sound before the stop. It has to tell that sound from the
    // new one: the player alone does not show it, since the same player is playing again.
    frame(1.0 / 60);
    EXPECT_EQ(kPlaying, a->getState());
    EXPECT_EQ(1, pool->getActivePlayers());
    a->release();
    b->release();
}

TEST_F(AudioTest, StreamedM4aHoldingOggPlaysWithoutDecodingAndOtherM4aIsSilent)
{
    tone("both", 1, 22050, 3000, ".m4a");
    tone("both", 1, 22050, 3000, ".ogg");
    bundle.write("sounds/aac.m4a", "....ftypM4A not vorbis");
    bundle.write("sounds/damaged.m4a", testsupport::readFile(KELMORA_TEST_DATA_DIR "/damaged_setup.ogg"));
    SoundEngine* engine = startEngine();
    AudioPlayerSDL* streamed = player("ui", "both");
    EXPECT_TRUE(streamed->hasPlatformPlayer());
    streamed->play();
    EXPECT_EQ(kPlaying, streamed->getState());
    // Files with both extensions exist under this name. The missing resource shows that the player
    // streams and that no decoded copy was stored for the pool.
    EXPECT_EQ(nullptr, engine->getSoundResource("ui", "both"));
    output->advance(3100);
    frame(1.0 / 60);
    EXPECT_EQ(kStopped, streamed->getState());

    // Started only now, so the single line checked below comes from the file that is not Vorbis.
    testsupport::LogCapture log;
    AudioPlayerSDL* aac = player("ui", "aac");
    EXPECT_EQ(1u, log.lines().size());
    aac->play();
    EXPECT_EQ(kStopped, aac->getState());
    AudioPlayerSDL* damaged = player("ui", "damaged");
    EXPECT_FALSE(damaged->hasPlatformPlayer());
    damaged->release();
    streamed->release();
    aac->release();
}

// Sounds whose samples would pass the limit stay Ogg Vorbis in memory and are decoded while
// they play, to the same samples; shorter ones are decoded whole.
TEST_F(AudioTest, LongSoundsStreamFromTheirOggBytesWithTheDecodedSamples)
{
    // A stereo frame of 16-bit samples takes 4 bytes, so the limit divided by 4 is the limit in
    // frames. Adding or taking away 4000 frames puts the two sounds 16000 bytes above and below
    // it.
    const int longFrames = static_cast<int>(SoundResourceSDL_Buffer::kStreamedBytes / 4) + 4000;
    const int shortFrames = static_cast<int>(SoundResourceSDL_Buffer::kStreamedBytes / 4) - 4000;
    tone("theme", 2, 22050, longFrames);
    tone("jingle", 2, 22050, shortFrames);
    SoundEngine* engine = startEngine();
    engine->loadSound("music", "theme");
    engine->loadSound("music", "jingle");
    auto* theme = dynamic_cast<SoundResourceSDL_Buffer*>(engine->getSoundResource("music", "theme"));
    auto* jingle = dynamic_cast<SoundResourceSDL_Buffer*>(engine->getSoundResource("music", "jingle"));
    ASSERT_TRUE(theme && jingle);
    // A resource holds either decoded samples or the Ogg bytes, not both. For the long sound the
    // bytes have to equal the file, since the streaming decoder reads them later.
    EXPECT_FALSE(theme->getData());
    ASSERT_TRUE(theme->getOgg());
    EXPECT_EQ(testsupport::readFile(bundle.file("sounds/theme.ogg")),
              std::string(theme->getOgg()->begin(), theme->getOgg()->end()));
    EXPECT_EQ(2, theme->getChannels());
    EXPECT_EQ(22050, theme->getSampleRate());
    EXPECT_TRUE(jingle->getData());
    EXPECT_FALSE(jingle->getOgg());

    // The stream mixes exactly as the whole decoded file does.
    int channels = 0, rate = 0;
    const std::vector<int16_t> decoded = stbDecode(bundle.file("sounds/theme.ogg"), &channels, &rate);
    ASSERT_EQ(static_cast<size_t>(longFrames) * 2, decoded.size());
    auto block = std::make_shared<const std::vector<unsigned char>>(
        makeCafBlock(decoded.data(), decoded.size() / 2, channels, rate));
    // Two separate mixers with the same rate and gains, so that the only difference between them
    // is where the samples come from.
    AudioMixer whole(22050), streamed(22050);
    int ends = 0;
    whole.start(std::unique_ptr<AudioSource>(new CafSource(block)), 0.8f, 0.6f, nullptr);
    streamed.start(VorbisStreamSource::fromMemory(theme->getOgg(), 2, 22050), 0.8f, 0.6f,
                   [&ends](AudioMixer::VoiceId) { ++ends; });
    std::vector<int16_t> a(2 * 4096), b(2 * 4096);
    // The loop goes at least one whole block beyond the last frame. That covers the block in which
    // the sound runs out, the silence after it, and a possible second report of the end.
    for (int done = 0; done < longFrames + 4096; done += 4096) {
        whole.mix(a.data(), 4096);
        streamed.mix(b.data(), 4096);
        ASSERT_EQ(a, b) << "at frame " << done;
    }
    EXPECT_EQ(1, ends);

    // Through a player: it plays to its end, then again from the start.
    FinishedCounter counter;
    AudioPlayerSDL* p = player("music", "theme");
    ASSERT_TRUE(p->hasPlatformPlayer());
    p->setFinishedCallback(&counter, audiofinished_selector(FinishedCounter::onFinished));
    p->play();
    ASSERT_EQ(kPlaying, p->getState());
    // Stops 100 frames short of the end, so the callback must not have come yet. The next 200
    // frames cross the end by 100.
    output->advance(static_cast<size_t>(longFrames) - 100);
    frame(1.0 / 60);
    EXPECT_EQ(0, counter.count);
    output->advance(200);
    frame(1.0 / 60);
    EXPECT_EQ(1, counter.count);
    EXPECT_EQ(kStopped, p->getState());
    p->play();
    EXPECT_EQ(kPlaying, p->getState());
    output->advance(1000);
    const std::vector<int16_t> mixed = output->samples();
    // Looks at the last 1000 stereo frames, which are the replay. Had the stream stayed at its end
    // they would be silence; a tone passes through zero now and then, so more than half of the
    // values being non-zero is enough.
    EXPECT_GT(std::count_if(mixed.end() - 2000, mixed.end(), [](int16_t v) { return v != 0; }), 1000);
    p->release();
}

TEST_F(AudioTest, PlaySoundActionPlaysThroughTheEngine)
{
    tone("e", 1, 22050, 22050);
    SoundEngine* engine = startEngine();
    cocos2d::CCNode* node = cocos2d::CCNode::node();
    // With an unknown pool there is no player, and the action has to start without one.
    PlaySoundAction::actionWithSound("nopool", "e", 1.0f)->startWithTarget(node);
    EXPECT_TRUE(engine->getPlayers().empty());
    PlaySoundAction::actionWithSound("ui", "e", 0.4f)->startWithTarget(node);
    ASSERT_EQ(1u, engine->getPlayers().size());
    EXPECT_FLOAT_EQ(0.4f, engine->getPlayers()[0]->getVolume());
}

namespace {

// An output that reports an error and opens nothing, which forces the engine onto its silent
// backend.
class FailingOutput : public AudioOutput {
public:
    bool open(std::string* error) override
    {
        *error = "no device";
        return false;
    }
    int sampleRate() const override { return 0; }
    void setMixer(std::shared_ptr<AudioMixer>) override {}
    void close() override {}
};

}  // namespace

TEST_F(AudioTest, WithoutAnOutputTheSilentBackendServesBothChannels)
{
    // Installed before the engine starts, so that the engine meets the failure while it chooses
    // its backends.
    AudioOutput::install(std::make_shared<FailingOutput>());
    tone("e", 1, 22050, 1000);
    SoundEngine* engine = startEngine();
    EXPECT_TRUE(dynamic_cast<SoundBackendNullSound*>(engine->getBackend(AudioType_Sfx)));
    // Both channels share one backend object, not two of the same kind.
    EXPECT_EQ(engine->getBackend(AudioType_Sfx), engine->getBackend(AudioType_Music));
    AudioPlayer* p = engine->createAudioPlayer("ui", "e");
    ASSERT_TRUE(dynamic_cast<AudioPlayerNullSound*>(p));
    p->play();
    // The silent player accepts play but never reports itself as playing, so it cannot hold a
    // state that no mixer would end.
    EXPECT_EQ(kStopped, p->getState());
    engine->loadSound("ui", "e");
    EXPECT_TRUE(engine->getSoundResource("ui", "e"));  // a name, no samples
}

TEST(AudioMixerTest, ResamplesToTheOutputRateAndReportsTheEndOnce)
{
    const std::vector<int16_t> samples(1000, 16384);
    auto block = std::make_shared<const std::vector<unsigned char>>(makeCafBlock(samples.data(), 1000, 1, 22050));
    AudioMixer mixer(44100);
    int ends = 0;
    AudioMixer::VoiceId ended = 0;
    const AudioMixer::VoiceId id =
        mixer.start(std::unique_ptr<AudioSource>(new CafSource(block)), 1.f, 0.5f, [&](AudioMixer::VoiceId v) {
            ++ends;
            ended = v;
        });
    // 1000 frames at 22050 Hz become 2000 at 44100 Hz, so 1990 frames stay just before the end and
    // no end may be reported yet.
    std::vector<int16_t> out(2 * 1990);
    mixer.mix(out.data(), 1990);
    for (size_t i = 0; i < 1990; ++i) {
        ASSERT_NEAR(16383, out[2 * i], 1) << i;
        ASSERT_NEAR(8192, out[2 * i + 1], 1) << i;
    }
    EXPECT_EQ(0, ends);
    // Ten frames of sound are left, so the end falls inside this block. The callback gets the id
    // that start returned, and the voice is removed.
    mixer.mix(out.data(), 100);
    EXPECT_EQ(1, ends);
    EXPECT_EQ(id, ended);
    EXPECT_EQ(0u, mixer.voiceCount());
    // The voice is already gone, so stopping it by its old id reports false; a further mix must
    // not report the end again.
    EXPECT_FALSE(mixer.stop(id));
    mixer.mix(out.data(), 100);
    EXPECT_EQ(1, ends);
}

TEST(AudioMixerTest, LoudVoicesAreClippedNotWrapped)
{
    const std::vector<int16_t> samples(100, 30000);
    auto block = std::make_shared<const std::vector<unsigned char>>(makeCafBlock(samples.data(), 100, 1, 22050));
    AudioMixer mixer(22050);
    mixer.start(std::unique_ptr<AudioSource>(new CafSource(block)), 1.f, 1.f, nullptr);
    mixer.start(std::unique_ptr<AudioSource>(new CafSource(block)), 1.f, 1.f, nullptr);
    std::vector<int16_t> out(2 * 50);
    mixer.mix(out.data(), 50);
    // The two voices add up to 60000, above the 16-bit limit of 32767. A plain conversion to 16
    // bits would wrap to 60000 - 65536 = -5536, a loud click instead of a clipped peak.
    EXPECT_EQ(32767, out[10]);
}

// The mixing thread against the main thread (also run under ThreadSanitizer).
TEST_F(AudioTest, AudioThreadsMixWhileTheMainThreadPlaysAndStops)
{
    tone("short", 1, 22050, 300);
    tone("long", 2, 22050, 5000);
    // Streamed: its decoder is set up and runs on the mixing thread.
    tone("theme", 2, 22050, static_cast<int>(SoundResourceSDL_Buffer::kStreamedBytes / 4) + 1000);
    SoundEngine* engine = startEngine();
    std::atomic<bool> done{false};
    std::thread mixing([this, &done] {
        // At most 400 blocks of 64 frames are mixed, and the flag ends the loop earlier once the
        // main thread has finished its rounds.
        for (int i = 0; i < 400 && !done; ++i) {
            output->advance(64);
            std::this_thread::yield();
        }
    });
    FinishedCounter counter;
    // The remainders mix the cases: odd rounds use the short sound, the pan goes through -1, 0 and
    // 1, and each third round stops at once, pauses and resumes, or leaves the player playing
    // until its release.
    for (int round = 0; round < 60; ++round) {
        AudioPlayerSDL* a = player("ambient", round % 2 ? "short" : "long");
        a->setFinishedCallback(&counter, audiofinished_selector(FinishedCounter::onFinished));
        a->setPan(round % 3 - 1.0f);
        a->play();
        engine->setVolume(AudioType_Sfx, (round % 10) / 10.0f);
        if (round % 3 == 0) {
            a->stop();
        } else if (round % 3 == 1) {
            a->pause();
            a->resume();
        }
        // Every fourth round adds the streamed sound, and half of those are released without a
        // stop, while the mixing thread may still be reading from the decoder.
        if (round % 4 == 0) {
            AudioPlayerSDL* music = player("music", "theme");
            music->play();
            std::this_thread::yield();
            if (round % 8 == 0) {
                music->stop();
            }
            music->release();
        }
        frame(1.0 / 60);
        a->release();
    }
    done = true;
    // The thread has to be joined before its std::thread object goes, otherwise the program is
    // terminated. From here on the main thread is alone with the engine.
    mixing.join();
    // Stops whatever the rounds left playing; the frame after it runs end tasks still waiting,
    // which must not disturb the final counts.
    engine->setEnabled(AudioType_Sfx, false);
    engine->setEnabled(AudioType_Music, false);
    frame(1.0 / 60);
    EXPECT_TRUE(engine->getPlayers().empty());
    EXPECT_EQ(0, engine->getSoundPool("ambient")->getActivePlayers());
}

// The SDL2 device output with SDL's dummy driver: its own thread mixes, and a short sound ends
// by itself within a bounded wait.
TEST_F(AudioTest, SdlOutputOnTheDummyDriverMixesOnItsOwnThread)
{
    // Takes out any installed output, so that the engine opens a real SDL device.
    AudioOutput::install(nullptr);
    // Set before the engine starts, because SDL reads the driver's name when its audio is
    // initialised.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    tone("short", 1, 22050, 1100);
    SoundEngine* engine = startEngine();
    auto* backend = dynamic_cast<SoundBackendSDL*>(engine->getBackend(AudioType_Sfx));
    ASSERT_TRUE(backend) << "the dummy driver opened no device";
    FinishedCounter counter;
    AudioPlayerSDL* p = player("ui", "short");
    p->setFinishedCallback(&counter, audiofinished_selector(FinishedCounter::onFinished));
    p->play();
    ASSERT_EQ(kPlaying, p->getState());
    // Up to 300 waits of 10 ms, about 3 seconds, for a sound of 1100 / 22050 s, roughly 50 ms.
    // Each turn needs frame as well, since the callback comes from a task run on this thread.
    for (int i = 0; i < 300 && counter.count == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame(1.0 / 60);
    }
    EXPECT_EQ(1, counter.count);
    EXPECT_EQ(kStopped, p->getState());
    p->release();
}

namespace {

// A player that records what the engine asks of it.
class RecordingPlayer : public AudioPlayer {
public:
    // The log is borrowed: it has to outlive the player, which writes to it on each recorded call.
    RecordingPlayer(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void play() override {}
    void pause() override { m_log->push_back("pause " + m_name); }
    void resume() override { m_log->push_back("resume " + m_name); }
    // Takes itself off the engine's list while the engine is still walking it. That makes the
    // order of the walk matter, and the test below relies on it.
    void stop() override
    {
        m_log->push_back("stop " + m_name);
        SoundEngine::sharedInstance()->removePlayer(this);
    }
    void setVolume(float v) override
    {
        m_log->push_back("volume " + m_name);
        AudioPlayer::setVolume(v);
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

}  // namespace

TEST_F(AudioTest, TheEngineWalksItsPlayersInItsOrder)
{
    SoundEngine* engine = startEngine();
    std::vector<std::string> log;
    std::vector<RecordingPlayer*> players;
    for (const char* name : {"a", "b", "c"}) {
        RecordingPlayer* p = new RecordingPlayer(name, &log);
        p->init("ui", name);
        engine->addPlayer(p);
        // The repeated call must neither list the player twice nor keep an extra reference, which
        // the retain count at the end would show.
        engine->addPlayer(p);  // listed once
        players.push_back(p);
    }
    ASSERT_EQ(3u, engine->getPlayers().size());

    engine->setVolume(AudioType_Sfx, 0.75f);  // the stored value: nobody is touched
    EXPECT_TRUE(log.empty());
    engine->setVolume(AudioType_Sfx, 0.5f);
    engine->pauseAll();
    engine->resumeAll();
    EXPECT_EQ((std::vector<std::string>{"volume a", "volume b", "volume c", "pause a", "pause b", "pause c", "resume a",
                                        "resume b", "resume c"}),
              log);

    // Switching a channel off stops its players from the last listed to the first.
    log.clear();
    engine->setEnabled(AudioType_Sfx, false);
    // Each stop shortens the list during the walk. Going from the last to the first, a removal
    // does not move the players still to be visited; going forward, it would move the next one
    // into the place just handled.
    EXPECT_EQ((std::vector<std::string>{"stop c", "stop b", "stop a"}), log);
    EXPECT_TRUE(engine->getPlayers().empty());
    for (RecordingPlayer* p : players) {
        // Only the reference from new is left, so the engine has given back what it held, and the
        // release below destroys the player.
        EXPECT_EQ(1u, p->retainCount());
        p->release();
    }
}
