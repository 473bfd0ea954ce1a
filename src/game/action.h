#pragma once
// A player action as a value, and the one door it goes through. An action is its kind and its
// arguments, each a word of run-town's command language ("place building_farm 14 14",
// "repair 20 27", "tax 0.8"); a building is named by a tile it stands on, a unit by its number
// among the map's units. The screens, quest rewards, run-town and tests make actions and hand
// them to executeAction, which checks, applies (through the player action functions) and then
// tells the game's action recorder. queryAction answers whether the action would be carried
// out now, changing nothing: the same procedure run in ActionMode::Check, so that whatever the
// screens show as possible is what a tap carries out.
//
// The kinds are registered by name: the model's own (player_actions.h, construction_actions.h,
// trade.h) when the registry is first used, the content's by the content.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/map/coordinate.h"
#include "game/player_actions.h"

namespace game {

struct Action {
    std::string kind;
    std::vector<std::string> args;

    Action() = default;
    Action(std::string kind_, std::vector<std::string> args_ = {}) : kind(std::move(kind_)), args(std::move(args_)) {}
    // "KIND ARG ARG ..."
    std::string text() const;
    // The words of a line (split at white space): the first is the kind.
    static Action fromWords(std::vector<std::string> const& words);
    // The action of a line of such words ("tax 0.5"); an empty kind for a blank line.
    static Action fromLine(std::string const& line);
};

// What a kind of action does. `checkWords` sees the arguments only (their number is checked
// before: one of `arities`) and names what is wrong with them, empty when nothing is; `run`
// gets arguments that passed it and the mode: Apply carries the action out, Check makes every
// check Apply makes and changes nothing (queryAction).
struct ActionKind {
    std::string name;
    std::vector<size_t> arities;
    std::function<std::string(std::vector<std::string> const&)> checkWords;
    std::function<ActionResult(GameInstance&, std::vector<std::string> const&, ActionMode)> run;
};

// Adds or replaces a kind.
void registerActionKind(ActionKind kind);
// Null for a kind nobody registered.
ActionKind const* findActionKind(std::string const& name);

// What is wrong with the action's words (an unknown kind, a wrong number of arguments, a
// catalogue name or number that is none); empty when the action is well formed.
std::string checkAction(Action const& action);
// Whether the action would be carried out now (NotAllowed with the reason of checkAction
// for an ill-formed one); changes nothing.
ActionResult queryAction(GameInstance& game, Action const& action);
// Carries the action out, or refuses it (changing nothing). Every action carried out is
// handed to the action recorder, with the game.
ActionResult executeAction(GameInstance& game, Action const& action);

// Hears every action executeAction carried out (one at a time: null for none).
using ActionRecorder = std::function<void(GameInstance&, Action const&)>;
void setActionRecorder(ActionRecorder recorder);

// Helpers for the kinds' words.
bool parseActionNumber(std::string const& text, double* out);
bool parseActionInt(std::string const& text, int* out);
// A number as actions write it: the shortest text that reads back as the same float.
std::string actionNumber(float value);
// The building standing on tile (X, Y) of the words at `from`; null (and the reason) when none.
map::Building* actionBuilding(GameInstance& game, std::vector<std::string> const& words, size_t from,
                              std::string* reason);
// The words naming a building: a tile it stands on.
std::vector<std::string> buildingWords(map::Building const* building);
// The unit's number among the units of the game's map (from 1, in the map's order, which a
// save keeps); 0 for none of them.
int unitNumber(GameInstance& game, map::Unit const* unit);
// The unit of that number; null when there is none.
map::Unit* unitByNumber(GameInstance& game, int number);
// A text (a town name) as one word: white space, "%" and "#" as "%XX".
std::string encodeText(std::string const& text);
// The text of such a word; false (and why) for a "%" without two hex digits, or a control
// character (below U+0020, or U+007F).
bool decodeText(std::string const& word, std::string* text, std::string* reason);

// The actions of the screens.
// "place KEY X Y [FACING] instant|site [reserved] [look=ID] [pay=RESOURCE:AMOUNT]...".
Action placeAction(PlacementOrder const& order);
// "reserve RESOURCE:AMOUNT ...": the price of a placement marker, taken when it opens.
Action reserveAction(std::vector<eco::ResourceAmount> const& costs);
// "pay RESOURCE:AMOUNT ...": a price paid all at once (payCosts).
Action payAction(std::vector<eco::ResourceAmount> const& costs);
// Whether the door would take the price now: the check of "pay" (true for no price).
bool priceHeld(GameInstance& game, std::vector<eco::ResourceAmount> const& costs);
// "fields KEY CROP COST X Y [X Y ...]": growing fields of the class planted on the tiles, in
// order (placeFieldPieces); CROP is a resource or "none", COST one piece's price as
// RESOURCE:AMOUNT or "free". Done when a piece was planted; `amount` counts the pieces.
Action fieldsAction(map::BuildingClass const& fieldClass, eco::Resource const* crop,
                    std::vector<map::Coordinate> const& tiles, eco::ResourceAmount const& pieceCost);
// The tap on worker slot `slot` (from 1) of the building whose button is bound to `bound`
// (changeWorkerSlot): "worker X Y" for a free slot (the first free one), "worker X Y SLOT" for
// a slot of the building's worker SLOT, "worker X Y SLOT UNIT" for a slot whose dismissed
// worker is unit UNIT (a unit no longer on the map leaves the slot free).
Action workerAction(GameInstance& game, map::Building const* building, int slot, map::Unit const* bound);
// KIND X Y for the building.
Action buildingAction(std::string const& kind, map::Building const* building);
// "trade RESOURCE N ...": the units bought (sold below 0).
Action tradeAction(std::map<eco::Resource const*, int> const& changes);
// "rename TEXT" (renameTown), or "renametyped TEXT" (renameTownAsTyped).
Action renameAction(std::string const& typed, bool asTyped);

}  // namespace game
