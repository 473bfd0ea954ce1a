/*
 * Flies an object in a straight line from one tile towards another and reports the hit once. The
 * constructor fixes the direction and distances; each update then moves the position and shortens
 * the remaining distance by the same step. Once that distance is down to kHitDistance, the
 * listeners are told and the bullet leaves its map.
 */
#include "game/map/bullet.h"

#include <algorithm>
#include <cmath>

#include "game/map/idrawable.h"
#include "game/map/tilemap.h"

namespace game {
namespace map {

namespace {

// Closer than this, a bullet has no flight.
const float kMinFlightDistance = 1.05f;

Bullet::DrawableFactory& drawableFactory()
{
    static Bullet::DrawableFactory factory;
    return factory;
}

}  // namespace

Bullet::Bullet(std::string const& kind_, Coordinate const& from_, Coordinate const& to_)
    : MapObject("bullet", 1, 1), kind(kind_), from(from_), to(to_), startX(static_cast<float>(from_.x)),
      startY(static_cast<float>(from_.y)), endX(static_cast<float>(to_.x)), endY(static_cast<float>(to_.y)),
      totalDistance(0.0f), remainingDistance(0.0f), directionX(0.0f), directionY(0.0f), speed(kSpeed), hit(false)
{
    const float dx = static_cast<float>(to.x - from.x);
    const float dy = static_cast<float>(to.y - from.y);
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > 0.0f) {
        directionX = dx / d;
        directionY = dy / d;
    }
    totalDistance = d;
    // From (0, 0) to (3, 4), d is 5 and the direction (0.6, 0.8): the flight runs from (0.3, 0.4)
    // to (2.7, 3.6), with 4.5 left to the target tile itself. Edge neighbours, at distance 1, have
    // no flight; diagonal ones, at about 1.41, do.
    if (d > kMinFlightDistance) {
        startX += directionX * 0.5f;
        startY += directionY * 0.5f;
        endX -= directionX * 0.5f;
        endY -= directionY * 0.5f;
        remainingDistance = d - 0.5f;
    } else {
        totalDistance = 0.0f;
        remainingDistance = 0.0f;
    }
    setPosition(startX, startY);
}

Bullet::~Bullet()
{
    dropDrawable();
}

void Bullet::setDrawableFactory(DrawableFactory factory)
{
    drawableFactory() = factory;
}

float Bullet::getProgress() const
{
    if (remainingDistance > 0.0f && totalDistance > 0.0f) {
        return 1.0f - remainingDistance / totalDistance;
    }
    return 1.0f;
}

float Bullet::getTimeToImpact() const
{
    // With 4.5 left at speed 5 this gives (4.5 - 0.5) / 5 = 0.8 seconds. With nothing left the
    // quotient is -0.1, which the max turns into 0.
    return std::max(0.0f, (remainingDistance - kHitDistance) / speed);
}

drawables::IDrawable* Bullet::createDrawable()
{
    if (drawableFactory()) {
        if (drawables::IDrawable* d = drawableFactory()(this)) {
            return d;
        }
    }
    return drawables::NullDrawable::create();
}

void Bullet::update(float dt)
{
    MapObject::update(dt);
    if (hit) {
        return;
    }
    // A long frame is capped at the distance left: with dt 2 and 4.5 left the bullet moves 4.5,
    // not 10, and cannot pass the target tile.
    const float step = std::min(remainingDistance, dt * speed);
    if (step > 0.0f) {
        setPosition(getX() + directionX * step, getY() + directionY * step);
        remainingDistance -= step;
    }
    // A little slack, so rounding in the steps does not cost a frame.
    if (remainingDistance > kHitDistance + 1e-4f) {
        return;
    }
    // Set before the listeners run, so an update called from one of them returns early and the hit
    // is not reported twice.
    hit = true;
    forEachListener([this](BulletListener* l) { l->onBulletHit(this); });
    if (TileMap* tileMap = getMap()) {
        tileMap->enqueueForDeletion(this);
        tileMap->remove(this);
    }
}

DataChunk* Bullet::serialize(std::map<MapObject const*, unsigned short> const& mapping) const
{
    return nullptr;
}

void Bullet::deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping)
{
    // Bullets are never saved, so no record can name one.
}

}  // namespace map
}  // namespace game
