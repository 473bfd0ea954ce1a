#pragma once
// The view object of a map object, as far as the model uses it. The drawables that give
// objects their look derive from it; NullDrawable shows nothing. Classes of the content whose
// look the presentation draws ask for it by name (makeDrawable); the presentation registers
// the makers.
#include <functional>
#include <string>

#include "CCObject.h"

namespace game {
class Ticket;

namespace map {
class MapObject;
}

namespace drawables {

class IDrawable : public cocos2d::CCObject {
public:
    // Called by the map object's update.
    void update(float dt) override = 0;
    // The map object is going away; leave the scene.
    virtual void detach() = 0;
    // The map object moved (tile units, unrounded).
    virtual void setPosition(float x, float y) = 0;
    // A ticket sent by the map object opened or closed.
    virtual void onTicketOpened(Ticket* ticket) = 0;
    virtual void onTicketClosed(Ticket* ticket) = 0;
    // Sparkles over the object for attention (quests point at buildings); nothing by default.
    virtual void setTwinkleEffect(bool on) {}
};

// A drawable without a look: for objects that are never shown and for tests.
class NullDrawable : public IDrawable {
public:
    // Autoreleased.
    static NullDrawable* create();

    void update(float dt) override {}
    void detach() override {}
    void setPosition(float x, float y) override {}
    void onTicketOpened(Ticket* ticket) override {}
    void onTicketClosed(Ticket* ticket) override {}
};

// Makes an autoreleased drawable of a look for the object, or null.
typedef std::function<IDrawable*(map::MapObject* object)> DrawableMaker;
// An empty maker removes the look's maker.
void setDrawableMaker(std::string const& look, DrawableMaker maker);
void clearDrawableMakers();
// The registered maker's drawable, else a NullDrawable; autoreleased.
IDrawable* makeDrawable(std::string const& look, map::MapObject* object);
bool hasDrawableMaker(std::string const& look);

}  // namespace drawables
}  // namespace game
