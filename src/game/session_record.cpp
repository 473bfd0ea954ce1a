/*
 * Writes a played session as a text file of timed commands. One recorder at most exists, held by
 * current(); start() creates it and hooks it to the game's actions, and stop() unhooks it, adds
 * the replay line and closes the file. Commands pass through writeAt, which drops them until
 * gameOpening has written the header and again once the record has ended.
 */
#include "game/session_record.h"

#include <memory>

#include "game/action.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"

namespace game {

namespace {

std::unique_ptr<SessionRecorder>& current()
{
    static std::unique_ptr<SessionRecorder> recorder;
    return recorder;
}

}  // namespace

std::string sessionTime(double seconds)
{
    // Steps of 1/64 s have at most six decimals.
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    // 1.5 is printed as "1.500000" and becomes "1.5"; 2 becomes "2." here and loses its point
    // below. The point stops the loop, so zeros of the whole part, as in 10, survive.
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

SessionRecorder* SessionRecorder::active()
{
    return current().get();
}

bool SessionRecorder::start(std::string const& path, unsigned seed, std::function<void(unsigned)> reseed,
                            std::string* error)
{
    // A running record is closed first, even if the new file then fails to open.
    stop();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        *error = "cannot write the action record " + path;
        return false;
    }
    // The constructor is private, so std::make_unique could not be used here.
    current().reset(new SessionRecorder());
    SessionRecorder& r = *current();
    r.file = f;
    r.path = path;
    r.seed = seed;
    r.reseed = std::move(reseed);
    r.write("# Player actions recorded by kelmora --record-actions, at game seconds since the game opened.");
    setActionRecorder([](GameInstance&, Action const& action) {
        if (SessionRecorder* self = active()) {
            self->writeAt(action.text());
        }
    });
    return true;
}

bool SessionRecorder::stop()
{
    // Moving the recorder out makes active() null from here on.
    std::unique_ptr<SessionRecorder> r = std::move(current());
    if (!r) {
        return true;
    }
    setActionRecorder(nullptr);
    if (r->started) {
        r->write("# replay: run-town " + r->options + " --seconds " + sessionTime(r->seconds()) + " --commands " +
                 r->path);
    }
    // Closed in a statement of its own, so an earlier write error cannot skip it.
    const bool closed = std::fclose(r->file) == 0;
    return closed && !r->failed;
}

void SessionRecorder::write(std::string const& line)
{
    // Flushed line by line, so the record so far survives a crash. An error is kept and reported
    // by stop().
    if (std::fputs((line + "\n").c_str(), file) < 0 || std::fflush(file) != 0) {
        failed = true;
    }
}

void SessionRecorder::writeAt(std::string const& command)
{
    if (recording()) {
        write(sessionTime(seconds()) + " " + command);
    }
}

void SessionRecorder::gameOpening(SaveGame const& save)
{
    if (ended) {
        return;
    }
    if (started) {
        if (save.getType() == SaveGameType_Slot) {
            writeAt("load " + std::to_string(save.getSlot()));
        } else if (save.getType() == SaveGameType_Autosave) {
            writeAt("load autosave");
        } else {
            write("# another scenario opened at game second " + sessionTime(seconds()) + ": the record ends here");
            ended = true;
        }
        // A loaded game starts at normal speed.
        speed = 1;
        return;
    }
    started = true;
    // The first game decides the options; what is neither scenario nor autosave counts as a slot.
    if (Scenario const* scenario = dynamic_cast<Scenario const*>(&save)) {
        options = "--scenario " + scenario->getMapFile();
    } else if (save.getType() == SaveGameType_Autosave) {
        options = "--autosave --data COPY-OF-THE-GAME'S-DATA-FOLDER";
    } else {
        options = "--slot " + std::to_string(save.getSlot()) + " --data COPY-OF-THE-GAME'S-DATA-FOLDER";
    }
    options += " --seed " + std::to_string(seed) + " --dt " + sessionTime(kStep);
    write("# run-town " + options);
    if (reseed) {
        reseed(seed);
    }
}

void SessionRecorder::speedChanged(int newSpeed)
{
    // Repeated reports of one speed write nothing. After 640 steps, a change to 5 gives "10 speed
    // 5".
    if (newSpeed != speed) {
        speed = newSpeed;
        writeAt("speed " + std::to_string(newSpeed));
    }
}

void SessionRecorder::saved(int type, int slot)
{
    if (type == SaveGameType_Slot) {
        writeAt("save " + std::to_string(slot));
    } else if (type == SaveGameType_Autosave) {
        writeAt("save autosave");
    }
}

}  // namespace game
