#pragma once
// A short-lived object flying straight from one tile to another (the hunter's arrow). It
// tells its listeners when it hits and then leaves the map. Never saved.
#include <functional>
#include <map>
#include <string>

#include "game/map/coordinate.h"
#include "game/map/mapobject.h"
#include "zkutil/listener_support.h"

namespace game {
namespace map {

class Bullet;

class BulletListener {
public:
    virtual ~BulletListener() {}
    virtual void onBulletHit(Bullet* bullet) {}
};

class Bullet : public zkutil::ListenerSupport<BulletListener>, public MapObject {
public:
    // Makes the look of bullets; null gives an empty look.
    typedef std::function<drawables::IDrawable*(Bullet* bullet)> DrawableFactory;

    // Tiles per second.
    static constexpr float kSpeed = 5.0f;
    // The bullet hits this far before its end point.
    static constexpr float kHitDistance = 0.5f;

    // Starts half a tile after from and ends half a tile before to; bullets between tiles
    // closer than 1.05 hit on their first update. The creator adds it to the map.
    Bullet(std::string const& kind, Coordinate const& from, Coordinate const& to);
    // The drawable listens to the bullet: it goes while the bullet is whole.
    ~Bullet() override;

    static void setDrawableFactory(DrawableFactory factory);

    // 0 right after the start, 1 at and after the hit.
    float getProgress() const;
    // Seconds until the hit; never negative.
    float getTimeToImpact() const;

    std::string const& getKind() const { return kind; }
    Coordinate const& getFrom() const { return from; }
    Coordinate const& getTo() const { return to; }
    float getStartX() const { return startX; }
    float getStartY() const { return startY; }
    float getEndX() const { return endX; }
    float getEndY() const { return endY; }
    float getTotalDistance() const { return totalDistance; }
    float getRemainingDistance() const { return remainingDistance; }
    float getDirectionX() const { return directionX; }
    float getDirectionY() const { return directionY; }
    float getSpeed() const { return speed; }

    void removeListener(BulletListener const* listener)
    {
        zkutil::ListenerSupport<BulletListener>::removeListener(const_cast<BulletListener*>(listener));
    }

    // ---- Map object ----
    UpdateInterval getUpdateInterval() const override { return UpdateInterval_EveryFrame; }
    drawables::IDrawable* createDrawable() override;
    void initializeForNewGame() override {}
    // Moves along the line; at the hit tells the listeners (last first) and leaves the map.
    void update(float dt) override;
    // Not saved.
    DataChunk* serialize(std::map<MapObject const*, unsigned short> const& mapping) const override;
    void deserialize(DataChunk* chunk, std::map<unsigned short, MapObject*> const& mapping) override;

private:
    std::string kind;
    Coordinate from;
    Coordinate to;
    float startX;
    float startY;
    float endX;
    float endY;
    float totalDistance;
    float remainingDistance;
    float directionX;
    float directionY;
    float speed;
    bool hit;
};

}  // namespace map
}  // namespace game
