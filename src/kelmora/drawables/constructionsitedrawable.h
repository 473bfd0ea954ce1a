#pragma once
// The looks of construction sites: scaffold tiles on the footprint (drawn from the theme's tile
// set), scaffold animations while the worker works, dust and hammering, and a progress gauge
// above the site; the fisher-hut and mine sites show their own sprites and snow instead of
// the scaffold tiles.
#include <memory>
#include <string>
#include <vector>

#include "game/drawables/buildingdrawable.h"

namespace cocos2d {
class CCProgressTimer;
class CCSprite;
}  // namespace cocos2d

namespace game {
namespace drawables {
class DiamondShape;
}
}  // namespace game

namespace kelmora {

class ConstructionSiteDrawable : public game::drawables::BuildingDrawable {
public:
    static const char* const kIconConstruction;
    // Seconds between two hammering sounds.
    static constexpr float kSoundInterval = 1.5f;

    // The special sites' shape stands on the footprint's bottom and is twice as high.
    explicit ConstructionSiteDrawable(game::map::Building* site, bool specialSite = false);
    ~ConstructionSiteDrawable() override;
    static ConstructionSiteDrawable* create(game::map::Building* site);

    // Progress, dust and hammering while a visitor works at the site.
    void update(float dt) override;
    game::drawables::SelectionShape* getSelectionShape() const override;
    cocos2d::CCPoint getIconPosition() override;
    void onThemeDropped(game::Theme const* theme) override;
    void onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme) override;
    void onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount, float newAmount) override;
    // The "worker1" slot: one scaffold sprite works while its visitor works; all rest otherwise.
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

    // The material fill with the deliveries being unloaded, 0 to 1.
    float computeProgress() const;
    cocos2d::CCProgressTimer* getGauge() const { return gauge; }
    cocos2d::CCNode* getConstructionNode() const { return constructionNode; }
    std::vector<cocos2d::CCSprite*> const& getScaffoldSprites() const { return scaffoldSprites; }
    float getSoundTimer() const { return soundTimer; }

    // The scaffold frame standing on a tile frame of the site's tile set, or "".
    static std::string scaffoldFor(std::string const& tileFrame);

protected:
    cocos2d::CCNode* createNode() override;
    void onNodeCreated(cocos2d::CCNode* newNode) override;
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;
    // Sprites of the special sites; nothing here.
    virtual void refreshSiteSprites() {}
    // The scaffold tiles of the footprint; null for the special sites.
    virtual cocos2d::CCNode* createConstructionNode();
    // Whether update and visitor changes move the gauge.
    virtual bool tracksProgress() const { return true; }

    void updateProgress();
    void addScaffoldSprite(cocos2d::CCSprite* scaffold);
    // Every scaffold sprite rests; with state 3 one chosen at random works.
    void toggleScaffolds(game::map::VisitorSlotState state);
    void playDust(float dt);
    bool hasWorkingVisitor() const;

    std::vector<cocos2d::CCSprite*> scaffoldSprites;

private:
    std::unique_ptr<game::drawables::DiamondShape> shape;
    cocos2d::CCProgressTimer* gauge;
    cocos2d::CCSprite* gaugeBackground;
    cocos2d::CCNode* constructionNode;
    float soundTimer;
};

class ConstructionSiteFisherHutDrawable : public ConstructionSiteDrawable {
public:
    explicit ConstructionSiteFisherHutDrawable(game::map::Building* site);
    static ConstructionSiteFisherHutDrawable* create(game::map::Building* site);
    cocos2d::CCSprite* getSiteSprite() const { return siteSprite; }
    cocos2d::CCSprite* getStiltsSprite() const { return stiltsSprite; }

protected:
    cocos2d::CCNode* createNode() override;
    cocos2d::CCNode* createConstructionNode() override { return nullptr; }
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;
    // The stilts of the site's direction.
    void refreshSiteSprites() override;
    bool tracksProgress() const override { return false; }

private:
    cocos2d::CCSprite* siteSprite;
    cocos2d::CCSprite* stiltsSprite;
};

class ConstructionSiteMineDrawable : public ConstructionSiteDrawable {
public:
    explicit ConstructionSiteMineDrawable(game::map::Building* site);
    static ConstructionSiteMineDrawable* create(game::map::Building* site);
    cocos2d::CCSprite* getSiteSprite() const { return sprite; }
    cocos2d::CCNode* getVeinAnimation() const { return animation; }

    void onThemeDropped(game::Theme const* theme) override;
    void onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme) override;
    void onVisitorStateChanged(game::map::VisitorSlot* slot, game::map::VisitorSlotState state,
                               game::map::Unit* unit) override;

protected:
    cocos2d::CCNode* createNode() override;
    cocos2d::CCNode* createConstructionNode() override { return nullptr; }
    std::vector<std::pair<cocos2d::CCNode*, int>> createThemeOverlays(game::Theme const* theme) override;

private:
    void createMineSprites(cocos2d::CCNode* node);
    std::string side() const;

    cocos2d::CCSprite* sprite;
    cocos2d::CCNode* animation;
};

}  // namespace kelmora
