/*
 * Keeps a changing set of snowflake sprites falling through a rectangle larger than the window.
 * setup draws a starting intensity and wind at random and fills the rectangle; from then on update
 * eases both toward random targets, adds flakes by chance and recycles or drops those that fall
 * out at the bottom. Each flake adds its own gusts to the layer's common wind and scales the sum
 * by its depth. Frame updates run from onEnterTransitionDidFinish until onExit.
 */
#include "game/scenes/mapscene/weatherlayer.h"

#include <algorithm>
#include <cmath>

#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "game/gameinstance.h"
#include "game/theme.h"
#include "zkutil/rand.h"

using namespace cocos2d;

namespace game {
namespace scenes {
namespace mapscene {

namespace {
const char* const kSnowflake = "snowflake.png";

bool isWinter(GameInstance* game)
{
    return game && game->getTheme() && game->getTheme()->getId() == "winter";
}

int maximumFor(float intensity)
{
    return intensity - 0.25f > 0 ? static_cast<int>((intensity - 0.25f) * 100) : 0;
}
}  // namespace

// ---- particle ----

WeatherParticle* WeatherParticle::create(WeatherLayer* layer, std::string const& frameName)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName.c_str());
    if (!frame) {
        return nullptr;
    }
    WeatherParticle* p = new WeatherParticle();
    if (!p->initWithSpriteFrame(frame)) {
        delete p;
        return nullptr;
    }
    // A plain pointer, not retained. It must be set before the two-argument init, which already
    // draws from layer->gaussian().
    p->layer = layer;
    p->autorelease();
    return p;
}

void WeatherParticle::init(Vec3 const& base, Vec3 const& amplitude)
{
    zkutil::Rand& rand = zkutil::viewRand;
    // Depth drives both size and speed: a draw of 0.5 gives depth 0.75 and scale 0.375, so larger
    // flakes also move faster.
    depth = rand.nextFloat() * 0.5f + 0.5f;
    setScale(depth * 0.5f);
    baseVelocity = base;
    windAmplitude = amplitude;
    wind.x = amplitude.x * layer->gaussian();
    wind.y = amplitude.y * layer->gaussian();
    targetWind.x = amplitude.x * layer->gaussian();
    targetWind.y = amplitude.y * layer->gaussian();
    windTimer = rand.nextFloat() * 10;
}

void WeatherParticle::update(ccTime dt)
{
    // Closes dt/10 of the remaining gap per step, so a new target never makes the flake jump: from
    // 0 toward 20 with dt 0.1, wind.x becomes 0.2.
    wind.x += dt * (targetWind.x - wind.x) / 10;
    wind.y += dt * (targetWind.y - wind.y) / 10;
    wind.z += dt * (targetWind.z - wind.z) / 10;
    windTimer -= dt;
    if (windTimer <= 0) {
        windTimer = zkutil::viewRand.nextFloat() * 10;
        targetWind.x = windAmplitude.x * layer->gaussian();
        targetWind.y = windAmplitude.y * layer->gaussian();
        targetWind.z = 0;
    }
    Vec3 const& common = layer->getWind();
    const CCPoint p = getPosition();
    setPosition(CCPoint(p.x + depth * dt * (wind.x + baseVelocity.x + common.x),
                        p.y + depth * dt * (wind.y + baseVelocity.y + common.y)));
}

// ---- layer ----

WeatherLayer::~WeatherLayer()
{
    if (batch) batch->release();
}

WeatherLayer* WeatherLayer::create(GameInstance* game)
{
    WeatherLayer* layer = new WeatherLayer();
    layer->game = game;
    layer->autorelease();
    layer->setup();
    return layer;
}

float WeatherLayer::gaussian() const
{
    float g = zkutil::viewRand.nextGaussian();
    while (g > 1.0f) g = zkutil::viewRand.nextGaussian();
    return g;
}

void WeatherLayer::setup()
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    // A window 800 wide gives a width of 1250, running from -625 to 625, so flakes enter and wrap
    // beyond the window's edges. The added 50 also keeps the divisors in wrap above zero.
    const float w = win.width * 1.5f + 50, h = win.height * 1.5f + 50;
    area = CCRect(-w / 2, -h / 2, w, h);
    for (WeatherParticle* p : particles) p->removeFromParentAndCleanup(true);
    particles.clear();
    enabled = isWinter(game);
    zkutil::Rand& rand = zkutil::viewRand;
    intensityTimer = rand.nextFloat() * 10;
    intensity = targetIntensity = rand.nextFloat();
    maximumParticles = maximumFor(intensity);
    windTimer = rand.nextFloat() * 10;
    windAmplitude = Vec3{30, 0, 0};
    targetWind = Vec3{30 * gaussian(), 0, 0};
    wind = targetWind;
    while (static_cast<int>(particles.size()) < maximumParticles) {
        WeatherParticle* p = spawnNewParticle();
        // Without a new flake the vector would not grow and the loop would never end.
        if (!p) break;
        // Replaces the top-edge position given by respawn, so the snow covers the whole height
        // from the start.
        p->setPosition(CCPoint(area.origin.x + area.size.width * rand.nextFloat(),
                               area.origin.y + area.size.height * rand.nextFloat()));
    }
}

void WeatherLayer::clear()
{
    for (WeatherParticle* p : particles) p->removeFromParentAndCleanup(true);
    particles.clear();
    if (batch) {
        batch->removeFromParentAndCleanup(true);
        batch->release();
        batch = nullptr;
    }
}

