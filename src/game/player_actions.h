#pragma once
// What the player does to the game. Each action is one function that checks, pays, applies
// and notifies, in that order; a refused action changes nothing. Screens, quest rewards and
// scripted runs call these instead of changing the model themselves.
#include <string>
#include <vector>

#include "game/eco/resource.h"
#include "game/map/direction.h"

namespace game {

class GameInstance;
class UserProfile;

namespace map {
class Building;
class BuildingClass;
class Unit;
}  // namespace map

struct ActionResult {
    enum Code {
        Done,
        NoMap,         // the game has no tile map
        NotAllowed,    // the class or the game does not allow it
        CannotAfford,  // the global stock lacks a cost
        CannotPlace,   // the tile map refused the building there
    };
    Code code = Done;
    std::string reason;                 // empty when done
    map::Building* building = nullptr;  // the building placed (owned by the tile map)
    map::Unit* unit = nullptr;          // a worker slot's unit afterwards
    float amount = 0.0f;                // what was collected (or paid, in prestige)
    // Collecting all taxes: each residence that paid with its amount of coins.
    std::vector<std::pair<map::Building*, float>> collected;
    // A collected quest reward: an interstitial is due now (countRewardForAd).
    bool interstitialDue = false;

    bool ok() const { return code == Done; }
};

// How a player action runs. Apply carries it out; Check runs every check Apply makes, in the
// same order, and stops before anything changes, answering what Apply would answer (the
// door's query, action.h). A check draws nothing from the rules' random generators.
enum class ActionMode { Apply, Check };

// What a placement puts down.
struct PlacementOrder {
    map::BuildingClass const* buildingClass = nullptr;
    // The look of the building; empty for the class's type id.
    std::string objectTypeId;
    // The building's origin tile and facing.
    int x = 0;
    int y = 0;
    map::Direction direction = map::northeast;
    // The finished building instead of its construction site.
    bool instant = false;
    // Paid when the map has taken the building (all of them or none).
    std::vector<eco::ResourceAmount> costs;
    // The price was taken when the placement began (reservePlacementCosts): the game's
    // reservation is spent instead of `costs`.
    bool reserved = false;

