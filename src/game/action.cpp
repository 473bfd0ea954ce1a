/*
 * Turns lines of words into game actions and back, and runs them against a GameInstance. An
 * Action's kind is looked up in a registry of ActionKind entries, filled with the model's kinds on
 * first use. checkAction tests the number of words and then their form, after which run parses the
 * same words again and calls the model function with the mode, Check for queryAction and Apply for
 * executeAction. Because of that order, the run functions index their words and ignore parse
 * results. The builders at the end write words that these parsers read, so the two sides must
 * change together.
 */
#include "game/action.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "game/construction_actions.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/map/unit.h"
#include "game/trade.h"

namespace game {

namespace {

// The amount stays as ActionResult's constructor leaves it; a refusal carries just the code and a
// reason for the reader.
ActionResult refusal(ActionResult::Code code, std::string const& reason)
{
    ActionResult r;
    r.code = code;
    r.reason = reason;
    return r;
}

// Names the first word in [from, to) that fails parseActionInt, or returns an empty string when
// all pass. The range is cut at the end of the list, so an empty list passes, which lets "collect"
// without a tile share this check.
std::string wholeNumbers(std::vector<std::string> const& w, size_t from, size_t to = std::string::npos)
{
    for (size_t i = from; i < w.size() && i < to; ++i) {
        int v = 0;
        if (!parseActionInt(w[i], &v)) {
            return "\"" + w[i] + "\" is no whole number";
        }
    }
    return std::string();
}

// "RESOURCE:AMOUNT" words, as the price of a placement is written.
bool parseCost(std::string const& word, eco::ResourceAmount* out)
{
    // Searching from the right keeps any earlier colon in the resource name: in "a:b:5" the name
    // is "a:b" and the amount 5. On failure *out is left untouched.
    const std::string::size_type colon = word.rfind(':');
    double amount = 0.0;
    if (colon == std::string::npos || !parseActionNumber(word.substr(colon + 1), &amount)) {
        return false;
    }
    eco::Resource const* resource = eco::Resource::findByName(word.substr(0, colon));
    if (!resource) {
        return false;
    }
    *out = eco::ResourceAmount(resource, static_cast<float>(amount));
    return true;
}

// The counterpart of parseCost. actionNumber writes the amount so that it reads back as the same
// float, and a cost without a resource gets "?" as its name.
std::string costWord(eco::ResourceAmount const& cost)
{
    return (cost.resource ? cost.resource->getName() : std::string("?")) + ":" + actionNumber(cost.amount);
}

// A word's index is the numeric value of its map::Direction: placementOrder casts the index to the
// enum and placeAction indexes with the enum, so both orders must agree. "west", for example,
// stands for value 2.
const char* const kFacings[] = {"north", "northwest", "west", "southwest", "south", "southeast", "east", "northeast"};

// The placement order of "place KEY X Y [FACING] [instant] [reserved] [look=ID] [pay=RES:AMOUNT]...":
// without options the build menu's order for the class.
bool placementOrder(std::vector<std::string> const& w, PlacementOrder* order, std::string* reason)
{
    // w[0] to w[2] are read without a size test, since the "place" kind takes at least three
    // words. On a false return *order may already be partly filled.
    map::BuildingClass const* buildingClass = map::BuildingClass::findInstance(w[0]);
    int x = 0;
    int y = 0;
    if (!buildingClass) {
        *reason = "no building class \"" + w[0] + "\"";
        return false;
    }
    if (!parseActionInt(w[1], &x) || !parseActionInt(w[2], &y)) {
        *reason = wholeNumbers(w, 1, 3);
        return false;
    }
    *order = PlacementOrder::forClass(*buildingClass, x, y);
    // Becomes true at the first "pay=" word, so that the given prices replace the class's own
    // instead of adding to them.
    bool paid = false;
    // Options apply from left to right and later ones win. "pay=wood:10 instant" ends with no
    // costs because "instant" clears them, while "instant pay=wood:10" keeps the 10 wood.
    for (size_t i = 3; i < w.size(); ++i) {
        std::string const& o = w[i];
        auto facing = std::find(std::begin(kFacings), std::end(kFacings), o);
        eco::ResourceAmount cost;
        if (facing != std::end(kFacings)) {
            order->direction = static_cast<map::Direction>(facing - std::begin(kFacings));
        } else if (o == "instant") {
            order->instant = true;
            order->costs.clear();
        } else if (o == "site") {
            order->instant = false;
            order->costs.clear();
        } else if (o == "reserved") {
            order->reserved = true;
        } else if (o.rfind("look=", 0) == 0) {
            // Five is the length of "look=", as four is that of "pay=" below. A "pay=" word whose
            // price does not parse falls through to the refusal at the end of the chain.
            order->objectTypeId = o.substr(5);
        } else if (o.rfind("pay=", 0) == 0 && parseCost(o.substr(4), &cost)) {
            // With "pay=wood:10 pay=stone:5" the first word drops the class's costs and adds wood,
            // and the second just adds stone, leaving two entries.
            if (!paid) order->costs.clear();
            paid = true;
            order->costs.push_back(cost);
        } else {
            *reason = "\"" + o + "\" is no placement option";
            return false;
        }
    }
    return true;
}

// Skips words that do not parse. The kinds using it run badCosts over the same words first, so
// nothing is dropped for an action that passed its check.
std::vector<eco::ResourceAmount> costsOf(std::vector<std::string> const& w, size_t from)
{
    std::vector<eco::ResourceAmount> costs;
    for (size_t i = from; i < w.size(); ++i) {
        eco::ResourceAmount c;
        if (parseCost(w[i], &c)) costs.push_back(c);
    }
    return costs;
}

std::string badCosts(std::vector<std::string> const& w, size_t from)
{
    for (size_t i = from; i < w.size(); ++i) {
        eco::ResourceAmount c;
        if (!parseCost(w[i], &c)) return "\"" + w[i] + "\" is no RESOURCE:AMOUNT";
    }
    return std::string();
}

// The value 0 to 15 of a hex digit in either case, or -1 for any other character, which decodeText
// uses as its failure sign.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool decodeText(std::string const& word, std::string* text, std::string* reason)
{
    // Text arguments (a town name) travel as one word: "%20" for a space, "%25" for "%".
    text->clear();
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c == '%') {
            // The bound makes sure that two characters follow the "%": in "%20" i + 2 is 2 and the
            // size 3, while "%2" fails. The second digit is read only after the first was valid,
            // so it needs no bound of its own.
            const int high = i + 2 < word.size() ? hexDigit(word[i + 1]) : -1;
            const int low = high >= 0 ? hexDigit(word[i + 2]) : -1;
            if (low < 0) {
                *reason = "a \"%\" in the text takes two hex digits";
                return false;
            }
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Adding 2 to i, together with the loop's
            // own step, moves past the whole escape.
            c = static_cast<unsigned char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so that a control character written as an escape is refused like
        // a bare one. On failure *text keeps what was decoded up to that point.
        if (isControlCharacter(c)) {
            *reason = "the text holds a control character";
            return false;
        }
        *text += static_cast<char>(c);
    }
    return true;
}

std::string encodeText(std::string const& text)
{
    std::string word;
    // Room for "%", two hex digits and the closing zero.
    char hex[4];
    // Taken as unsigned, so bytes from 0x80 up are not negative: they fail the "<= ' '" test and
    // are copied as they are, which keeps UTF-8 sequences whole.
    for (unsigned char c : text) {
        if (c <= ' ' || c == '%' || c == '#' || c == 0x7f) {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            word += hex;
        } else {
            word += static_cast<char>(c);
        }
    }
    return word;
}

namespace {

// The trade of "trade RESOURCE N [RESOURCE N ...]": each unit as the trade page adds it.
const char* const kTradeAnswers[] = {"",
                                     "not enough coins",
                                     "no room in the storage",
                                     "the merchant takes no more",
                                     "the merchant sells no more",
                                     "nothing to sell"};

// Replays the trade unit by unit on a PendingTrade. The first unit not accepted ends the whole
// action before commitTrade is reached, so a trade is never committed in part; the mode matters
// only to commitTrade.
ActionResult tradeOf(GameInstance& game, std::vector<std::string> const& w, ActionMode mode)
{
    PendingTrade trade(game);
    // Sold goods first: they make the room and the coins the bought ones need.
    std::vector<std::pair<eco::Resource const*, int>> rows;
    for (size_t i = 0; i + 1 < w.size(); i += 2) {
        int units = 0;
        parseActionInt(w[i + 1], &units);
        rows.emplace_back(eco::Resource::findByName(w[i]), units);
    }
    // Stable, so rows of the same sign keep the order they were written in: 5, -3, 2 becomes -3,
    // 5, 2. The comparison needs non-zero units, because a zero would rank equal to both sales and
    // purchases and break the ordering; the kind's checkWords refuses zero.
    std::stable_sort(rows.begin(), rows.end(),
                     [](auto const& a, auto const& b) { return a.second < 0 && b.second > 0; });
    for (auto const& [resource, units] : rows) {
        for (int n = 0; n < std::abs(units); ++n) {
            const PendingTrade::Answer answer = units > 0 ? trade.plus(resource) : trade.minus(resource);
            if (answer != PendingTrade::Accepted) {
                // The answer is used as an index, so kTradeAnswers must keep the order of the
                // PendingTrade::Answer values.
                return refusal(ActionResult::NotAllowed, kTradeAnswers[answer]);
            }
        }
    }
    return commitTrade(game, trade.getChanges(), mode);
}

// A kind acting on the building of tile (X, Y), its first two arguments.
ActionKind buildingKind(std::string const& name, ActionResult (*act)(GameInstance&, map::Building*, ActionMode),
                        std::vector<size_t> arities = {2})
{
    ActionKind k;
    k.name = name;
    k.arities = std::move(arities);
    // Applied to however many words came in, so the empty list of an arity of 0 passes as well.
    k.checkWords = [](std::vector<std::string> const& w) { return wholeNumbers(w, 0); };
    k.run = [act](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
        std::string reason;
        // The tile is looked up at run time, in both modes, so whether a building stands there is
        // part of the answer and not of the word check.
        map::Building* b = actionBuilding(game, w, 0, &reason);
        return b ? act(game, b, mode) : refusal(ActionResult::NotAllowed, reason);
    };
    return k;
}

// Leaves checkWords empty, which checkAction takes as nothing to test; the arity of 0 already
// rules out any words.
ActionKind wholeGameKind(std::string const& name, ActionResult (*act)(GameInstance&, ActionMode))
{
    ActionKind k;
    k.name = name;
    k.arities = {0};
    k.run = [act](GameInstance& game, std::vector<std::string> const&, ActionMode mode) { return act(game, mode); };
    return k;
}

// The worker slot "worker X Y [SLOT [UNIT]]": slot i holds the building's worker i, or (with
// UNIT) the dismissed worker of that number; without SLOT the first free one. `amount` is the
// job taken (from 1 in the class's order), 0 when dismissed.
ActionResult workerSlot(GameInstance& game, std::vector<std::string> const& w, ActionMode mode)
{
    std::string reason;
    map::Building* building = actionBuilding(game, w, 0, &reason);
    if (!building) return refusal(ActionResult::NotAllowed, reason);
    std::vector<map::Unit*> const& workers = building->getWorkers();
    const int slots = building->getClass()->getMaxWorkers();
    // The default is one past the current workers: with 2 workers in a class of 3 slots it is 3,
    // and with all 3 at work it is 4, which the test below refuses as no free slot.
    int slot = static_cast<int>(workers.size()) + 1;
    if (w.size() >= 3) parseActionInt(w[2], &slot);
    if (slot > slots) {
        return refusal(ActionResult::NotAllowed,
                       w.size() >= 3 ? "no worker slot " + std::to_string(slot) : "no free worker slot");
    }
    // A slot within the current workers yields that worker; one beyond them, up to the maximum, is
    // free and yields null. The index slot - 1 relies on checkWords having refused slots below 1.
    map::Unit* bound = slot <= static_cast<int>(workers.size()) ? workers[slot - 1] : nullptr;
    if (w.size() == 4) {
        int number = 0;
        parseActionInt(w[3], &number);
        // A unit number replaces whatever the slot gave. It is resolved when the action runs,
        // because numbers depend on the units then on the map.
        bound = unitByNumber(game, number);
        if (!bound) return refusal(ActionResult::NotAllowed, "no unit " + w[3]);
    }
    // The slot itself is not passed on: changeWorkerSlot learns of it through bound alone, null
    // meaning a free slot.
    return changeWorkerSlot(game, building, bound, mode);
}

// The words of "fields KEY CROP COST X Y ...".
struct FieldsOrder {
    map::BuildingClass const* fieldClass = nullptr;
    // Null when the word is "none".
    eco::Resource const* crop = nullptr;
    // Keeps its default value when the word is "free".
    eco::ResourceAmount cost;
    std::vector<map::Coordinate> tiles;
};

// Returns what is wrong, or an empty string once *order is filled. The "fields" kind calls it
// twice, in checkWords for the verdict and in run for the values.
std::string fieldsOrder(std::vector<std::string> const& w, FieldsOrder* order)
{
    order->fieldClass = map::BuildingClass::findInstance(w[0]);
    if (!order->fieldClass) {
        return "no building class \"" + w[0] + "\"";
    }
    // "none" and an unknown name both leave crop null, so the word is compared again below to tell
    // them apart.
    order->crop = w[1] == "none" ? nullptr : eco::Resource::findByName(w[1]);
    if (w[1] != "none" && !order->crop) {
        return "no resource \"" + w[1] + "\"";
    }
    if (w[2] != "free" && !parseCost(w[2], &order->cost)) {
        return "\"" + w[2] + "\" is no RESOURCE:AMOUNT (or free)";
    }
    // The arities of "fields" are odd, so the words after the first three form whole X Y pairs.
    // The tiles keep their written order and duplicates are not removed.
    for (size_t i = 3; i + 1 < w.size(); i += 2) {
        int x = 0;
        int y = 0;
        if (!parseActionInt(w[i], &x) || !parseActionInt(w[i + 1], &y)) {
            return wholeNumbers(w, i, i + 2);
        }
        order->tiles.emplace_back(x, y);
    }
    return std::string();
}

std::map<std::string, ActionKind>& registry();

// Fills the map it is handed rather than calling registry(): it runs while that function's static
// is being initialised, and entering registry() again at that point is undefined behaviour.
void registerModelKinds(std::map<std::string, ActionKind>& kinds)
{
    // std::move here is just a cast, so the key is copied from k.name before the assignment
    // empties k. A name that is already present is replaced.
    auto add = [&kinds](ActionKind k) { kinds[k.name] = std::move(k); };
    {
        ActionKind k;
        k.name = "place";
        // KEY, X and Y plus up to 37 options.
        for (size_t n = 3; n <= 40; ++n) k.arities.push_back(n);
        k.checkWords = [](std::vector<std::string> const& w) {
            PlacementOrder order;
            std::string reason;
            return placementOrder(w, &order, &reason) ? std::string() : reason;
        };
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            PlacementOrder order;
            std::string reason;
            // The result can be ignored because checkWords accepted the same words. Only the words
            // pass between check and run, so the order has to be built anew.
            placementOrder(w, &order, &reason);
            return placeBuilding(game, order, mode);
        };
        add(k);
    }
    {
        // Never refused: a placement takes what the stock holds of its price.
        ActionKind k;
        k.name = "reserve";
        for (size_t n = 1; n <= 8; ++n) k.arities.push_back(n);
        k.checkWords = [](std::vector<std::string> const& w) { return badCosts(w, 0); };
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            // reservePlacementCosts takes no mode, so the test has to stand here; without it a
            // query would take goods from the stock. "refund" below guards itself in the same way.
            if (mode == ActionMode::Apply) reservePlacementCosts(game, costsOf(w, 0));
            return ActionResult();
        };
        add(k);
    }
    {
        ActionKind k;
        k.name = "refund";
        k.arities = {0};
        k.run = [](GameInstance& game, std::vector<std::string> const&, ActionMode mode) {
            if (mode == ActionMode::Apply) refundPlacementCosts(game);
            return ActionResult();
        };
        add(k);
    }
    {
        ActionKind k;
        k.name = "pay";
        for (size_t n = 1; n <= 8; ++n) k.arities.push_back(n);
        k.checkWords = [](std::vector<std::string> const& w) { return badCosts(w, 0); };
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            return payCosts(game, costsOf(w, 0), mode);
        };
        add(k);
    }
    {
        // "fields KEY CROP COST X Y ...": done when one piece or more was planted; `amount` is
        // the number of pieces.
        ActionKind k;
        k.name = "fields";
        // Three leading words and 1 to 64 tiles of two words each, hence the odd counts from 5 to
        // 131.
        for (size_t n = 5; n <= 3 + 2 * 64; n += 2) k.arities.push_back(n);
        k.checkWords = [](std::vector<std::string> const& w) {
            FieldsOrder order;
            return fieldsOrder(w, &order);
        };
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            FieldsOrder order;
            fieldsOrder(w, &order);
            const FieldPiecesResult planted =
                placeFieldPieces(game, *order.fieldClass, order.crop, order.tiles, order.cost, mode);
            // A partial planting counts as done: 3 pieces on 5 tiles give an amount of 3. With
            // none planted, lack of goods and a missing map keep their own codes and other reasons
            // become CannotPlace.
            if (planted.placed == 0) {
                return planted.firstRefusal == ActionResult::CannotAfford
                           ? refusal(ActionResult::CannotAfford, "not enough " + order.cost.resource->getName())
                           : refusal(planted.firstRefusal == ActionResult::NoMap ? ActionResult::NoMap
                                                                                 : ActionResult::CannotPlace,
                                     "no field can be planted there");
            }
            ActionResult r;
            r.amount = static_cast<float>(planted.placed);
            return r;
        };
        add(k);
    }
    {
        ActionKind k;
        k.name = "tax";
        k.arities = {1};
        k.checkWords = [](std::vector<std::string> const& w) {
            double rate = 0.0;
            // Only the form of the number is tested here; the rate reaches setTaxRate as it was
            // written, apart from the narrowing to float.
            return parseActionNumber(w[0], &rate) ? std::string() : "\"" + w[0] + "\" is no tax rate";
        };
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            double rate = 0.0;
            parseActionNumber(w[0], &rate);
            return setTaxRate(game, static_cast<float>(rate), mode);
        };
        add(k);
    }
    {
        // "collect": every building's taxes; "collect X Y": one building's.
        ActionKind one = buildingKind("collect", &collectTaxes, {0, 2});
        // Copied before run is overwritten, so the new function can still hand a call with a tile
        // to the one buildingKind made.
        auto runOne = one.run;
        one.run = [runOne](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            return w.empty() ? collectAllTaxes(game, mode) : runOne(game, w, mode);
        };
        add(one);
    }
    {
        ActionKind k;
        k.name = "reward";
        k.arities = {1};
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            return collectQuestReward(game, w[0], mode);
        };
        add(k);
    }
    add(buildingKind("repair", &repairBuilding));
    add(buildingKind("demolish", &demolishBuilding));
    add(buildingKind("instant", &instantBuild));
    add(wholeGameKind("repairall", &repairAllBuildings));
    add(wholeGameKind("collectall", &collectAllTaxesForPrestige));
    add(wholeGameKind("fastforward", &buyFastForward));
    add(wholeGameKind("merchant", &callMerchant));
    {
        ActionKind k;
        k.name = "camera";
        k.arities = {3};
        k.checkWords = [](std::vector<std::string> const& w) {
            double zoom = 0.0;
            // The zoom may have a fraction and so is tested apart from X and Y, which must be
            // whole.
            if (!parseActionNumber(w[2], &zoom)) {
                return "\"" + w[2] + "\" is no zoom";
            }
            return wholeNumbers(w, 0, 2);
        };
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            int x = 0, y = 0;
            double zoom = 0.0;
            parseActionInt(w[0], &x);
            parseActionInt(w[1], &y);
            parseActionNumber(w[2], &zoom);
            return keepCameraView(game, x, y, static_cast<float>(zoom), mode);
        };
        add(k);
    }
    {
        ActionKind k;
        k.name = "worker";
        k.arities = {2, 3, 4};
        k.checkWords = [](std::vector<std::string> const& w) {
            int number = 0;
            // Speaks up only for whole numbers below 1. A word that is no number makes
            // parseActionInt false and falls through to wholeNumbers, which names it with its own
            // message.
            if (w.size() >= 3 && parseActionInt(w[2], &number) && number < 1) {
                return "\"" + w[2] + "\" is no worker slot (1 up)";
            }
            if (w.size() == 4 && parseActionInt(w[3], &number) && number < 1) {
                return "\"" + w[3] + "\" is no unit number (1 up)";
            }
            return wholeNumbers(w, 0);
        };
        k.run = &workerSlot;
        add(k);
    }
    {
        ActionKind k;
        k.name = "trade";
        // Up to 20 pairs of resource and units; an odd number of words fails on the arity.
        for (size_t n = 2; n <= 40; n += 2) k.arities.push_back(n);
        k.checkWords = [](std::vector<std::string> const& w) -> std::string {
            for (size_t i = 0; i + 1 < w.size(); i += 2) {
                int units = 0;
                if (!eco::Resource::findByName(w[i])) {
                    return "no resource \"" + w[i] + "\"";
                }
                if (!parseActionInt(w[i + 1], &units) || units == 0) {
                    return "\"" + w[i + 1] + "\" is no number of units (bought above 0, sold below)";
                }
            }
            return std::string();
        };
        k.run = &tradeOf;
        add(k);
    }
    for (const char* name : {"rename", "renametyped"}) {
        ActionKind k;
        k.name = name;
        k.arities = {1};
        k.checkWords = [](std::vector<std::string> const& w) {
            std::string text;
            std::string reason;
            return decodeText(w[0], &text, &reason) ? std::string() : reason;
        };
        // Worked out once for each of the two names and captured by value, so the two kinds differ
        // in this flag alone.
        const bool typed = std::string(name) == "renametyped";
        k.run = [typed](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            std::string text;
            std::string reason;
            decodeText(w[0], &text, &reason);
            return typed ? renameTownAsTyped(game, text, mode) : renameTown(game, text, mode);
        };
        add(k);
    }
    {
        // "deconstruct X Y [X Y ...]": the marked tiles torn down; `amount` counts the buildings.
        ActionKind k;
        k.name = "deconstruct";
        // Up to 256 tiles of two words each.
        for (size_t n = 2; n <= 512; n += 2) k.arities.push_back(n);
        k.checkWords = [](std::vector<std::string> const& w) { return wholeNumbers(w, 0); };
        k.run = [](GameInstance& game, std::vector<std::string> const& w, ActionMode mode) {
            std::vector<map::Coordinate> tiles;
            for (size_t i = 0; i + 1 < w.size(); i += 2) {
                int x = 0;
                int y = 0;
                parseActionInt(w[i], &x);
                parseActionInt(w[i + 1], &y);
                tiles.emplace_back(x, y);
            }
            ActionResult r;
            // A count of 0 is still returned as an ordinary result and not as a refusal, unlike
            // "fields", which refuses when nothing was planted.
            r.amount = static_cast<float>(deconstructTiles(game, tiles, mode));
            return r;
        };
        add(k);
    }
}

