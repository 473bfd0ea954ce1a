#pragma once
// A player action kind that answers with one code, to queries and executions alike, while the
// stand-in lives: for tests of screens that show what the door answers.
#include <string>
#include <vector>

#include "game/action.h"

namespace testsupport {

class ActionKindStandIn {
public:
    ActionKindStandIn(std::string const& kind, game::ActionResult::Code code) : kept(*game::findActionKind(kind))
    {
        game::ActionKind standIn = kept;
        standIn.run = [code](game::GameInstance&, std::vector<std::string> const&, game::ActionMode) {
            game::ActionResult r;
            r.code = code;
            r.reason = "the stand-in says no";
            return r;
        };
        game::registerActionKind(standIn);
    }
    ~ActionKindStandIn() { game::registerActionKind(kept); }
    ActionKindStandIn(ActionKindStandIn const&) = delete;
    ActionKindStandIn& operator=(ActionKindStandIn const&) = delete;

private:
    game::ActionKind kept;
};

}  // namespace testsupport
