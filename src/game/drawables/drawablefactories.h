#pragma once
// Gives the model its real drawables: units whose controller has no look get a UnitDrawable,
// bullets a BulletDrawable, buildings whose class has no look a SpriteDrawable of the object
// type id + "_00.0.png".
namespace game {
namespace drawables {

void installDrawableFactories();
// Back to the model's empty looks.
void uninstallDrawableFactories();

}  // namespace drawables
}  // namespace game