std::map<std::string, ActionKind>& registry()
{
    // Built on the first call, so kinds can be registered even from another file's static
    // initialiser. The map is never deleted and therefore stays usable while other statics are
    // destroyed at exit.
    static std::map<std::string, ActionKind>* kinds = [] {
        auto* k = new std::map<std::string, ActionKind>();
        registerModelKinds(*k);
        return k;
    }();
    return *kinds;
}

ActionRecorder& recorder()
{
    // Starts as an empty function, which executeAction reads as nobody listening. Like the
    // registry, it is never deleted.
    static ActionRecorder* r = new ActionRecorder();
    return *r;
}

}  // namespace

// fromLine gives the same action back as long as no word is empty or holds white space, which is
// why free text goes through encodeText first.
std::string Action::text() const
{
    std::string line = kind;
    for (std::string const& a : args) {
        line += " " + a;
    }
    return line;
}

Action Action::fromWords(std::vector<std::string> const& words)
{
    Action a;
    if (!words.empty()) {
        a.kind = words[0];
        a.args.assign(words.begin() + 1, words.end());
    }
    return a;
}

Action Action::fromLine(std::string const& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    // Extraction skips runs of white space, so extra blanks between words or at the ends leave no
    // empty words.
    for (std::string w; in >> w;) words.push_back(w);
    return fromWords(words);
}

