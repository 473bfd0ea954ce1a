#pragma once
// For the residence and headquarters tests: the townsfolk's own controllers under their keys,
// and a game saved and continued from its map.
#include <memory>

#include "game/game_listeners.h"
#include "game/gameinstance.h"
#include "game/map/tilemap.h"
#include "game/map/tilemap_serialization.h"
#include "game/map/unitcontroller.h"
#include "game/savegames/datachunk.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/animal_controller.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/merchant_controller.h"
#include "kelmora/units/townie_controller.h"

namespace contenttest {

template <class Controller>
void registerOwnController()
{
    game::map::UnitController::unregisterType(Controller::factoryKey);
    game::map::UnitController::registerType<Controller>(Controller::factoryKey);
}

// Saved units load back with these even when an earlier test of the process registered a
// stand-in under the same key.
inline void useTownsfolkControllers()
{
    kelmora::Kelmora::instance();
    registerOwnController<kelmora::TownieController>();
    registerOwnController<kelmora::FemaleController>();
    registerOwnController<kelmora::AnimalController>();
    registerOwnController<kelmora::MerchantController>();
}

// Writes the map, replaces the game by a new one that reads it back and continues it (no new
// game). The new map, or null when it could not be written or read.
inline game::map::TileMap* continueFromSave(std::unique_ptr<game::GameInstance>& game, game::map::TileMap* map,
                                            game::ConstructionListener* listener)
{
    std::unique_ptr<game::DataChunk> saved(game::map::serializeMap(map));
    if (!saved) {
        return nullptr;
    }
    game->removeListener(listener);
    game.reset();
    game.reset(new game::GameInstance());
    game::map::TileMap* loaded = game::map::loadMap(game.get(), saved.get());
    if (loaded) {
        game->setTileMap(loaded);
        game->start(false);
    }
    return loaded;
}

}  // namespace contenttest
