#pragma once
// Reading the main menu in tests (link game_scenes).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCMenuItem.h"
#include "game/scenes/menuscene.h"

namespace testsupport {

// The texts of the main buttons, top to bottom.
inline std::vector<std::string> mainButtonTexts(MenuScene* menu)
{
    std::vector<std::pair<float, std::string>> found;
    for (cocos2d::CCObject* object : menu->getMainMenu()->getChildren()->data()) {
        auto* item = static_cast<cocos2d::CCMenuItemSprite*>(object);
        for (cocos2d::CCObject* part : item->getNormalImage()->getChildren()->data()) {
            if (auto* label = dynamic_cast<cocos2d::CCLabelTTF*>(part)) {
                found.emplace_back(-item->getPosition().y, label->getString());
            }
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> texts;
    for (auto const& f : found) {
        texts.push_back(f.second);
    }
    return texts;
}

}  // namespace testsupport