    // The build menu's order for the class: with Building_PlacedFinished the finished
    // building for its construction costs, else its construction site for nothing (the site
    // gathers the materials itself).
    static PlacementOrder forClass(map::BuildingClass const& buildingClass, int x, int y,
                                   map::Direction direction = map::northeast);
};

// The one way a building is placed (the map's markers, run-town, quests and tests): checks
// the price, makes the building (finished or its site), offers it to the tile map and only
// then pays (or spends the reservation); runs the placed hook of the new building's class;
// tells the construction listeners that construction started, or for a finished building
// that it is finished, and hires a free worker of the class's first job. NoMap, NotAllowed,
// CannotAfford and CannotPlace change nothing (a reservation stays open).
ActionResult placeBuilding(GameInstance& game, PlacementOrder const& order, ActionMode mode = ActionMode::Apply);

// Demolishes a building of the game's map whose class has Building_Demolishable, unless the
// game disallows the key "BTN_CONTEXTMENU_ERASE". The building leaves the map (deleted
// later by the map); construction listeners hear that the buildings changed.
ActionResult demolishBuilding(GameInstance& game, map::Building* building, ActionMode mode = ActionMode::Apply);

// Takes the taxes of one building: the whole coins of its tax slots (type bit
// ResourceSlot_TaxesReady when holding at least 1, and ResourceSlot_TaxDeposit) into the
// global coins. `amount` is what was taken; the game reports it as tax collected when above 0.
ActionResult collectTaxes(GameInstance& game, map::Building* building, ActionMode mode = ActionMode::Apply);
// The same for every building of the map, reported once.
ActionResult collectAllTaxes(GameInstance& game, ActionMode mode = ActionMode::Apply);

// Collects the reward of a running quest that succeeded and waits for the player: the quest
// handler pays its tribute, applies its rewards and finishes it; outside the tutorial the
// profile counts a solved quest (and is saved); the reward is counted for the interstitials
// (countRewardForAd, `interstitialDue`). Refused (NotAllowed) when no quest of that id runs or
// it has not succeeded.
ActionResult collectQuestReward(GameInstance& game, std::string const& questId, ActionMode mode = ActionMode::Apply);

// ---- Paid actions of the building context menu ----
// Prices in prestige are the sum of amount times the resource's prestige value, rounded half
// up, and at least 1 (instant building: at least 5, or 1 with Building_CheapPrestige).

// Repairs the building to full durability for its repair costs (all of them or none).
ActionResult repairBuilding(GameInstance& game, map::Building* building, ActionMode mode = ActionMode::Apply);

// The prestige that finishes a construction site at once: the missing material (capacity
// minus stored and incoming) valued in prestige. 0 for a building without material slots.
int instantBuildCost(map::Building const* site);
// Pays instantBuildCost in prestige and fills the site's material slots; the site then
// finishes itself (construction listeners hear of the new building). Refused (NotAllowed) when
// the game disallows "BTN_CONTEXTMENU_REPAIR", the context menu's button for it.
ActionResult instantBuild(GameInstance& game, map::Building* site, ActionMode mode = ActionMode::Apply);

// Buildings whose tax slot (ResourceSlot_TaxesReady) holds at least one whole coin.
std::vector<map::Building*> buildingsWithTaxes(GameInstance& game);
bool hasTaxesReady(map::Building const* building);
// 0.2 prestige for each residence with taxes waiting, at least 1; 0 when none waits.
int collectAllTaxesCost(GameInstance& game);
// Pays collectAllTaxesCost and collects the taxes of each such residence (collectTaxes);
// refused with NotAllowed when no residence has taxes.
ActionResult collectAllTaxesForPrestige(GameInstance& game, ActionMode mode = ActionMode::Apply);

// Buildings whose class decays.
std::vector<map::Building*> decayingBuildings(GameInstance& game);
// Their merged repair costs valued in prestige, at least 1.
int repairAllCost(GameInstance& game);
// Pays repairAllCost and repairs every decaying building to full durability.
ActionResult repairAllBuildings(GameInstance& game, ActionMode mode = ActionMode::Apply);

// A tap on a worker slot of the building, whose button is bound to `bound`: a worker of the
// building, a worker once dismissed from the slot (the button stays bound to it), or null for
// a free slot.
// - Free: a free worker of the class's first job is hired when the building has room and a
//   job of its class works there; refused ("no free worker", "no free worker slot", "the
//   worker cannot start") otherwise; `unit` is the worker found even then (the slot keeps it).
// - A worker of the building: it moves to the next job of the class's list that works at the
//   building; after the last job it is dismissed (it stays bound to the slot).
// - A dismissed worker: hired again into the first job that works at the building, while it
//   has no job elsewhere and the building has room.
// `unit` is the slot's unit afterwards; `amount` the job it holds (from 1, in the class's
// order), 0 when dismissed.
ActionResult changeWorkerSlot(GameInstance& game, map::Building* building, map::Unit* bound,
                              ActionMode mode = ActionMode::Apply);

// Unlocks a scenario for the profile's prestige: refused when it is bought already (or the
// price is not above 0) or the prestige stock holds less than the price; otherwise the price
// leaves the stock, the scenario's bought flag ("boughtScenario_" + map file) is set and the
// profile saved. `amount` is the price paid.
ActionResult buyScenario(UserProfile& profile, std::string const& mapFile, int price);

// ---- fast forward and the town name (HUD) ----
// The price in prestige of more fast-forward time, and the seconds it buys.
constexpr int kFastForwardPrice = 15;
constexpr float kFastForwardSeconds = 60.0f;
// Pays the price from the global stock's prestige and sets the game's fast-forward time to
// kFastForwardSeconds; refused (CannotAfford) when the stock holds less. `amount` is the price.
ActionResult buyFastForward(GameInstance& game, ActionMode mode = ActionMode::Apply);
// Characters (UTF-8 code points) a town name may have.
constexpr int kTownNameMaxLength = 19;
// The typed name without leading and trailing white space, cut to kTownNameMaxLength
// characters, becomes the town name; refused (NotAllowed) when it is empty, equals the
// present name (trimmed as well) or holds a control character (below U+0020, or U+007F).
// `reason` names the refusal; the content hears the rename.
ActionResult renameTown(GameInstance& game, std::string const& typed, ActionMode mode = ActionMode::Apply);
// The same checks, but the game keeps the name as typed (the menu tab's text field, which
// limits its length itself); the content hears the trimmed name.
ActionResult renameTownAsTyped(GameInstance& game, std::string const& typed, ActionMode mode = ActionMode::Apply);

// A control character: a byte below 0x20, or 0x7F.
inline bool isControlCharacter(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}
// Whether the text holds one.
bool hasControlCharacter(std::string const& text);
// A stored town name as the game shows and keeps it: each control character a space.
std::string safeTownName(std::string const& stored);

// ---- saving and the quest screen's interstitials ----

// The name a town without one gets when it is saved.
constexpr char const* kDefaultTownName = "Velmarsk";
// Saves the game into the place (type SaveGameType_Slot or _Autosave, and slot) with the
// thumbnail (JPEG bytes; empty for none): a town without a name is named kDefaultTownName
// first, and the game keeps the place as its own. False with a log line when the files cannot
// be written; the place's previous savegame then stays.
bool saveGameTo(GameInstance& game, int type, int slot, std::string const& thumbnail);
// Keeps the map's view (the tile at its centre and its zoom) in the game, for its next save to
// open where the player left it.
ActionResult keepCameraView(GameInstance& game, int centreX, int centreY, float zoom,
                            ActionMode mode = ActionMode::Apply);

// An interstitial is requested after every kRewardsPerAd-th collected quest reward.
constexpr int kRewardsPerAd = 5;
// Counts one collected reward: true when an interstitial is due now (the count starts over).
bool countRewardForAd(GameInstance& game);

// ---- The build menu and the merchant ----

// The prestige price of building the class at once: its construction costs valued in
// prestige, plus one half, truncated; at least 5, or at least 1 with Building_CheapPrestige.
int buildingInstantPrice(map::BuildingClass const& buildingClass);

// What calling the merchant at once costs, in prestige.
constexpr int kCallMerchantPrice = 10;
// Pays kCallMerchantPrice and makes the merchant present with fresh stocks and timer.
// CannotAfford (nothing paid) when the prestige is not free in the global stock.
ActionResult callMerchant(GameInstance& game, ActionMode mode = ActionMode::Apply);

// Sets the tax rate (clamped to eco::kMinTaxRate..kMaxTaxRate, 0 to 2), which recalculates the
// town's happiness (its listeners hear of a change); `amount` is the rate set. Refused
// (NotAllowed) for a rate that is not finite.
ActionResult setTaxRate(GameInstance& game, float rate, ActionMode mode = ActionMode::Apply);

}  // namespace game
