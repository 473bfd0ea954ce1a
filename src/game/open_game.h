#pragma once
// Opening a game from a savegame or a scenario, the one way every caller takes (the loading
// scene, run-town, benchmarks, fuzz targets and tests). The game is made with the content it
// is given (kelmora::makeContent); nothing here is process-wide, so a failed opening leaves
// nothing behind.
#include <functional>
#include <memory>

#include "game/game_hooks.h"

namespace game {

class GameInstance;
class SaveGame;

// The first step: the game of the save's settings (town name, theme, quest list), or null
// with a log line when the save cannot give one. The loading scene preloads the theme's art
// between the two steps.
std::unique_ptr<GameInstance> beginOpeningGame(SaveGame& save, std::shared_ptr<ContentHooks const> content);
// The second step: reads the map, the objects and the content, lets the content prepare a
// scenario's map (prepareMap) and starts the game, as new for a scenario. False with a log
// line when the save cannot be read; the caller then deletes the game, and the save's files
// stay as they are.
bool finishOpeningGame(GameInstance& game, SaveGame& save);
// Both steps: the started game, or null.
std::unique_ptr<GameInstance> openGame(SaveGame& save, std::shared_ptr<ContentHooks const> content);

// The two steps of 0.1 s an opened game takes before it is shown, with the path finder's
// search budget lifted so that every unit finds its first path at once. `step` runs a step
// (unset: GameInstance::update).
void runOpeningSteps(GameInstance& game, std::function<void(float dt)> const& step = nullptr);

}  // namespace game
