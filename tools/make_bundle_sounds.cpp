// Synthesises the game's sounds from a recipe table and writes them into a bundle folder:
// "<name>.ogg" (Ogg Vorbis, 22050 Hz; effects mono, music and loops stereo) below the given
// sounds folder, and "kelmora_notify.aif" (16-bit AIFF).
//
//   make-bundle-sounds SOUNDS_DIR [--only NAME ...]   write the sounds (or only the named ones)
//   make-bundle-sounds --list                        print "name channels loop|once" per sound
//   make-bundle-sounds --tone OUT.ogg CHANNELS RATE FRAMES   a sine test tone (for tests)
//
// Everything is computed from fixed seeds: two runs write identical bytes.
#include <vorbis/vorbisenc.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/numbers.h"
#include "sound_synth.h"

namespace {

using namespace bundlesounds;

// Each pair is a multiple of the note's base frequency and the strength of that partial. These
// lists serve as the timbre argument of tone; recipes with a one-off sound write theirs inline
// instead.
const std::vector<std::pair<double, double>> kFlute = {{1, 1}, {2, 0.25}, {3, 0.08}};
const std::vector<std::pair<double, double>> kBrass = {{1, 1}, {2, 0.6}, {3, 0.45}, {4, 0.25}, {5, 0.15}};
// Odd multiples only, which gives a hollower, more nasal colour than the full series in kBrass.
const std::vector<std::pair<double, double>> kReed = {{1, 1}, {3, 0.5}, {5, 0.3}, {7, 0.15}};

// Envelope for held notes: only the two ends are set, and everything else keeps the defaults of
// Env. Use it where a note should last for its given length, and strike where it should die away
// by itself.
Env pad(double attack, double release)
{
    Env e;
    e.attack = attack;
    e.release = release;
    return e;
}

// Envelope for hit or plucked sounds. The attack and release are fixed and very short, so decay
// alone sets how long the hit seems to last: 0.004 is used for a spark or click, 0.5 for falling
// rubble.
Env strike(double decay)
{
    Env e;
    e.attack = 0.003;
    e.decay = decay;
    e.release = 0.03;
    return e;
}

// A note sequence on one voice: (start beat, length in beats, midi note).
struct Note {
    // Counted from zero at the start of the sound. playFlute turns both beat values into seconds,
    // so one melody can be replayed at another speed by changing only beatSec.
    double beat;
    double length;
    int midi;
};

// Plays the notes as given, without sorting them or checking for overlap, since each carries its
// own start. With beatSec 0.25, the note {1, 2, 79} starts at 0.25 s and lasts 0.5 s. The
// transpose argument is in semitones, added before the pitch becomes a frequency.
void playFlute(Synth& s, const std::vector<Note>& notes, double beatSec, double amp, double pan, int transpose = 0)
{
    for (const Note& n : notes) {
        s.tone(n.beat * beatSec, n.length * beatSec, midiHz(n.midi + transpose), amp, pad(0.04, 0.08), kFlute, pan, 5.0,
               0.12);
    }
}

// Brass notes at equal steps, with the last one held. An empty list adds nothing.
void fanfare(Synth& s, double start, const std::vector<int>& midi, double step, double amp)
{
    for (size_t i = 0; i < midi.size(); ++i) {
        // Written as i + 1 == size because size() - 1 would wrap round for an empty list.
        const bool last = i + 1 == midi.size();
        // Notes before the last fill only nine tenths of their step, so repeated pitches stay
        // separate. The last lasts four steps, with a longer release and some vibrato. Six notes
        // at step 0.18 from 0.05 put the last at 0.95 s, running to 1.67 s, so the recipe must
        // render at least that much.
        s.tone(start + i * step, last ? step * 4 : step * 0.9, midiHz(midi[i]), amp, pad(0.02, last ? 0.4 : 0.04),
               kBrass, 0, 5.5, last ? 0.1 : 0);
    }
}

// Rising notes that are left ringing over one another and stop together, so that the run ends as a
// chord.
void arpeggio(Synth& s, double start, const std::vector<int>& midi, double step, double amp, double ring = 0.6)
{
    for (size_t i = 0; i < midi.size(); ++i) {
        // The length shrinks by one step for each note, which cancels the later start: all of them
        // end at start + ring + step * size. Four notes from 0.01 at step 0.09 with the default
        // ring end at 0.97 s. The decay is half the ring, so most of the sound has faded by then.
        s.tone(start + i * step, ring + step * (midi.size() - i), midiHz(midi[i]), amp, strike(ring * 0.5),
               {{1, 1}, {2, 0.3}, {4, 0.1}}, 0);
    }
}

// Imitates speech with a row of short gliding tones of random length and pitch. All the variation
// is drawn from the generator of the Synth, so the same seed gives the same babble. Adding,
// removing or reordering a draw changes every syllable after it.
void chatter(Synth& s, double baseHz, int syllables, double amp)
{
    // Running start time of the next syllable. It depends on the lengths and pauses drawn so far,
    // so the total duration is not fixed by the syllable count alone.
    double t = 0.02;
    for (int i = 0; i < syllables; ++i) {
        const double len = 0.09 + 0.1 * s.rng().unit();
        // The start pitch lies between 0.85 and 1.2 times baseHz when unit() runs from 0 to 1: for
        // 150 Hz, between 127.5 and 180 Hz. The end pitch below is taken relative to this one, so
        // a syllable may rise or fall.
        const double f0 = baseHz * (0.85 + 0.35 * s.rng().unit());
        const double f1 = f0 * (0.8 + 0.4 * s.rng().unit());
        // A vowel-like spectrum: strong low harmonics, a bump around the second formant.
        const double k = 1.0 + 2.0 * s.rng().unit();
        s.tone(t, len, f0, amp, pad(0.02, 0.04), {{1, 1}, {2, 0.7}, {3, 0.5}, {4 + k, 0.35}, {7 + k, 0.15}}, 0, 0, 0,
               f1);
        // One draw in four gives the longer gap, heard as a break between words; the others leave
        // just enough space to separate syllables.
        t += len + (s.rng().below(4) == 0 ? 0.12 : 0.02);
    }
}

// A tune of `bars` bars over the chord roots, with a pad, a plucked accompaniment, a melody and
// a soft drum; folded into a seamless loop.
void tune(Synth& s, int key, double bpm, const std::vector<int>& roots, bool minorFeel, double melodyAmp)
{
    // Length of a quarter note in seconds. Bars have four beats throughout, so at 96 bpm a beat is
    // 0.625 s and a bar 2.5 s.
    const double beat = 60.0 / bpm;
    const int bars = static_cast<int>(roots.size());
    // Semitone offsets of five-note scales, carried on into the next octave. With the half steps
    // left out, a randomly chosen note seldom clashes with the chord under it.
    const std::vector<int> major = {0, 2, 4, 7, 9, 12, 14, 16};
    const std::vector<int> minor = {0, 3, 5, 7, 10, 12, 15, 17};
    const std::vector<int>& scale = minorFeel ? minor : major;
    // Renders one bar beyond the progression. The index wraps, so the extra bar has the chord of
    // bar 0, and the fold at the end can lay it over the start without a change of harmony. It
    // also carries the tails of notes still sounding at the loop point.
    for (int bar = 0; bar < bars + 1; ++bar) {
        const int root = key + roots[bar % bars];
        const double t0 = bar * 4 * beat;
        // Chords on the second, third and sixth degree of the key (2, 4 and 9 semitones up) take a
        // minor third even in a major tune. On other roots minorFeel decides. In progA the root 9
        // therefore gets t = 3, while 0, 5 and 7 get t = 4.
        const bool third = (roots[bar % bars] % 12 == 9 || roots[bar % bars] % 12 == 2 || roots[bar % bars] % 12 == 4)
                               ? true
                               : minorFeel;
        const int t = third ? 3 : 4;
        // Pad chord.
        for (int iv : {0, t, 7}) {
            // The pad sits an octave below the root and lasts 0.3 s longer than the bar, so
            // neighbouring chords overlap instead of leaving a gap. The third is panned to one
            // side, the root and fifth to the other.
            s.tone(t0, 4 * beat + 0.3, midiHz(root + iv - 12), 0.10, pad(0.4, 0.5), {{1, 1}, {2, 0.2}},
                   iv == t ? 0.3 : -0.2, 4.0, 0.05);
        }
        // Bass.
        s.pluck(t0, 2 * beat, midiHz(root - 24), 0.45, 0.0, 0.998);
        // The second half of the bar moves to the fifth above the first bass note, as -17 is -24 +
        // 7. For a root of 62 the two notes are 38 and 45.
        s.pluck(t0 + 2 * beat, 2 * beat, midiHz(root - 17), 0.35, 0.0, 0.998);
        // Plucked broken chord in eighths.
        const int pattern[] = {0, 7, 12, t + 12, 7, 12, t, 7};
        // Eight eighth notes of half a beat each. They ring for one and a half beats, so about
        // three overlap, and they alternate between the two sides. The pattern must keep eight
        // entries to match this loop.
        for (int e = 0; e < 8; ++e) {
            s.pluck(t0 + e * beat / 2, beat * 1.5, midiHz(root + pattern[e]), 0.22, e % 2 ? 0.4 : -0.4);
        }
        // Drum on 1 and 3, a light tap on the off beats.
        Env d = strike(0.09);
        s.tone(t0, 0.3, 110, 0.35, d, {{1, 1}}, 0, 0, 0, 55);
        s.tone(t0 + 2 * beat, 0.3, 100, 0.28, d, {{1, 1}}, 0, 0, 0, 50);
        // Odd eighths are the off beats, halfway between the quarter notes.
        for (int e = 1; e < 8; e += 2) {
            s.noise(t0 + e * beat / 2, 0.06, 0.05, 0.2, strike(0.015), 0.25);
        }
        // Melody: scale steps near the chord, one or two notes a beat.
        double b = 0;
        // Fills the bar with notes of random length. The position b is in beats and starts again
        // at zero in each bar, so no melody note is tied across a bar line.
        while (b < 4) {
            // If below(3) picks evenly, half a beat comes up in 3 cases of 9, two beats in 2 and
            // one beat in 4. The second draw happens only when the first is not zero, so the
            // number of draws per note varies.
            const double len = s.rng().below(3) == 0 ? 0.5 : (s.rng().below(3) == 0 ? 2.0 : 1.0);
            // Steps are counted from the key, not from the root of the bar, so the melody keeps to
            // one scale while the chords change beneath it.
            const int step = scale[static_cast<size_t>(s.rng().below(static_cast<int>(scale.size())))];
            // Drawn after the pitch, so a rest uses up the same draws as a sounding note. Skipping
            // the pitch draw for rests would alter the rest of the tune.
            const bool rest = s.rng().below(7) == 0;
            if (!rest) {
                // The sounding length is cut at the bar line: a two-beat note starting at b = 3.5
                // is played for half a beat. The full length is still added to b below, which then
                // ends the loop.
                s.tone(t0 + b * beat, std::min(len, 4 - b) * beat, midiHz(key + 12 + step), melodyAmp, pad(0.03, 0.08),
                       kFlute, 0.1, 5.0, 0.1);
            }
            b += len;
        }
    }
    // The fold length leaves out the extra bar. Eight bars at 96 bpm loop after 20 s, though 22.5
    // s were composed. This has to come after all the notes, because it works on what has been
    // rendered.
    s.foldLoop(bars * 4 * beat);
}

// What a tune of eight bars renders: one bar more, folded into the start.
double tuneSeconds(double bpm)
{
    // Nine bars of four beats plus a small margin: 22.55 s at 96 bpm. The nine is tied to
    // progressions of eight roots; a longer one given to tune needs a larger number here.
    return 9 * 4 * 60.0 / bpm + 0.05;
}

// One stretch of noise over the whole sound. Its length is taken from the Synth, so it follows the
// seconds of the recipe, whereas layers added beside it have lengths of their own.
void ambience(Synth& s, double wind, double smooth, double wobbleHz)
{
    s.noise(0, s.seconds(), wind, smooth, pad(0.4, 0.6), 0, wobbleHz, 0.6);
}

// Selects both the channel count and the ending. Effect is mono; Music and Loop are stereo. Loop
// is also listed as "loop" and is finished with a different flag, since its end has to join its
// start.
enum class Kind { Effect, Music, Loop };

// One row of the sound table. The worker in main makes a Synth from kind, seconds and name, runs
// make on it, then scales the result with peak.
struct Recipe {
    // Path below the sounds folder without the extension, also the name that --only takes and the
    // source of the random seed, so renaming a sound changes its random details too. The pointer
    // is not owned: it must refer to text that outlives the table, such as a string literal.
    const char* name;
    Kind kind;
    double seconds;  // what the recipe renders; loops fold themselves shorter
    // Runs on a worker thread, possibly beside other recipes. It should touch only the Synth it
    // receives and values it has captured by copy.
    std::function<void(Synth&)> make;
    double peak = 0.8;
};

// Builds the table afresh. Its order is the order of --list, and it also settles ties when main
// sorts by length.
std::vector<Recipe> recipes()
{
    std::vector<Recipe> r;
    // Passes peak on explicitly, so the default written here is what a recipe without a peak gets,
    // not the one in Recipe.
    auto add = [&r](const char* name, Kind kind, double seconds, std::function<void(Synth&)> make, double peak = 0.8) {
        r.push_back({name, kind, seconds, std::move(make), peak});
    };

    // Music: bgm/ folder, stereo loops.
    const std::vector<int> progA = {0, 7, 9, 5, 0, 5, 7, 0};
    const std::vector<int> progB = {0, 5, 0, 7, 9, 5, 7, 0};
    const std::vector<int> progC = {9, 5, 0, 7, 9, 5, 7, 7};
    // The tempo appears twice and must be the same in both places: tuneSeconds sizes the buffer
    // from it and tune places the notes with it. The progression is captured by copy because the
    // local vector is gone by the time the recipe runs.
    add("bgm/bgm_menu", Kind::Loop, tuneSeconds(84), [=](Synth& s) { tune(s, 62, 84, progA, false, 0.22); });
    add("bgm/bgm_ingame_1", Kind::Loop, tuneSeconds(96), [=](Synth& s) { tune(s, 60, 96, progB, false, 0.2); });
    add("bgm/bgm_ingame_2", Kind::Loop, tuneSeconds(100), [=](Synth& s) { tune(s, 65, 100, progA, false, 0.2); });
    add("bgm/bgm_ingame_3", Kind::Loop, tuneSeconds(90), [=](Synth& s) { tune(s, 57, 90, progC, true, 0.2); });
    add("bgm/bgm_ingame_4", Kind::Loop, tuneSeconds(108), [=](Synth& s) { tune(s, 67, 108, progB, false, 0.18); });
    add("bgm/bgm_ingame_5", Kind::Loop, tuneSeconds(92), [=](Synth& s) { tune(s, 62, 92, progC, true, 0.2); });
    add(
        "bgm/sfx_environment_basic_birdsong_loop", Kind::Loop, 9.0,
        [](Synth& s) {
            ambience(s, 0.05, 0.97, 0.2);
            // Birds go on past the loop point at 8.0 s, so the folded tail has some calls in it
            // and the seam is not marked by silence. The gap is drawn again after each group of
            // one to four chirps.
            for (double t = 0.1; t < 8.6; t += 0.25 + 0.6 * s.rng().unit()) {
                const double f = 2500 + 1800 * s.rng().unit();
                const double pan = s.rng().bipolar() * 0.8;
                const int n = 1 + s.rng().below(4);
                for (int i = 0; i < n; ++i) {
                    s.chirp(t + i * 0.09, 0.07, f, f * (1.2 + 0.3 * s.rng().unit()), 0.15, pan);
                }
            }
            s.foldLoop(8.0);
        },
        0.6);
    add(
        "bgm/sfx_playeractions_ffw2_loop", Kind::Loop, 5.3,
        [](Synth& s) {
            const double beat = 60.0 / 160;
            // An eighth note is 0.1875 s here, so 28 of them reach 5.25 s of the 5.3 rendered. The
            // loop holds 24, a multiple of both the six notes and the two sides. The four extra
            // ones therefore repeat those at the start, onto which they are folded.
            for (int e = 0; e < 28; ++e) {
                const int notes[] = {62, 69, 74, 78, 74, 69};
                s.pluck(e * beat / 2, beat, midiHz(notes[e % 6]), 0.35, e % 2 ? 0.5 : -0.5);
                s.noise(e * beat / 2, 0.04, 0.08, 0.1, strike(0.01));
            }
            // The drone lasts 4.5 s, which is exactly the loop length of 12 beats of 0.375 s.
            s.tone(0, 4.5, 73.4, 0.15, pad(0.1, 0.1), {{1, 1}, {2, 0.5}, {3, 0.3}}, 0, 6, 0.08);
            s.foldLoop(12 * beat);
        },
        0.7);
    add(
        "bgm/sfx_playeractions_ffw_speedup", Kind::Music, 1.4,
        [](Synth& s) {
            s.tone(0, 1.4, 150, 0.3, pad(0.05, 0.3), {{1, 1}, {2, 0.5}, {3, 0.3}}, 0, 0, 0, 600);
            double t = 0, gap = 0.22;
            while (t < 1.3) {
                // Pitch and pan both follow the time: the note climbs one semitone every 0.1 s,
                // from 74 to at most 86, while the sound drifts from one side to the other.
                s.pluck(t, 0.2, midiHz(74 + static_cast<int>(t * 10)), 0.3, -0.3 + 0.5 * t);
                t += gap;
                // Each gap is 82 percent of the last, so the plucks crowd together. The lower
                // bound stops them from merging into a buzz and keeps the number of notes small.
                gap = std::max(0.04, gap * 0.82);
            }
        },
        0.7);
    add(
        "bgm/sfx_playeractions_ffw_slowdown", Kind::Music, 1.4,
        [](Synth& s) {
            s.tone(0, 1.4, 600, 0.3, pad(0.02, 0.4), {{1, 1}, {2, 0.5}, {3, 0.3}}, 0, 0, 0, 150);
            double t = 0, gap = 0.05;
            while (t < 1.2) {
                // The reverse of the speed-up: it starts at 86, where that one can end, and sinks
                // a semitone every 0.1 s while the gaps widen by a quarter each time.
                s.pluck(t, 0.25, midiHz(86 - static_cast<int>(t * 10)), 0.3, 0.3 - 0.5 * t);
                t += gap;
                gap *= 1.25;
            }
        },
        0.7);
    add("bgm/sfx_messages_mainquest_completed", Kind::Music, 4.0, [](Synth& s) {
        fanfare(s, 0.05, {60, 64, 67, 72, 67, 72}, 0.18, 0.3);
        // The held chord enters at 1.0 s, just after the last fanfare note begins at 0.95 s, so
        // the two blend. Only the fifth, 7, is odd and goes to the other side.
        for (int iv : {0, 4, 7, 12}) {
            s.tone(1.0, 2.9, midiHz(60 + iv), 0.12, pad(0.2, 1.2), kBrass, iv % 2 ? 0.4 : -0.4, 5, 0.08);
        }
        s.bell(1.0, 2.9, midiHz(84), 0.4, 0.2, 1.0);
        s.tone(0.9, 0.5, 90, 0.4, strike(0.15), {{1, 1}}, 0, 0, 0, 50);
    });

    // Ambient effects (mono).
    add("sfx_buildings_blacksmith", Kind::Effect, 1.6, [](Synth& s) {
        for (double t : {0.0, 0.55, 0.8}) {
            s.bell(t, 0.8, 1180, 0.7, 0, 0.35);
            s.noise(t, 0.04, 0.3, 0.1, strike(0.01));
        }
    });
    add("sfx_buildings_churchbell", Kind::Effect, 3.0, [](Synth& s) { s.bell(0, 3.0, midiHz(57), 1.0, 0, 1.6); });
    add("sfx_buildings_churchbell_fullhour", Kind::Effect, 5.5, [](Synth& s) {
        for (int i = 0; i < 3; ++i) {
            // Each stroke is shortened by its own start, so all three ring until 5.5 s, the full
            // length of the recipe. The strokes overlap, as those of a real bell do.
            s.bell(i * 1.5, 5.5 - i * 1.5, midiHz(55), 1.0, 0, 1.5);
        }
    });
    add("sfx_buildings_farm", Kind::Effect, 1.8, [](Synth& s) {
        // A cow's low call and a cowbell.
        s.tone(0.05, 1.1, 150, 0.6, pad(0.15, 0.35), {{1, 1}, {2, 0.8}, {3, 0.6}, {4, 0.3}, {5, 0.2}}, 0, 3, 0.3, 120);
        s.bell(1.2, 0.6, 900, 0.3, 0, 0.2);
    });
    add("sfx_buildings_jousting_collision", Kind::Effect, 1.2, [](Synth& s) {
        s.noise(0, 0.5, 0.8, 0.4, strike(0.08));
        s.knock(0, 140, 0.8);
        s.bell(0.01, 1.1, 700, 0.5, 0, 0.3);
        s.noise(0.05, 1.1, 0.15, 0.8, pad(0.2, 0.5));  // the crowd
    });
    add("sfx_buildings_jousting_start_fanfare", Kind::Effect, 2.4, [](Synth& s) {
        fanfare(s, 0.02, {67, 72, 76, 79, 76, 79}, 0.16, 0.5);
    });
    add("sfx_buildings_juicer", Kind::Effect, 1.5, [](Synth& s) {
        s.noise(0, 1.4, 0.4, 0.85, pad(0.1, 0.3), 0, 3, 0.8);
        for (double t = 0.1; t < 1.3; t += 0.12 + 0.1 * s.rng().unit()) {
            s.chirp(t, 0.05, 300 + 200 * s.rng().unit(), 700, 0.25);
        }
    });
    add("sfx_buildings_smelter", Kind::Effect, 2.0, [](Synth& s) {
        s.noise(0, 2.0, 0.6, 0.93, pad(0.3, 0.5), 0, 1.5, 0.4);
        for (double t = 0.05; t < 1.8; t += 0.05 + 0.2 * s.rng().unit()) {
            s.noise(t, 0.02, 0.25 + 0.2 * s.rng().unit(), 0.1, strike(0.004));
        }
    });
    add(
        "sfx_buildings_pasture", Kind::Effect, 1.2,
        [](Synth& s) {
            // A sheep's bleat: a nasal tone with a fast tremble.
            s.tone(0.02, 0.9, 320, 0.6, pad(0.05, 0.25), kReed, 0, 7.5, 0.45, 290);
        },
        0.55);
    add("sfx_buildings_sawmill", Kind::Effect, 1.8, [](Synth& s) {
        for (int i = 0; i < 4; ++i) {
            // Four strokes 0.42 s apart, each lasting 0.4 s, so there is a brief gap at each turn
            // of the blade. The pitch alternates between 180 and 200 Hz for the push and the pull.
            const double t = i * 0.42;
            s.tone(t, 0.4, 180 + 20 * (i % 2), 0.3, pad(0.05, 0.1), {{1, 1}, {2, 0.5}, {3, 0.33}, {4, 0.25}, {5, 0.2}});
            s.noise(t, 0.4, 0.35, 0.3, pad(0.05, 0.1));
        }
    });
    add("sfx_buildings_carpenter", Kind::Effect, 1.2, [](Synth& s) {
        for (double t : {0.0, 0.35, 0.7}) {
            s.knock(t, 320, 0.8);
        }
    });
    add(
        "sfx_environment_forest_wind", Kind::Effect, 4.0,
        [](Synth& s) {
            ambience(s, 0.5, 0.985, 0.35);
            s.noise(0, 4.0, 0.15, 0.9, pad(1.0, 1.0), 0, 0.8, 0.7);  // leaves
        },
        0.5);
    add(
        "sfx_environment_wind", Kind::Effect, 4.0,
        [](Synth& s) {
            ambience(s, 0.6, 0.99, 0.25);
            s.tone(0, 4.0, 420, 0.05, pad(1.2, 1.5), {{1, 1}}, 0, 0.3, 2.0);  // a soft whistle
        },
        0.5);
    add(
        "sfx_environment_river", Kind::Effect, 3.0,
        [](Synth& s) {
            ambience(s, 0.5, 0.9, 1.7);
            for (double t = 0.1; t < 2.8; t += 0.05 + 0.15 * s.rng().unit()) {
                const double f = 500 + 700 * s.rng().unit();
                s.chirp(t, 0.03, f, f * 1.8, 0.08);
            }
        },
        0.5);
    add(
        "sfx_environment_seashore", Kind::Effect, 4.0,
        [](Synth& s) {
            s.noise(0, 2.2, 0.8, 0.8, pad(1.0, 1.1));
            // The second wave starts at 1.8 s, before the first has ended at 2.2 s, so one swells
            // while the other draws back.
            s.noise(1.8, 2.2, 0.7, 0.8, pad(1.0, 1.1));
            s.noise(0, 4.0, 0.2, 0.97, pad(0.5, 0.5));
        },
        0.55);
    // One goose call, shared by the flock and the single bird. The last argument is 85 percent of
    // the starting pitch: 357 Hz for a call at 420. The recipes capture this lambda by copy, as it
    // is local to this function.
    auto honk = [](Synth& s, double t, double hz) {
        s.tone(t, 0.22, hz, 0.5, pad(0.02, 0.06), {{1, 1}, {2, 0.9}, {3, 0.8}, {4, 0.5}, {5, 0.4}, {6, 0.2}}, 0, 0, 0,
               hz * 0.85);
    };
    add("sfx_environment_geese", Kind::Effect, 1.6, [honk](Synth& s) {
        for (double t = 0.02; t < 1.3; t += 0.2 + 0.15 * s.rng().unit()) {
            honk(s, t, 380 + 120 * s.rng().unit());
        }
    });
    add("sfx_environment_goose_single", Kind::Effect, 0.7, [honk](Synth& s) {
        honk(s, 0.02, 420);
        honk(s, 0.3, 400);
    });
    add("sfx_menu_birds", Kind::Effect, 1.5, [](Synth& s) {
        for (int i = 0; i < 6; ++i) {
            s.chirp(0.02 + i * 0.2, 0.08, 2800 + 300 * (i % 3), 4200, 0.4);
            s.chirp(0.12 + i * 0.2, 0.06, 4000, 3000, 0.25);
        }
    });

    // Interface effects (mono).
    add(
        "sfx_playeractions_button_click", Kind::Effect, 0.12,
        [](Synth& s) {
            s.tone(0, 0.1, 1500, 0.5, strike(0.015));
            s.noise(0, 0.02, 0.3, 0.1, strike(0.004));
        },
        0.6);
    add("sfx_playeractions_place_building", Kind::Effect, 0.7, [](Synth& s) {
        s.knock(0, 90, 1.0);
        s.noise(0.01, 0.4, 0.3, 0.8, strike(0.1));
        s.tone(0.08, 0.5, midiHz(79), 0.25, strike(0.15), {{1, 1}, {2, 0.3}});
    });
    add("sfx_playeractions_build_road", Kind::Effect, 0.6, [](Synth& s) {
        for (double t : {0.0, 0.12, 0.26}) {
            s.noise(t, 0.15, 0.7, 0.5, strike(0.04));
        }
    });
    add("sfx_playeractions_demolish_building", Kind::Effect, 1.5, [](Synth& s) {
        s.noise(0, 1.45, 0.9, 0.92, strike(0.5));
        for (double t : {0.0, 0.2, 0.45, 0.7}) {
            s.knock(t, 70 + 30 * s.rng().unit(), 0.7);
        }
    });
    // Hammering on a construction site: three rhythms of wood and nail blows.
    add("sfx_playeractions_construction_site_1", Kind::Effect, 0.9, [](Synth& s) {
        for (double t : {0.0, 0.28, 0.56}) {
            s.knock(t, 260, 0.8);
        }
    });
    add("sfx_playeractions_construction_site_2", Kind::Effect, 0.9, [](Synth& s) {
        for (double t : {0.0, 0.18, 0.5}) {
            s.knock(t, 420, 0.7);
            s.tone(t, 0.12, 1900, 0.08, strike(0.05), {{1, 1}, {2.7, 0.4}});
        }
    });
    add("sfx_playeractions_construction_site_3", Kind::Effect, 0.9, [](Synth& s) {
        s.knock(0, 180, 0.9);
        s.noise(0.02, 0.3, 0.25, 0.85, strike(0.08));
        s.knock(0.42, 300, 0.6);
    });
    add(
        "sfx_playeractions_paper_pickup", Kind::Effect, 0.35,
        [](Synth& s) { s.noise(0, 0.3, 0.6, 0.05, pad(0.15, 0.12), 0, 30, 0.7); }, 0.6);
    add(
        "sfx_playeractions_paper_return", Kind::Effect, 0.35,
        [](Synth& s) {
            s.noise(0, 0.3, 0.6, 0.05, pad(0.03, 0.2), 0, 22, 0.7);
            s.knock(0.25, 400, 0.2);
        },
        0.6);
    add("sfx_playeractions_select_building", Kind::Effect, 0.5, [](Synth& s) {
        s.pluck(0, 0.45, midiHz(72), 0.7);
        s.pluck(0.08, 0.4, midiHz(79), 0.6);
    });
    add(
        "sfx_playeractions_snapshot", Kind::Effect, 0.4,
        [](Synth& s) {
            s.noise(0, 0.04, 0.8, 0.05, strike(0.01));
            s.tone(0, 0.05, 2500, 0.3, strike(0.01));
            s.noise(0.12, 0.05, 0.7, 0.1, strike(0.015));
            s.tone(0.12, 0.06, 1800, 0.3, strike(0.012));
        },
        0.6);
    add("sfx_playeractions_building_finished", Kind::Effect, 1.4, [](Synth& s) {
        arpeggio(s, 0.01, {72, 76, 79, 84}, 0.09, 0.35);
    });
    add("sfx_playeractions_building_repair", Kind::Effect, 1.0, [](Synth& s) {
        s.knock(0, 300, 0.6);
        s.knock(0.2, 320, 0.6);
        s.tone(0.4, 0.5, midiHz(76), 0.3, strike(0.2), {{1, 1}, {2, 0.3}}, 0, 0, 0, midiHz(81));
    });
    add("sfx_playeractions_buildings_instant", Kind::Effect, 1.2, [](Synth& s) {
        arpeggio(s, 0.01, {72, 76, 79, 84, 88, 91}, 0.05, 0.28, 0.5);
        s.noise(0, 1.1, 0.08, 0.02, pad(0.3, 0.6), 0, 12, 0.8);  // shimmer
    });
    add("sfx_playeractions_collect_coin", Kind::Effect, 0.6, [](Synth& s) {
        s.tone(0, 0.55, midiHz(83), 0.4, strike(0.12), {{1, 1}, {2.76, 0.3}, {5.4, 0.1}});
        s.tone(0.07, 0.5, midiHz(88), 0.4, strike(0.15), {{1, 1}, {2.76, 0.3}, {5.4, 0.1}});
    });
    add("sfx_playeractions_construction_site_1", Kind::Effect, 0.6, [](Synth& s) {
        s.knock(0, 260, 0.8);
        s.knock(0.28, 250, 0.6);
    });
    add("sfx_playeractions_construction_site_2", Kind::Effect, 0.7, [](Synth& s) {
        s.tone(0, 0.6, 220, 0.25, pad(0.05, 0.1), {{1, 1}, {2, 0.5}, {3, 0.33}});
        s.noise(0, 0.6, 0.4, 0.3, pad(0.05, 0.1), 0, 5, 0.6);
    });
    add("sfx_playeractions_construction_site_3", Kind::Effect, 0.6, [](Synth& s) {
        s.bell(0, 0.3, 1400, 0.4, 0, 0.1);
        s.knock(0.25, 330, 0.7);
    });
    add("sfx_messages_collect_reward", Kind::Effect, 1.2, [](Synth& s) {
        arpeggio(s, 0.01, {79, 84, 88, 91}, 0.07, 0.3);
        s.tone(0.02, 0.6, midiHz(95), 0.15, strike(0.2), {{1, 1}, {2.76, 0.3}});
    });
    add(
        "sfx_messages_quest_failed", Kind::Effect, 1.4,
        [](Synth& s) {
            const int notes[] = {67, 63, 60};
            for (int i = 0; i < 3; ++i) {
                s.tone(i * 0.3, i == 2 ? 0.9 : 0.32, midiHz(notes[i]), 0.35, pad(0.02, i == 2 ? 0.5 : 0.05), kReed, 0,
                       5, i == 2 ? 0.15 : 0);
            }
        },
        0.5);
    add("sfx_messages_sidequest_completed", Kind::Effect, 1.4, [](Synth& s) {
        playFlute(s, {{0, 0.5, 72}, {0.5, 0.5, 76}, {1, 2, 79}}, 0.25, 0.4, 0);
        s.pluck(0.25, 1.1, midiHz(60), 0.4);
    });
    add("sfx_messages_merchant_arrives", Kind::Effect, 1.6, [](Synth& s) {
        for (int i = 0; i < 5; ++i) {
            // Starts are 0.1 s apart and the lengths shrink to match, so all five bells fade out
            // at 1.4 s.
            s.bell(i * 0.1, 1.4 - i * 0.1, 1500 + 200 * (i % 2), 0.25, 0, 0.15);
        }
        playFlute(s, {{1, 1, 69}, {2, 2, 74}}, 0.2, 0.35, 0);
    });
    add("sfx_messages_alert_general", Kind::Effect, 0.8, [](Synth& s) {
        s.tone(0, 0.35, midiHz(76), 0.4, strike(0.15), {{1, 1}, {2, 0.3}});
        s.tone(0.18, 0.55, midiHz(76), 0.4, strike(0.2), {{1, 1}, {2, 0.3}});
    });
    add(
        "sfx_messages_alert_negative", Kind::Effect, 0.8,
        [](Synth& s) {
            s.tone(0, 0.3, midiHz(64), 0.4, pad(0.01, 0.05), kReed);
            s.tone(0.25, 0.5, midiHz(59), 0.4, pad(0.01, 0.3), kReed);
        },
        0.6);
    add("sfx_messages_alert_positive", Kind::Effect, 0.8, [](Synth& s) {
        s.tone(0, 0.3, midiHz(72), 0.4, strike(0.15), {{1, 1}, {2, 0.3}});
        s.tone(0.15, 0.6, midiHz(79), 0.4, strike(0.25), {{1, 1}, {2, 0.3}});
    });

    // Townsfolk (mono).
    add(
        "sfx_townies_chatter", Kind::Effect, 1.4, [](Synth& s) { chatter(s, 150, 7, 0.3); }, 0.6);
    // Base pitch and syllable count both come from the number: voice 1 has 108 Hz and 5 syllables,
    // voice 4 has 132 Hz and 4, voice 7 has 156 Hz and 7. The name also seeds the generator, so
    // voices with equal counts still differ in rhythm.
    for (int i = 1; i <= 7; ++i) {
        static const char* names[] = {
            "sfx_townies_chatter_male_deco_object_1", "sfx_townies_chatter_male_deco_object_2",
            "sfx_townies_chatter_male_deco_object_3", "sfx_townies_chatter_male_deco_object_4",
            "sfx_townies_chatter_male_deco_object_5", "sfx_townies_chatter_male_deco_object_6",
            "sfx_townies_chatter_male_deco_object_7"};
        // The names are counted from zero and the voices from one. The index is captured by copy,
        // as the loop variable no longer exists when the recipe runs. A further voice needs both a
        // new name and a higher loop limit.
        add(
            names[i - 1], Kind::Effect, 1.3, [i](Synth& s) { chatter(s, 100 + 8 * i, 4 + i % 4, 0.3); }, 0.6);
    }
    // Same scheme at a higher pitch, from 212 to 260 Hz, with 4 to 6 syllables.
    for (int i = 1; i <= 5; ++i) {
        static const char* names[] = {
            "sfx_townies_chatter_female_deco_object_1", "sfx_townies_chatter_female_deco_object_2",
            "sfx_townies_chatter_female_deco_object_3", "sfx_townies_chatter_female_deco_object_4",
            "sfx_townies_chatter_female_deco_object_5"};
        add(
            names[i - 1], Kind::Effect, 1.3, [i](Synth& s) { chatter(s, 200 + 12 * i, 4 + i % 3, 0.3); }, 0.6);
    }
    add(
        "sfx_townies_changing_clothes", Kind::Effect, 0.7,
        [](Synth& s) {
            s.noise(0, 0.45, 0.5, 0.3, pad(0.05, 0.2), 0, 16, 0.8);
            s.noise(0.35, 0.3, 0.4, 0.9, strike(0.08));
            s.chirp(0.4, 0.2, 600, 1400, 0.2);
        },
        0.6);
    return r;
}

// Turns the float samples into 16-bit ones, left and right interleaved when channels is 2. With
// one channel only the left side is read.
std::vector<int16_t> toPcm16(const Synth& s, int channels)
{
    std::vector<int16_t> out;
    out.reserve(s.frames() * channels);
    auto clip = [](float v) {
        // Full scale is 32767 on both sides, so -1.0 becomes -32767 and 0.5 becomes 16384 after
        // rounding. Values beyond full scale are held at the limits, as a plain cast could wrap
        // them to the opposite sign.
        const long x = std::lround(static_cast<double>(v) * 32767.0);
        return static_cast<int16_t>(std::max(-32768L, std::min(32767L, x)));
    };
    for (size_t i = 0; i < s.frames(); ++i) {
        out.push_back(clip(s.left()[i]));
        if (channels == 2) {
            out.push_back(clip(s.right()[i]));
        }
    }
    return out;
}

// Writes to a temporary name beside the target and renames it only once everything is written. A
// failed run thus leaves an existing file as it was, and a reader does not see half a file under
// the final name.
bool writeFile(const std::string& path, const std::string& bytes)
{
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered data may reach the disk only then. On any failure the
    // temporary file is removed.
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Ogg Vorbis through libvorbisenc; the stream serial comes from the name, so the bytes repeat.
bool encodeOgg(const std::vector<float>& left, const std::vector<float>& right, int channels, int rate,
               const std::string& name, std::string* out)
{
    // The left side sets the length. For stereo, right must hold at least as many samples; for
    // mono it is not read. The encoded bytes are appended to out, which is not cleared first.
    const size_t frames = left.size();
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Variable bit rate at quality 0.3. The encoder may refuse a combination of rate and channels,
    // and at this point only vi has been set up and needs clearing.
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The mask keeps the hash within a non-negative int. For --tone the name is the output path,
    // so the same tone written to two paths can differ in its serial number.
    ogg_stream_init(&os, static_cast<int>(hashName(name) & 0x7fffffff));

    auto append = [out](const ogg_page& page) {
        out->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Flush, unlike pageout, forces out pages that are not yet full. Vorbis needs the audio to
    // begin on a fresh page after the three headers, so this must finish before the first audio
    // packet goes in.
    while (ogg_stream_flush(&os, &page) != 0) {
        append(page);
    }

    const size_t chunk = 4096;
    size_t done = 0;
    bool eos = false;
    // Feeds the samples in chunks and drains the encoder after each. 10000 frames go in as 4096,
    // 4096 and 1808, then a round with n = 0 closes the stream. An empty sound goes straight to
    // that last round.
    while (!eos) {
        const size_t n = std::min(chunk, frames - done);
        if (n == 0) {
            // Writing zero samples tells the encoder that the input has ended. It then marks its
            // last packet, which is what finally sets eos; without this call the loop would not
            // finish.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The buffer holds one array per channel, not interleaved samples, and must be
            // requested again for every chunk.
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                buffer[0][i] = left[done + i];
                if (channels == 2) {
                    buffer[1][i] = right[done + i];
                }
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // Blocks do not match chunks one to one: the encoder looks ahead, so a chunk may yield
        // none or several. Each block passes through the bitrate stage before it comes out as
        // packets, which are then gathered into pages.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    append(page);
                    eos = ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    // Torn down in reverse order of dependence; vorbis_info comes last because the other Vorbis
    // structures refer to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

// Appends the lowest bytes of v, highest first: 22050 (hex 5622) in two bytes gives 56 22. Higher
// bits that do not fit are dropped without notice, so the caller picks a sufficient width, at most
// 8.
void putBE(std::string& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

// 80-bit IEEE extended, as AIFF stores the sample rate (whole numbers only).
void putExtended(std::string& out, unsigned rate)
{
    // Starts from the exponent for a mantissa whose top bit stands for 2^63, then lowers it by one
    // for each shift.
    int exponent = 16383 + 63;
    uint64_t mantissa = rate;
    // The format stores the leading 1 explicitly, so the number is shifted until its top bit is
    // set. A rate of 22050 takes 49 shifts, giving exponent 16397 (hex 400D) and a mantissa
    // starting AC 44. The rate must not be zero, as no shift would ever set that bit.
    while (!(mantissa & 0x8000000000000000ULL)) {
        mantissa <<= 1;
        --exponent;
    }
    putBE(out, static_cast<uint64_t>(exponent), 2);
    putBE(out, mantissa, 8);
}

// Builds the whole file in memory: a FORM container with a COMM chunk for the format and an SSND
// chunk for the samples. Every number is big-endian, hence putBE throughout.
std::string aiff16(const std::vector<int16_t>& pcm, int channels)
{
    // A frame is one sample per channel, so pcm must hold a whole number of frames.
    const uint32_t frames = static_cast<uint32_t>(pcm.size() / channels);
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string out = "FORM";
    // The size counts everything after this field: the type "AIFF", then both chunks with their
    // 8-byte headers. That comes to 46 + dataBytes, or 44146 for 22050 mono frames. Samples of two
    // bytes keep the chunk length even, so no padding byte is needed.
    putBE(out, 4 + (8 + 18) + (8 + 8 + dataBytes), 4);
    out += "AIFF";
    out += "COMM";
    // 18 bytes: channels 2, frame count 4, bits per sample 2 and the extended sample rate 10. The
    // fields must follow in just this order.
    putBE(out, 18, 4);
    putBE(out, static_cast<uint64_t>(channels), 2);
    putBE(out, frames, 4);
    putBE(out, 16, 2);
    putExtended(out, kRate);
    out += "SSND";
    putBE(out, 8 + dataBytes, 4);
    putBE(out, 0, 4);  // offset
    putBE(out, 0, 4);  // block size
    for (int16_t v : pcm) {
        putBE(out, static_cast<uint16_t>(v), 2);
    }
    return out;
}

// The daily-reward notification: a two-note chime.
Synth notifySound()
{
    // Kept out of the recipe table because it goes into another format and place. It is seeded
    // from its name in the same way as the recipes.
    Synth s(1, 1.0, hashName("kelmora_notify"));
    s.bell(0, 0.9, midiHz(84), 0.6, 0, 0.35);
    s.bell(0.15, 0.85, midiHz(91), 0.6, 0, 0.35);
    s.finish(0.7, true);
    return s;
}

// Creates the folder along with any missing parents. For "a/b/bgm" it tries "a/", "a/b/" and
// "a/b/bgm" in turn. The results of mkdir are ignored, since folders that already exist make it
// fail; the check at the end decides.
bool makeFolder(const std::string& path)
{
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        if (path[i] == '/' || i + 1 == path.size()) {
            ::mkdir(partial.c_str(), 0755);
        }
    }
    struct stat st;
    // Also catches a plain file standing where the folder should be.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The most frames of a test tone: ten minutes at the highest rate.
const long kMaxToneFrames = 10L * 60 * 96000;

// The command line: the table of options, and the sounds folder as its operand.
struct Options {
    // Empty means every sound. As a set, it takes a repeated name just once.
    std::set<std::string> only;
    bool list = false;
    // The four values as typed, checked only later in main. Empty means that --tone was not given.
    std::vector<std::string> tone;  // OUT.ogg CHANNELS RATE FRAMES
};

// Ties the options to the fields of o. The callbacks hold a reference to o, so it has to live as
// long as line is used for parsing.
void addOptions(cli::CommandLine& line, Options& o)
{
    line.value("--only", "NAME", "write only this sound (repeatable; --list names them)",
               [&o](const std::string& v, std::string*) {
                   o.only.insert(v);
                   return true;
               });
    line.flag("--list", "print \"name channels loop|once\" for every sound", [&o] { o.list = true; });
    line.values("--tone", {"OUT.ogg", "CHANNELS", "RATE", "FRAMES"},
                "write a sine test tone (440 Hz, the right side a fifth up; for tests)",
                [&o](const std::vector<std::string>& v, std::string*) {
                    o.tone = v;
                    return true;
                });
}

std::string usage()
{
    // The usage text comes from the same option table as the parsing, so the two agree. The
    // options object is there only to give the callbacks something to refer to.
    Options unused;
    cli::CommandLine line;
    addOptions(line, unused);
    return line.usage(
        std::vector<std::string>{"make-bundle-sounds SOUNDS_DIR [--only NAME ...]", "make-bundle-sounds --list",
                                 "make-bundle-sounds --tone OUT.ogg CHANNELS RATE FRAMES"},
        "Synthesises the game's sounds into the bundle's sounds folder.");
}

// Prints the complaint with the usage text and gives exit status 2, which main uses for wrong
// arguments. Status 1 stands for sounds that could not be written.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "make-bundle-sounds: %s\n%s", message.c_str(), usage().c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::vector<std::string> operands;
    std::string error;
    cli::CommandLine line;
    addOptions(line, options);
    if (!line.parseWithOperands(argc, argv, &operands, &error)) {
        return usageError(error);
    }
    // Tested before the operands are checked, so that asking for help works without a sounds
    // folder.
    if (line.helpAsked()) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    // One thing at a time: the sounds into a folder, the list, or a tone.
    const bool tone = !options.tone.empty();
    if (options.list || tone) {
        // Refuses --list or --tone together with a folder, with --only or with each other, instead
        // of quietly ignoring part of the command.
        if (!operands.empty() || !options.only.empty() || (options.list && tone)) {
            return usageError(std::string(options.list ? "--list" : "--tone") + " takes nothing else" +
                              (operands.empty() ? "" : " (not \"" + cli::excerpt(operands[0]) + "\")"));
        }
    } else if (operands.size() != 1 || operands[0].empty()) {
        // The sounds go below the folder given: no folder (which would put them at the file
        // system's root) is refused.
        return usageError(operands.empty() ? "no sounds folder given"
                          : operands.size() > 1
                              ? "one sounds folder only (not also \"" + cli::excerpt(operands[1]) + "\")"
                              : "\"\" is no sounds folder");
    }
    const std::vector<Recipe> table = recipes();
    if (options.list) {
        for (const Recipe& r : table) {
            std::printf("%s %d %s\n", r.name, r.kind == Kind::Effect ? 1 : 2, r.kind == Kind::Loop ? "loop" : "once");
        }
        // Added by hand as it is not in the table. This entry carries its extension, and --only
        // expects it spelled that way.
        std::printf("kelmora_notify.aif 1 once\n");
        return 0;
    }
    if (tone) {
        // A test tone: a 440 Hz sine, the right side a fifth up.
        const std::string& out = options.tone[0];
        long long channels = 0;
        long long rate = 0;
        long long frames = 0;
        // The bounds are checked before the narrowing casts to int and before any memory is set
        // aside for the samples.
        if (!cli::parseWhole(options.tone[1], 1, 2, &channels) ||
            !cli::parseWhole(options.tone[2], 8000, 96000, &rate)) {
            return usageError("--tone takes 1 or 2 channels and a rate of 8000 to 96000");
        }
        if (!cli::parseWhole(options.tone[3], 1, kMaxToneFrames, &frames)) {
            return usageError("--tone takes 1 to " + std::to_string(kMaxToneFrames) + " frames");
        }
        // Both sides are filled even for one channel; encodeOgg then ignores the right one.
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        for (long long i = 0; i < frames; ++i) {
            // Half of full scale leaves headroom for the lossy encoding. The factors are
            // multiplied as doubles from the left, so i takes part in no integer overflow or
            // integer division.
            left[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * kPi * 440.0 * i / rate));
            right[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * kPi * 660.0 * i / rate));
        }
        std::string bytes;
        if (!encodeOgg(left, right, static_cast<int>(channels), static_cast<int>(rate), out, &bytes) ||
            !writeFile(out, bytes)) {
            std::fprintf(stderr, "make-bundle-sounds: cannot write %s\n", out.c_str());
            return 1;
        }
        return 0;
    }
    const std::string folder = operands[0];
    const std::set<std::string>& only = options.only;
    // Every name given is a sound of the table (or the notification sound).
    for (const std::string& name : only) {
        // An unknown name stops the run before any folder or file is made, so a misspelt --only
        // has no side effects.
        bool known = name == "kelmora_notify.aif";
        for (const Recipe& r : table) {
            known = known || name == r.name;
        }
        if (!known) {
            std::fprintf(stderr, "make-bundle-sounds: no sound is named %s (--list names them)\n", name.c_str());
            return 2;
        }
    }
    // Creates the sounds folder too, as the parent of bgm, even if only effects that lie outside
    // bgm were asked for.
    if (!makeFolder(folder + "/bgm")) {
        std::fprintf(stderr, "make-bundle-sounds: cannot create %s/bgm\n", folder.c_str());
        return 1;
    }
    // Each sound is independent: a few threads share the table.
    std::vector<const Recipe*> todo;
    for (const Recipe& r : table) {
        if (only.empty() || only.count(r.name)) {
            todo.push_back(&r);
        }
    }
    // The longest first, so that the threads finish together.
    std::stable_sort(todo.begin(), todo.end(),
                     [](const Recipe* a, const Recipe* b) { return a->seconds > b->seconds; });
    // Index of the next sound to hand out. The atomic increment gives every caller a different
    // index, so no lock is needed, and a free thread simply takes the next one.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // After a failure no thread starts another sound, but those already being made run to
        // their end.
        for (size_t i = next++; i < todo.size() && !failed; i = next++) {
            const Recipe& r = *todo[i];
            const int channels = r.kind == Kind::Effect ? 1 : 2;
            // The seed depends on the name only, not on the thread or the place in the table, so
            // sorting or adding recipes does not change the seed of another one.
            Synth s(channels, r.seconds, hashName(r.name));
            r.make(s);
            // Comes after make and before encoding, since it works on the complete sound. Loops
            // pass false, the others true.
            s.finish(r.peak, r.kind != Kind::Loop);
            std::string bytes;
            const std::string path = folder + "/" + r.name + ".ogg";
            if (!encodeOgg(s.left(), s.right(), channels, kRate, r.name, &bytes) || !writeFile(path, bytes)) {
                std::fprintf(stderr, "make-bundle-sounds: cannot write %s\n", path.c_str());
                failed = true;
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, which the lower bound turns
    // into one thread. More than four are not used.
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    // Starts at 1 because the main thread works as well: four threads means three in the pool, and
    // one means an empty pool.
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    // The workers use local variables of main by reference, so they must be joined before any
    // return. Only then is failed final.
    for (std::thread& t : pool) {
        t.join();
    }
    if (failed) {
        return 1;
    }
    // Made last, on the main thread, and only if all the sounds before it could be written.
    if (only.empty() || only.count("kelmora_notify.aif")) {
        const Synth s = notifySound();
        const std::string path = folder + "/kelmora_notify.aif";
        if (!writeFile(path, aiff16(toPcm16(s, 1), 1))) {
            std::fprintf(stderr, "make-bundle-sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
