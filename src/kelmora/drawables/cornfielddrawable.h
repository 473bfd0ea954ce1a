#pragma once
// The corn field: the growth stages of a resource object, rotten in winter.
#include <string>

#include "game/drawables/spritedrawable.h"

class CornfieldDrawable : public game::drawables::ResourceObjectDrawable {
public:
    explicit CornfieldDrawable(game::map::Building* building);
    static CornfieldDrawable* create(game::map::Building* building);

    // In winter each stage's name gets "_rotten"; null outputs are left alone.
    bool findAnimationFrames(std::string const& typeId, game::Theme const* forTheme, std::string* stage0,
                             std::string* stage1, std::string* stage2, std::string* stage3) override;
};
