#pragma once
// The record of a played session in run-town's command language: every player action the game
// carries out (through the door of action.h), every save and load of a slot and every change of
// the game's speed, each at its game time. Game time is counted in fixed steps of `kStep`
// seconds while a session is recorded (the map steps the game by them), so that run-town, run
// with the same step ("--dt"), the same scenario and seed, replays the session step by step.
//
// The file starts when the first game opens: a header naming run-town's options for the
// replay, the generators seeded with the session's seed. A later game from a slot is a "load";
// one from a scenario ends the record (run-town follows one scenario).
#include <cstdio>
#include <functional>
#include <string>

namespace game {

class GameInstance;
class SaveGame;

class SessionRecorder {
public:
    // The game time of one step (exact in float and in decimals).
    static constexpr float kStep = 1.0f / 64.0f;
    // The fast-forward speed: a step at it uses kStep / kFastSpeed of the fast-forward time
    // bought, in the map and in run-town alike.
    static constexpr int kFastSpeed = 5;

    // The recorder of this process; null while none records.
    static SessionRecorder* active();

    // Starts recording into `path` (created or emptied); `reseed` seeds the rules' generators
    // with `seed` when the first game opens. False (and why) when the file cannot be written.
    // The recorder is then the active one.
    static bool start(std::string const& path, unsigned seed, std::function<void(unsigned)> reseed, std::string* error);
    // Ends the record with a last comment naming the replay's length; no recorder is active
    // afterwards. False when the file could not be written in full.
    static bool stop();

    // A game is about to be built from `save` (before the model draws anything).
    void gameOpening(SaveGame const& save);
    // One step of kStep seconds of game time has passed.
    void stepped() { ++steps; }
    // The game's speed changed (1 or kFastSpeed).
    void speedChanged(int speed);
    // The game was saved (SaveGameType_Slot or SaveGameType_Autosave, and the slot).
    void saved(int type, int slot);
    // The game time of the session so far.
    double seconds() const { return static_cast<double>(steps) * kStep; }
    // Whether the lines go to the file (a game of the session is open).
    bool recording() const { return started && !ended; }

private:
    SessionRecorder() = default;
    void write(std::string const& line);
    void writeAt(std::string const& command);

    std::FILE* file = nullptr;
    std::string path;
    unsigned seed = 0;
    std::function<void(unsigned)> reseed;
    long long steps = 0;
    std::string options;  // run-town's options for the replay, without --seconds
    bool started = false;
    bool ended = false;
    bool failed = false;
    int speed = 1;
};

// The time of a step count as a command's time stamp: the shortest decimal text of the exact value.
std::string sessionTime(double seconds);

}  // namespace game
