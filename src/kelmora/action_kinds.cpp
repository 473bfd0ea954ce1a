/*
 * Registers the street, unlock and daily reward actions, and builds street and reward actions from
 * game objects. A kind has its permitted word counts, a checkWords that answers an empty string or
 * the reason for refusal, and a run that reads the same words again and calls the code doing the
 * work. The run functions use lookups and word positions without testing them, so they depend on
 * the words having passed the count and checkWords first. streetAction() and dailyRewardAction()
 * must therefore write words in the form these checks accept.
 */
#include "kelmora/action_kinds.h"

#include <string>

#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/path.h"
#include "game/map/tilemap.h"
#include "kelmora/build_actions.h"
#include "kelmora/catalogue.h"
#include "kelmora/dailyrewards.h"
#include "kelmora/street_action.h"

namespace kelmora {

namespace {

// A single character is tried as a type's key first and then as a name, so a key wins over an
// equal one-letter name. Null means neither matched.
game::map::StreetType const* findStreetType(std::string const& name)
{
    if (name.size() == 1) {
        if (game::map::StreetType const* t = game::map::StreetType::find(name[0])) {
            return t;
        }
    }
    return game::map::StreetType::findByName(name);
}

game::ActionResult refusal(game::ActionResult::Code code, std::string const& reason)
{
    game::ActionResult r;
    r.code = code;
    r.reason = reason;
    return r;
}

// The way of the words after the type: a line between two tiles, or "path" and its tiles.
game::map::Path pathOf(game::GameInstance& game, std::vector<std::string> const& w)
{
    std::vector<int> at;
    // Tile numbers start after the word "path" or, in the line form, directly after the type.
    for (size_t i = w.size() > 1 && w[1] == "path" ? 2 : 1; i < w.size(); ++i) {
        int v = 0;
        game::parseActionInt(w[i], &v);
        at.push_back(v);
    }
    game::map::TileMap const* map = game.getTileMap();
    if (w[1] == "path") {
        game::map::Path path;
        // Numbers are taken in pairs: 3 4 3 5 gives the tiles (3,4) and (3,5).
        for (size_t i = 0; i + 1 < at.size(); i += 2) {
            path.addNode(game::map::Coordinate(at[i], at[i + 1]));
        }
        return path;
    }
    // Bounded at the map: far-off tiles make no path (and no list of their tiles).
    return map ? game::map::Path(game::map::Coordinate(at[0], at[1]), game::map::Coordinate(at[2], at[3]), *map)
               : game::map::Path();
}

}  // namespace

void registerActionKinds()
{
    game::ActionKind street;
    street.name = "street";
    street.arities = {5};
    // Even counts are for the path form: the type, "path" and two numbers per tile, so 4 words
    // hold one tile and 1024 hold 511.
    for (size_t n = 4; n <= 1024; n += 2) street.arities.push_back(n);
    // The return type is spelled out because the returns mix string literals and std::string,
    // which a lambda cannot deduce.
    street.checkWords = [](std::vector<std::string> const& w) -> std::string {
        if (!findStreetType(w[0])) {
            return "no street type \"" + w[0] + "\"";
        }
        const bool path = w[1] == "path";
        // The path form needs an even count and the line form an odd one. As 5 is the only odd
        // count listed, a line that passes has the four numbers pathOf() indexes.
        if (path == (w.size() % 2 == 1)) {
            return "\"street\" takes 5 values, or a type, \"path\" and tiles";
        }
        for (size_t i = path ? 2 : 1; i < w.size(); ++i) {
            int v = 0;
            if (!game::parseActionInt(w[i], &v)) {
                return "\"" + w[i] + "\" is no whole number";
            }
        }
        return std::string();
    };
    street.run = [](game::GameInstance& game, std::vector<std::string> const& w, game::ActionMode mode) {
        const game::map::Path path = pathOf(game, w);
        // Only a game with a map is refused here. Without one the line form also gives an empty
        // path, and that goes on to buildStreet().
        if (game.getTileMap() && path.isEmpty()) {
            return refusal(game::ActionResult::CannotPlace, "the street leaves the map");
        }
        return buildStreet(game, path, *findStreetType(w[0]), mode);
    };
    game::registerActionKind(street);

    game::ActionKind unlock;
    unlock.name = "unlock";
    unlock.arities = {1};
    unlock.checkWords = [](std::vector<std::string> const& w) {
        return game::map::BuildingClass::findInstance(w[0]) ? std::string() : "no building class \"" + w[0] + "\"";
    };
    unlock.run = [](game::GameInstance& game, std::vector<std::string> const& w, game::ActionMode mode) {
        return unlockBuilding(game, *game::map::BuildingClass::findInstance(w[0]), mode);
    };
    game::registerActionKind(unlock);

    game::ActionKind daily;
    daily.name = "dailyreward";
    daily.arities = {1};
    daily.checkWords = [](std::vector<std::string> const& w) {
        int prestige = 0;
        // Zero and negative numbers are refused along with words that are no whole number.
        return game::parseActionInt(w[0], &prestige) && prestige > 0 ? std::string()
                                                                     : "\"" + w[0] + "\" is no prestige (1 up)";
    };
    daily.run = [](game::GameInstance& game, std::vector<std::string> const& w, game::ActionMode mode) {
        int prestige = 0;
        game::parseActionInt(w[0], &prestige);
        return dailyrewards::grantReward(game, prestige, mode);
    };
    game::registerActionKind(daily);
}

game::Action dailyRewardAction(std::vector<game::eco::ResourceAmount> const& reward)
{
    float prestige = 0.0f;
    for (game::eco::ResourceAmount const& r : reward) {
        // Only entries pointing at the catalogue's own prestige object are added; other resources
        // are left out. Entries of 5 and 3 prestige beside 20 coins give 8. A reward without
        // prestige gives 0, which the check of "dailyreward" refuses.
        if (r.resource == &resources::prestige) prestige += r.amount;
    }
    return game::Action("dailyreward", {game::actionNumber(prestige)});
}

game::Action streetAction(game::map::StreetType const& type, game::map::Path const& path)
{
    // The type is written as its one-character key, which findStreetType() tries first. Tiles
    // (3,4) and (3,5) make six words: the key, "path", 3, 4, 3, 5. An empty path leaves two words,
    // a count the street kind does not list.
    game::Action a("street", {std::string(1, type.getKey()), "path"});
    for (game::map::PathNode const& n : path.getNodes()) {
        const game::map::Coordinate c = n.getCoordinate();
        a.args.push_back(std::to_string(c.x));
        a.args.push_back(std::to_string(c.y));
    }
    return a;
}

}  // namespace kelmora
