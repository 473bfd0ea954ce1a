#pragma once
// A small flock of geese (one, three or five birds in a V) that flies once across the map,
// honks once while it is in view and then goes.
#include "CCLayer.h"

namespace game {
namespace scenes {
namespace mapscene {

class MapScene;

class DecoGoose : public cocos2d::CCLayer {
public:
    // Autoreleased; the scene must be given.
    static DecoGoose* create(MapScene* scene);

    bool init() override;
    // Honks once, when the flock's position lies in the sounds' visible area.
    void update(cocos2d::ccTime dt) override;
    void onExit() override;

    int getRowCount() const { return rowCount; }
    bool hasHonked() const { return soundPlayed; }
    // The seconds the crossing takes (half the map's width).
    float getFlightTime() const { return flightTime; }

    // Places the birds of the rows, bent by k, from the frames of "birds_2" (tests).
    void layOut(int rows, int k);

private:
    DecoGoose() = default;
    // Leaves the map at the end of the crossing.
    void flightEnded(cocos2d::CCNode* node);

    bool soundPlayed = false;
    int rowCount = 1;
    float flightTime = 0;
    MapScene* mapScene = nullptr;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
