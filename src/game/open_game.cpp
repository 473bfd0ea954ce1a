/*
 * Turns a savegame into a running game in two steps, with the game object handed from one to the
 * other. The first builds it from the save, the second loads its content and starts it, and
 * openGame runs both and destroys the game if the second fails. The opening steps come afterwards,
 * on a started game.
 */
#include "game/open_game.h"

#include "CCCommon.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/search_budget.h"
#include "game/map/tilemap.h"
#include "game/savegames/savegame.h"

namespace game {

std::unique_ptr<GameInstance> beginOpeningGame(SaveGame& save, std::shared_ptr<ContentHooks const> content)
{
    std::unique_ptr<GameInstance> game(GameInstance::loadGame(&save, std::move(content)));
    if (!game) {
        cocos2d::CCLog("game: the game cannot be built from the savegame");
    }
    return game;
}

bool finishOpeningGame(GameInstance& game, SaveGame& save)
{
    // The content is loaded only after the save itself has been read.
    if (!save.load() || !game.loadContent(&save)) {
        cocos2d::CCLog("game: the savegame cannot be read");
        return false;
    }
    const bool scenario = save.getType() == SaveGameType_Scenario;
    if (scenario && game.getContent().prepareMap) {
        game.getContent().prepareMap(&game);
    }
    // Started after prepareMap, so a scenario starts on its prepared map.
    game.start(scenario);
    return true;
}

std::unique_ptr<GameInstance> openGame(SaveGame& save, std::shared_ptr<ContentHooks const> content)
{
    std::unique_ptr<GameInstance> game = beginOpeningGame(save, std::move(content));
    if (game && !finishOpeningGame(*game, save)) {
        game.reset();
    }
    return game;
}

void runOpeningSteps(GameInstance& game, std::function<void(float dt)> const& step)
{
    // A game without a map takes its steps all the same.
    map::SearchBudget* budget = game.getTileMap() ? &game.getTileMap()->getSearchBudget() : nullptr;
    if (budget) {
        budget->setLimited(false);
    }
    for (int i = 0; i < 2; ++i) {
        if (step) {
            step(0.1f);
        } else {
            game.update(0.1f);
        }
    }
    if (budget) {
        budget->setLimited(true);
    }
}

}  // namespace game
