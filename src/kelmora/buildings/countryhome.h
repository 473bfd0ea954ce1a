#pragma once
// The country home: a bigger residence for five households that pays more taxes.
#include "kelmora/buildings/residence.h"

namespace kelmora {

class Residence01 : public ResidenceBase {
public:
    Residence01(int width, int height);
    game::drawables::IDrawable* createDrawable(game::map::Building* building) const override;
};

}  // namespace kelmora