void registerActionKind(ActionKind kind)
{
    // Replacing a kind assigns into the existing map entry, so a pointer from findActionKind stays
    // valid but then shows the new kind. Adding other kinds does not move it.
    registry()[kind.name] = std::move(kind);
}

ActionKind const* findActionKind(std::string const& name)
{
    auto const found = registry().find(name);
    return found == registry().end() ? nullptr : &found->second;
}

std::string checkAction(Action const& action)
{
    ActionKind const* k = findActionKind(action.kind);
    if (!k) {
        return "unknown action \"" + action.kind + "\"";
    }
    // The count is tested before checkWords runs, so those functions can index up to the smallest
    // arity without a size test.
    if (std::find(k->arities.begin(), k->arities.end(), action.args.size()) == k->arities.end()) {
        std::string counts;
        // At most three counts are listed: "worker" reads "takes 2 or 3 or 4 values" and "place"
        // reads "takes 3 or 4 or 5 or more values".
        for (size_t i = 0; i < k->arities.size() && i < 3; ++i) {
            counts += (i == 0 ? "" : " or ") + std::to_string(k->arities[i]);
        }
        return "\"" + action.kind + "\" takes " + counts + (k->arities.size() > 3 ? " or more" : "") + " values";
    }
    return k->checkWords ? k->checkWords(action.args) : std::string();
}

