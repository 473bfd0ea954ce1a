#pragma once
// Player actions in tests: a kind's answer replaced for a while, and the actions the door
// carried out, heard while a listener lives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/action.h"

namespace testsupport {

// A player action kind that answers with one code while the stand-in lives: to queries, and
// to executions unless `applyAsKept` (then only a query meets the stand-in).
class ActionKindStandIn {
public:
    ActionKindStandIn(std::string const& kind, game::ActionResult::Code code, bool applyAsKept = false)
    {
        game::ActionKind const* found = game::findActionKind(kind);
        if (!found) {
            ADD_FAILURE() << "no action kind \"" << kind << "\"";
            return;
        }
        kept = *found;
        game::ActionKind standIn = kept;
        standIn.run = [code, applyAsKept, run = kept.run](game::GameInstance& g, std::vector<std::string> const& w,
                                                          game::ActionMode mode) {
            if (applyAsKept && mode == game::ActionMode::Apply) return run(g, w, mode);
            game::ActionResult r;
            r.code = code;
            r.reason = "the stand-in says no";
            return r;
        };
        game::registerActionKind(standIn);
    }
    ~ActionKindStandIn()
    {
        if (kept.run) game::registerActionKind(kept);
    }
    ActionKindStandIn(ActionKindStandIn const&) = delete;
    ActionKindStandIn& operator=(ActionKindStandIn const&) = delete;

private:
    game::ActionKind kept;
};

// The words of every action the door carries out while this lives (the door's recorder).
class HeardActions {
public:
    HeardActions()
    {
        game::setActionRecorder([this](game::GameInstance&, game::Action const& a) { heard.push_back(a.text()); });
    }
    ~HeardActions() { stop(); }
    // Hears no more (what was heard stays).
    void stop() { game::setActionRecorder(nullptr); }
    HeardActions(HeardActions const&) = delete;
    HeardActions& operator=(HeardActions const&) = delete;

    std::vector<std::string> heard;
};

}  // namespace testsupport
