// The door of the player's actions on the words of a command file or a recorded session: each
// input line is split at white space into an action (its first word the kind); checkAction
// names what is wrong with it, or the door asks about a well-formed one and carries it out on a
// small town of the content, made afresh for each input (40 x 40 grass, a lumberjack with its
// worker, a town house, a construction site, stocks, the merchant in town). Nothing may abort,
// and the query must answer what the execution then does: a kind whose two halves disagree (or
// whose query changed the stocks) stops the run. At most eight lines an input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "default_flags.h"
#include "game/action.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/stock.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "kelmora/kelmora.h"
#include "kelmora/setup.h"
#include "memory_folder.h"

namespace {

namespace r = kelmora::resources;

std::unique_ptr<game::GameInstance> smallTown()
{
    std::unique_ptr<game::GameInstance> game(new game::GameInstance(kelmora::makeContent()));
    game::map::TileMap* map = new game::map::TileMap(40, 40);
    map->setTileGrounds(0, 0, 40, 40, &kelmora::grounds::grass, 0);
    game->setTileMap(map);
    game::eco::GlobalStock& stock = game->getGlobalStock();
    stock.createStock(&r::coins, 100000.0f);
    for (game::eco::Resource const* res : {&r::prestige, &r::wood, &r::planks, &r::stone, &r::corn}) {
        stock.createStock(res, 1000.0f);
        stock.getGlobalStockFor(res)->setAmount(200.0f);
    }
    stock.getGlobalStockFor(&r::coins)->setAmount(500.0f);
    game->getMerchant().setState(game::eco::MerchantState_Available);
    for (const char* line : {"place building_lumberjack 16 16 instant", "place building_residence_00 22 16 instant",
                             "place building_sawmill 16 24 site"}) {
        game::executeAction(*game, game::Action::fromLine(line));
    }
    return game;
}

float stockSum(game::GameInstance& game)
{
    float sum = 0.0f;
    for (auto const& s : game.getGlobalStock().getStocks()) sum += s.second->getAmount();
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A town's tens of thousands of coverage features an input: the entropic schedule's
    // bookkeeping would cost more than the input (default_flags.h).
    fuzzdefaults::prependFlags(argc, argv, {"-entropic=0"});
    static fuzzsupport::ScratchFolder scratch("player_action");
    cocos2d::CCFileUtils::setWriteablePath(scratch.path() + "/");
    cocos2d::CCLogSetSink([](std::string const&) {});
    kelmora::Kelmora::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    // A profile of its own for each input (unlocks and rewards are kept there), never written.
    game::UserProfile::keepInMemory();
    std::unique_ptr<game::GameInstance> game = smallTown();
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    int n = 0;
    for (std::string line; n < 8 && std::getline(lines, line); ++n) {
        const game::Action action = game::Action::fromLine(line);
        if (action.kind.empty()) continue;
        if (!game::checkAction(action).empty()) continue;
        const float before = stockSum(*game);
        const game::ActionResult asked = game::queryAction(*game, action);
        if (stockSum(*game) != before) {
            std::fprintf(stderr, "asking changed the stocks: %s\n", action.text().c_str());
            std::abort();
        }
        const game::ActionResult done = game::executeAction(*game, action);
        if (asked.code != done.code || asked.reason != done.reason) {
            std::fprintf(stderr, "asked %d (%s), done %d (%s): %s\n", asked.code, asked.reason.c_str(), done.code,
                         done.reason.c_str(), action.text().c_str());
            std::abort();
        }
        game->getTileMap()->updateFrame(0.0f);
    }
    return 0;
}