ActionResult queryAction(GameInstance& game, Action const& action)
{
    const std::string bad = checkAction(action);
    if (!bad.empty()) {
        return refusal(ActionResult::NotAllowed, bad);
    }
    // A check registers nothing: the kind stays as it is while it runs.
    return findActionKind(action.kind)->run(game, action.args, ActionMode::Check);
}

ActionResult executeAction(GameInstance& game, Action const& action)
{
    const std::string bad = checkAction(action);
    if (!bad.empty()) {
        return refusal(ActionResult::NotAllowed, bad);
    }
    // Copied: a kind may be replaced while it runs (the recorder may register).
    const auto run = findActionKind(action.kind)->run;
    // An action carried out inside another is part of it: only the outer one is heard.
    static int depth = 0;
    // Raised around the run alone. If an action executes another, the inner call comes back to
    // depth 1 and stays silent, and the outer one comes back to 0 and is reported.
    ++depth;
    const ActionResult r = run(game, action.args, ActionMode::Apply);
    --depth;
    // Refused actions are not reported. The recorder is called at depth 0, so an action it
    // executes itself counts as an outer one and is reported to it too.
    if (r.ok() && depth == 0 && recorder()) {
        recorder()(game, action);
    }
    return r;
}

void setActionRecorder(ActionRecorder r)
{
    recorder() = std::move(r);
}

