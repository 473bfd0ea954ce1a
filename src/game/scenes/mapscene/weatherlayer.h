#pragma once
// Snow over the map while the winter theme is active: particles of their own depth, fall
// speed and gusting wind, a common wind and a varying intensity, kept in a rectangle around
// the window centre and shifted with parallax when the camera moves.
#include <string>
#include <vector>

#include "CCNode.h"
#include "CCSprite.h"

namespace cocos2d {
class CCSpriteBatchNode;
}

namespace game {
class GameInstance;

namespace scenes {
namespace mapscene {

class WeatherLayer;

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

class WeatherParticle : public cocos2d::CCSprite {
public:
    // Autoreleased, or null without the frame.
    static WeatherParticle* create(WeatherLayer* layer, std::string const& frameName);
    using cocos2d::CCSprite::init;
    void init(Vec3 const& baseVelocity, Vec3 const& windAmplitude);
    void update(cocos2d::ccTime dt) override;
    float getDepth() const { return depth; }

private:
    WeatherLayer* layer = nullptr;
    float depth = 1.0f;
    Vec3 baseVelocity;
    Vec3 wind;
    Vec3 targetWind;
    Vec3 windAmplitude;
    float windTimer = 0.0f;
};

class WeatherLayer : public cocos2d::CCNode {
public:
    static constexpr int kMaxParticles = 75;

    ~WeatherLayer() override;
    // Autoreleased; set up for the game's theme.
    static WeatherLayer* create(GameInstance* game);

    void setup();
    void clear();
    // The window centre in map-layer coordinates after a camera move.
    void setCentre(float x, float y);
    WeatherParticle* spawnNewParticle();
    void update(cocos2d::ccTime dt) override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    bool isEnabled() const { return enabled; }
    std::vector<WeatherParticle*> const& getParticles() const { return particles; }
    int getMaximumParticles() const { return maximumParticles; }
    float getIntensity() const { return intensity; }
    Vec3 const& getWind() const { return wind; }
    cocos2d::CCRect const& getArea() const { return area; }
    // Gaussian sample of the game's generator, drawn again until it is at most 1.
    float gaussian() const;

private:
    void respawn(WeatherParticle* particle);
    void wrap(WeatherParticle* particle);

    GameInstance* game = nullptr;
    bool enabled = false;
    std::vector<WeatherParticle*> particles;
    cocos2d::CCSpriteBatchNode* batch = nullptr;
    cocos2d::CCRect area;
    cocos2d::CCPoint centre;
    float intensity = 0, targetIntensity = 0, intensityTimer = 0;
    int maximumParticles = 100;
    Vec3 wind, targetWind, windAmplitude;
    float windTimer = 0;
};

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