WeatherParticle* WeatherLayer::spawnNewParticle()
{
    if (!isWinter(game)) {
        return nullptr;
    }
    WeatherParticle* p = WeatherParticle::create(this, kSnowflake);
    if (!p) {
        return nullptr;
    }
    respawn(p);
    // The batch needs a texture, so it is made with the first flake. The extra retain keeps the
    // pointer valid until clear or the destructor releases it.
    if (!batch) {
        batch = CCSpriteBatchNode::batchNodeWithTexture(p->getTexture(), kMaxParticles);
        batch->retain();
        batch->setAnchorPoint(CCPoint(0, 0));
        batch->setPosition(CCPoint(0, 0));
        addChild(batch);
    }
    CCAssert(batch->getTexture() == p->getTexture(), "batch_node->getTexture() == particle->getTexture()");
    batch->addChild(p);
    // The vector holds plain pointers while the batch owns the sprites, so a flake must leave both
    // together.
    particles.push_back(p);
    return p;
}

void WeatherLayer::respawn(WeatherParticle* p)
{
    zkutil::Rand& rand = zkutil::viewRand;
    if (isWinter(game)) {
        const float a = static_cast<float>(rand.nextInt(15, 50));
        p->init(Vec3{0, -a, 0}, Vec3{20, 10, 0});
        // A recycled flake may still be spinning; without this, rotations would add up with every
        // respawn.
        p->stopAllActions();
        if (p->getDepth() > 0.75f) {
            p->runAction(
                CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(1.0f, rand.nextFloat() * 90)));
        }
    }
    p->setPosition(CCPoint(area.origin.x + area.size.width * rand.nextFloat(), area.origin.y + area.size.height));
}

void WeatherLayer::wrap(WeatherParticle* p)
{
    CCPoint q = p->getPosition();
    const float x0 = area.origin.x, x1 = area.origin.x + area.size.width;
    const float y0 = area.origin.y, y1 = area.origin.y + area.size.height;
    // Moves by whole widths, so even a long camera jump lands inside: with edges -625 and 625, x =
    // -700 becomes 550.
    if (q.x < x0) q.x += std::ceil((x0 - q.x) / area.size.width) * area.size.width;
    if (q.x > x1) q.x -= std::ceil((q.x - x1) / area.size.width) * area.size.width;
    if (q.y < y0) q.y += std::ceil((y0 - q.y) / area.size.height) * area.size.height;
    if (q.y > y1) q.y -= std::ceil((q.y - y1) / area.size.height) * area.size.height;
    p->setPosition(q);
}

void WeatherLayer::update(ccTime dt)
{
    if (!enabled) {
        return;
    }
    zkutil::Rand& rand = zkutil::viewRand;
    intensityTimer -= dt;
    if (intensityTimer <= 0) {
        intensityTimer = rand.nextFloat() * 10;
        targetIntensity = std::max(0.0f, std::min(1.0f, targetIntensity + gaussian()));
    }
    if (intensity != targetIntensity) {
        intensity += (targetIntensity - intensity) * dt / 10;
        // A lower maximum removes nothing at once; surplus flakes go when they reach the bottom.
        maximumParticles = maximumFor(intensity);
    }
    wind.x += (targetWind.x - wind.x) * dt / 10;
    wind.y += (targetWind.y - wind.y) * dt / 10;
    wind.z += (targetWind.z - wind.z) * dt / 10;
    windTimer -= dt;
    if (windTimer <= 0) {
        windTimer = rand.nextFloat() * 10;
        targetWind.x = std::max(-30.0f, std::min(30.0f, targetWind.x + 30 * gaussian()));
        targetWind.y = 0;
    }
    // Scaling the chance by dt gives about five new flakes a second at any frame rate: 10% per
    // frame at dt 0.02.
    if (static_cast<int>(particles.size()) < maximumParticles && rand.nextFloat() < 5 * dt) {
        spawnNewParticle();
    }
    for (size_t i = 0; i < particles.size();) {
        WeatherParticle* p = particles[i];
        p->update(dt);
        if (p->getPosition().y < area.origin.y) {
            if (static_cast<int>(particles.size()) > maximumParticles) {
                p->removeFromParentAndCleanup(true);
                particles.erase(particles.begin() + static_cast<long>(i));
                // Erasing moved the next flake to index i, so i must not advance.
                continue;
            }
            respawn(p);
        } else {
            wrap(p);
        }
        ++i;
    }
}

void WeatherLayer::setCentre(float x, float y)
{
    const float dx = x - centre.x, dy = y - centre.y;
    for (WeatherParticle* p : particles) {
        // Depth 0.5 follows the camera one to one and depth 1 by 1.5, so a move of 10 shifts
        // flakes by 10 to 15 the other way.
        const float k = p->getDepth() + 0.5f;
        const CCPoint q = p->getPosition();
        p->setPosition(CCPoint(q.x - dx * k, q.y - dy * k));
        wrap(p);
    }
    centre = CCPoint(x, y);
}

void WeatherLayer::onEnterTransitionDidFinish()
{
    CCNode::onEnterTransitionDidFinish();
    scheduleUpdate();
}

void WeatherLayer::onExit()
{
    CCNode::onExit();
    unscheduleUpdate();
}

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
