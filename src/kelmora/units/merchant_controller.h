#pragma once
// The travelling merchant's unit: it stands at the headquarters place and never acts; the
// economy's merchant does the trading.
#include <map>
#include <string>

#include "game/map/unitcontroller.h"

namespace kelmora {

class MerchantController : public game::map::UnitController {
public:
    static const std::string factoryKey;

    MerchantController();

    bool isInhabitant() const override { return false; }
    bool isWorker() const override { return false; }
    // On no update list: the unit never runs, asks for tasks or moves.
    int getUpdateInterval() const override { return 0; }
    game::map::UnitTask* requestNewTask(game::map::Unit* unit) override { return nullptr; }
    // The look "merchant": the trader, shown while the merchant is in town.
    game::drawables::IDrawable* createDrawable(game::map::Unit* unit) override;
    // Never called.
    void update(game::map::Unit* unit, float dt) override;
    // The record is the key alone.
};

}  // namespace kelmora