bool parseActionNumber(std::string const& text, double* out)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // otherwise look like a failure.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test, since strtod then stops at once on the closing zero and
    // would seem to have read it all. Trailing characters, range errors, "inf" and "nan" are
    // refused as well, and *out stays unchanged.
    if (text.empty() || !end || *end != '\0' || errno != 0 || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

bool parseActionInt(std::string const& text, int* out)
{
    double value = 0.0;
    // Read as a double first, so "14.0" and "1e3" count as whole and "14.5" does not. The limit of
    // 1e9 keeps the conversion to int within range.
    if (!parseActionNumber(text, &value) || value != std::floor(value) || std::fabs(value) > 1e9) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

std::string actionNumber(float value)
{
    char text[32];
    // Whole values are written in full, because %g with few digits would turn 1200 into "1.2e+03".
    if (value == std::floor(value) && std::fabs(value) < 1e9f) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
        return text;
    }
    // Tries growing precision until the text reads back as the same float: 0.8f stops at one digit
    // with "0.8". Nine significant digits are enough for any finite float.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

map::Building* actionBuilding(GameInstance& game, std::vector<std::string> const& w, size_t from, std::string* reason)
{
    int x = 0;
    int y = 0;
    map::TileMap* map = game.getTileMap();
    // The size test comes first and guards the two reads after it.
    if (w.size() < from + 2 || !parseActionInt(w[from], &x) || !parseActionInt(w[from + 1], &y)) {
        *reason = "no tile coordinates";
        return nullptr;
    }
    // Looks at the building standing on the tile, so any tile it covers will do. The bounds are
    // tested before getTile, and a game without a map ends in the same refusal as an empty tile.
    map::Building* building = map && map->isWithinMap(x, y) ? map->getTile(x, y)->building : nullptr;
    if (!building) {
        *reason = "no building stands there";
    }
    return building;
}

std::vector<std::string> buildingWords(map::Building const* building)
{
    return {std::to_string(building->getTileX()), std::to_string(building->getTileY())};
}

// Counts only the objects that are units: with a tree, unit A, a house and unit B in the list, B
// is number 2. A number holds just for the current list, since removing an earlier unit shifts the
// later ones down.
int unitNumber(GameInstance& game, map::Unit const* unit)
{
    int number = 0;
    if (map::TileMap* tileMap = unit ? game.getTileMap() : nullptr) {
        // The unit asked about may be gone: it is compared as an address only.
        for (map::MapObject* object : tileMap->getObjects()) {
            map::Unit const* candidate = object->asUnit();
            if (!candidate) continue;
            ++number;
            if (candidate == unit) return number;
        }
    }
    return 0;
}

map::Unit* unitByNumber(GameInstance& game, int number)
{
    if (map::TileMap* tileMap = number > 0 ? game.getTileMap() : nullptr) {
        for (map::MapObject* object : tileMap->getObjects()) {
            // The countdown moves only for units because && skips it for other objects. That
            // matches the counting in unitNumber, so over an unchanged list the two are inverses.
            if (object->asUnit() && --number == 0) {
                return object->asUnit();
            }
        }
    }
    return nullptr;
}

Action placeAction(PlacementOrder const& order)
{
    Action a("place", {order.buildingClass ? order.buildingClass->getTypeId() : std::string("?"),
                       std::to_string(order.x), std::to_string(order.y)});
    const int facing = static_cast<int>(order.direction);
    // Northeast is not written, so a reader keeps the direction PlacementOrder::forClass sets. A
    // value outside the table has no word and is left out too.
    if (facing >= 0 && facing < 8 && order.direction != map::northeast) {
        a.args.push_back(kFacings[facing]);
    }
    // Written even without any costs, and ahead of the "pay=" words: reading either word clears
    // the costs, so it drops the class's own price first and would wipe the given ones if it came
    // last.
    a.args.push_back(order.instant ? "instant" : "site");
    if (order.reserved) a.args.push_back("reserved");
    if (!order.objectTypeId.empty()) a.args.push_back("look=" + order.objectTypeId);
    for (eco::ResourceAmount const& c : order.costs) {
        a.args.push_back("pay=" + costWord(c));
    }
    return a;
}

// The "reserve" kind takes 1 to 8 words, so an empty list makes an action that checkAction
// refuses; the same holds for payAction.
Action reserveAction(std::vector<eco::ResourceAmount> const& costs)
{
    Action a("reserve");
    for (eco::ResourceAmount const& c : costs) {
        a.args.push_back(costWord(c));
    }
    return a;
}

Action payAction(std::vector<eco::ResourceAmount> const& costs)
{
    Action a("pay");
    for (eco::ResourceAmount const& c : costs) {
        a.args.push_back(costWord(c));
    }
    return a;
}

bool priceHeld(GameInstance& game, std::vector<eco::ResourceAmount> const& costs)
{
    // Without costs "pay" would have no words and be refused for their number, so the empty price
    // is answered before the query.
    return costs.empty() || queryAction(game, payAction(costs)).ok();
}

Action fieldsAction(map::BuildingClass const& fieldClass, eco::Resource const* crop,
                    std::vector<map::Coordinate> const& tiles, eco::ResourceAmount const& pieceCost)
{
    // A price without a resource or with an amount of 0 or less is written as "free".
    Action a("fields", {fieldClass.getTypeId(), crop ? crop->getName() : std::string("none"),
                        pieceCost.resource && pieceCost.amount > 0.0f ? costWord(pieceCost) : std::string("free")});
    for (map::Coordinate const& c : tiles) {
        a.args.push_back(std::to_string(c.x));
        a.args.push_back(std::to_string(c.y));
    }
    return a;
}

Action workerAction(GameInstance& game, map::Building const* building, int slot, map::Unit const* bound)
{
    Action a("worker", buildingWords(building));
    if (!bound) return a;
    std::vector<map::Unit*> const& workers = building->getWorkers();
    const auto at = std::find(workers.begin(), workers.end(), bound);
    // For a current worker the slot comes from its place in the list and the parameter is ignored:
    // bound to the second of two workers, the action ends in 2.
    if (at != workers.end()) {
        // For a unit that no longer works here, say number 7 at slot 3, the words end in "3 7". A
        // number of 0 means it has left the map; nothing is added and the action asks for the
        // first free slot.
        a.args.push_back(std::to_string(at - workers.begin() + 1));
    } else if (const int number = unitNumber(game, bound)) {
        a.args.push_back(std::to_string(slot));
        a.args.push_back(std::to_string(number));
    }
    return a;
}

Action buildingAction(std::string const& kind, map::Building const* building)
{
    return Action(kind, buildingWords(building));
}

Action tradeAction(std::map<eco::Resource const*, int> const& changes)
{
    Action a("trade");
    for (auto const& c : changes) {
        // Zero changes are left out because the "trade" check refuses them. If nothing remains,
        // the action has no words and is refused as well.
        if (c.first && c.second != 0) {
            a.args.push_back(c.first->getName());
            a.args.push_back(std::to_string(c.second));
        }
    }
    return a;
}

Action renameAction(std::string const& typed, bool asTyped)
{
    // Encoding keeps a name with blanks in one word, as the single argument of both kinds
    // requires.
    return Action(asTyped ? "renametyped" : "rename", {encodeText(typed)});
}

}  // namespace game
