#pragma once
// The town's decorations: each kind costs coins, stands at once and adds its decoration
// value to the town's decoration. Keys are "deco_" + width + "x" + height + the kind's
// suffix and look; the flag's key is fixed. Kinds laid one at a time clear the several-copies
// flag.
#include <string>

#include "kelmora/buildings/abstractbuildingclass.h"

namespace kelmora {

// A side direction names the bench's look; the selection rectangle is the bench's own.
class DecoBench : public DecoBuildingClass {
public:
    DecoBench(int width, int height, int direction, int shapeX, int shapeY, int shapeWidth, int shapeHeight);

    int getDirection() const { return direction; }
    // Centre x, bottom y, width and height of the selection rectangle, in points.
    struct Shape {
        int x;
        int y;
        int width;
        int height;
    };
    Shape const& getSelectionShape() const { return shape; }

private:
    int direction;
    Shape shape;
};

class DecoBirdhouse : public DecoFameBuildingClass {
public:
    DecoBirdhouse(int width, int height);
};

class DecoFence : public DecoBuildingClass {
public:
    DecoFence(int width, int height, std::string const& look);
};

// Key "dekor_flag01b" whatever the footprint.
class DecoFlag : public DecoBuildingClass {
public:
    DecoFlag(int width, int height);
};

class DecoFlower : public DecoBuildingClass {
public:
    DecoFlower(int width, int height, std::string const& look);
};

class DecoFlowerbed : public DecoBuildingClass {
public:
    DecoFlowerbed(int width, int height, std::string const& look);
};

class DecoFountain : public DecoFameBuildingClass {
public:
    DecoFountain(int width, int height);
};

class DecoGallows : public DecoFameBuildingClass {
public:
    DecoGallows(int width, int height);
};

class DecoGrave : public DecoFameBuildingClass {
public:
    DecoGrave(int width, int height, int look);
};

class DecoHedge : public DecoBuildingClass {
public:
    DecoHedge(int width, int height, std::string const& look);
};

class DecoPillory : public DecoFameBuildingClass {
public:
    DecoPillory(int width, int height);
};

class DecoRosegarden : public DecoBuildingClass {
public:
    DecoRosegarden(int width, int height, std::string const& look);
};

// Price and value by footprint and look: 1 x 1 look 2 is 95 coins (30), look 3 50 (40),
// any other look 150 (50); other footprints 200 (60).
class DecoStatue : public DecoFameBuildingClass {
public:
    DecoStatue(int width, int height, int look);
};

class DecoStonewall : public DecoBuildingClass {
public:
    DecoStonewall(int width, int height, std::string const& look);
};

class DecoTorch : public DecoBuildingClass {
public:
    DecoTorch(int width, int height);
};

class DecoTree : public DecoBuildingClass {
public:
    DecoTree(int width, int height, int look);
};

}  // namespace kelmora
