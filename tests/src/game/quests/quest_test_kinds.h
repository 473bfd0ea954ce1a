/*
 * Gives quest tests an objective they can switch by hand and a reward whose effect they can read
 * back. TestKinds registers both with the XML parser, so it must exist before a quest using them
 * is parsed. FlagObjective then creates a FlagTracker, whose hold() moves it between Running and
 * Succeeded. NoteReward writes to the list behind appliedNotes(), which TestKinds empties when it
 * is built and destroyed so that notes do not leak from one test into the next.
 */
#pragma once
// Small objective and reward kinds for quest tests. "flag" objectives are set by the test
// through their trackers; "note" rewards append their text to a shared log when applied.
#include <string>
#include <vector>

#include "game/quests/quest.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/datachunk.h"

namespace questtest {

// Every applied "note" reward, in order.
inline std::vector<std::string>& appliedNotes()
{
    // A local static of an inline function is one object for the whole program, so test sources
    // linked together share this list.
    static std::vector<std::string> notes;
    return notes;
}

class FlagObjective : public game::Objective {
public:
    bool parse(game::QuestAttributes const& attributes) override
    {
        auto it = attributes.find("count");
        if (it != attributes.end()) {
            // Without a count the target keeps its default of 1. A count below 1 fails the parse:
            // "0" is refused, "5" gives a target of 5.
            double n = 0;
            if (!game::parseLeadingNumber(it->second, &n) || n < 1) {
                return false;
            }
            target = static_cast<float>(n);
        }
        it = attributes.find("revertible");
        revertible = it != attributes.end() && it->second == "true";
        it = attributes.find("initial");
        initiallyHeld = it != attributes.end() && it->second == "held";
        return true;
    }
    float getTargetValue() const override { return target; }
    game::ObjectiveTracker* createTracker(game::QuestTracker* tracker) const override;
    bool isRevertible() const override { return revertible; }

    float target = 1.0f;
    bool revertible = false;
    bool initiallyHeld = false;
};

// Holds a counter that it saves; `initial="held"` makes it satisfied when initialised.
class FlagTracker : public game::ObjectiveTracker {
public:
    FlagTracker(game::QuestTracker* owner, FlagObjective const* objective) : ObjectiveTracker(owner, objective) {}
    void initialize(game::GameInstance* game) override
    {
        // The flag is set before setState(), because the owning quest can react to the new state
        // before this call returns.
        ObjectiveTracker::initialize(game);
        initialised = true;
        if (static_cast<FlagObjective const*>(getObjective())->initiallyHeld) {
            setState(game::QuestState_Succeeded);
        }
    }
    void stopWatching() override { stopped = true; }
    bool serialize(game::DataChunk* chunk) const override
    {
        chunk->write(counter);
        chunk->write(static_cast<int32_t>(getState()));
        return true;
    }
    // Re-checks by taking the saved state back.
    bool deserialize(game::DataChunk* chunk) override
    {
        int32_t state = 0;
        // Reads in the order serialize() wrote: counter, then state. If only the state is missing,
        // counter has already been replaced.
        if (!chunk->read(&counter) || !chunk->read(&state)) return false;
        // A saved state other than Succeeded comes back as Running.
        hold(state == game::QuestState_Succeeded);
        return true;
    }
    void hold(bool held) { setState(held ? game::QuestState_Succeeded : game::QuestState_Running); }

    int counter = 0;
    bool initialised = false;
    bool stopped = false;
};

// Defined down here because FlagTracker must be a complete type before it can be constructed.
inline game::ObjectiveTracker* FlagObjective::createTracker(game::QuestTracker* tracker) const
{
    return new FlagTracker(tracker, this);
}

class NoteReward : public game::Reward {
public:
    bool parse(game::QuestAttributes const& attributes) override
    {
        auto it = attributes.find("text");
        if (it == attributes.end() || it->second.empty()) {
            return false;
        }
        text = it->second;
        // Presence alone counts, so finishes='false' sets it too.
        finishes = attributes.count("finishes") > 0;
        return true;
    }
    bool apply(game::GameInstance*) override
    {
        appliedNotes().push_back(text);
        return true;
    }
    bool finishesQuestInstantly() const override { return finishes; }

    std::string text;
    bool finishes = false;
};

// Registers the test kinds for the lifetime of a test.
struct TestKinds {
    TestKinds()
    {
        game::QuestDB_XmlParser::registerObjective("flag", [] { return new FlagObjective(); });
        game::QuestDB_XmlParser::registerReward("note", [] { return new NoteReward(); });
        appliedNotes().clear();
    }
    ~TestKinds()
    {
        game::QuestDB_XmlParser::unregisterObjective("flag");
        game::QuestDB_XmlParser::unregisterReward("note");
        game::QuestDB_XmlParser::setFileReader(nullptr);
        appliedNotes().clear();
    }
};

// The cast is unchecked, so the tracker must come from a flag objective; an index out of range
// throws from at().
inline FlagTracker* flag(std::vector<game::ObjectiveTracker*> const& trackers, size_t i)
{
    return static_cast<FlagTracker*>(trackers.at(i));
}

}  // namespace questtest
