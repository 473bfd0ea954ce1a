/*
 * Keeps a table from look names to makers and builds drawables through it. A NullDrawable stands
 * in when no maker is registered or the maker returns null, so makeDrawable's callers need no null
 * check.
 */
#include "game/map/idrawable.h"

#include <map>
#include <utility>

namespace game {
namespace drawables {

namespace {
std::map<std::string, DrawableMaker>& makers()
{
    // Built on first use, so registration works from static initializers too, whatever order they
    // run in.
    static std::map<std::string, DrawableMaker> all;
    return all;
}
}  // namespace

NullDrawable* NullDrawable::create()
{
    NullDrawable* drawable = new NullDrawable();
    drawable->autorelease();
    return drawable;
}

void setDrawableMaker(std::string const& look, DrawableMaker maker)
{
    if (maker) {
        makers()[look] = std::move(maker);
    } else {
        makers().erase(look);
    }
}

void clearDrawableMakers()
{
    makers().clear();
}

bool hasDrawableMaker(std::string const& look)
{
    return makers().count(look) > 0;
}

IDrawable* makeDrawable(std::string const& look, map::MapObject* object)
{
    std::map<std::string, DrawableMaker>::const_iterator it = makers().find(look);
    if (it != makers().end()) {
        if (IDrawable* d = it->second(object)) {
            return d;
        }
    }
    return NullDrawable::create();
}

}  // namespace drawables
}  // namespace game
