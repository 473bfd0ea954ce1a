/*
 * Creates an autoreleased drawable; a caller that keeps it must retain it.
 */
#include "game/drawables/idrawable.h"

namespace game {
namespace drawables {

NullDrawable* NullDrawable::create()
{
    NullDrawable* drawable = new NullDrawable();
    drawable->autorelease();
    return drawable;
}

}  // namespace drawables
}  // namespace game
