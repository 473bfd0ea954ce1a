/*
 * Shows building sites and their progress. An ordinary site is built as a small map of its own
 * whose tiles carry hidden scaffolds, while the fisher-hut and mine sites override createNode with
 * sprites of their own and share the rest. Visitor changes pick the scaffold that moves, and
 * update adds dust, sounds and the gauge as long as somebody works. Art that belongs to a theme is
 * dropped in onThemeDropped and rebuilt in onThemeChanged, where a null pointer marks what has to
 * be made again.
 */
#include "kelmora/drawables/constructionsitedrawable.h"

#include <algorithm>
#include <set>
#include <vector>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/abstractbuildingdrawable.h"
#include "game/drawables/selectionshape.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/map/visitorslot.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "game/theme.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/catalogue.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using game::drawables::animatedSpriteOf;
using game::drawables::BuildingDrawable;
using game::drawables::spriteOfFrame;
using game::map::Building;
using game::map::VisitorSlot;
namespace tiles = game::scenes::mapscene;

namespace kelmora {

const char* const ConstructionSiteDrawable::kIconConstruction = "Construction";

namespace {

const float kSiteDelay = 0.05f;
const float kScaffoldDelay = 0.1f;
// The dust frames are drawn at the size they are seen.
const float kDustScale = 1.0f;
const char* const kWorkerSlot = "worker1";

bool isWinter(game::Theme const* theme)
{
    // The first check keeps a null theme from counting as winter should find return null as well.
    return theme && theme == game::Theme::find("winter");
}

// The tile metrics of the art the drawables' sprites are drawn in.
float tileWidth()
{
    return static_cast<float>(tiles::TileLayerBuilder::shared().tileWidth) / tiles::kTileArtScale;
}
float tileHeight()
{
    return static_cast<float>(tiles::TileLayerBuilder::shared().tileHeight) / tiles::kTileArtScale;
}

void runScaffold(CCSprite* scaffold, bool on)
{
    // Stopping first keeps repeating animations from piling up on one sprite. As the old action is
    // gone, switching on builds a new one from the name in the user data; with a single frame the
    // sprite is shown without any action.
    scaffold->stopAllActions();
    scaffold->setIsVisible(on);
    if (!on) {
        return;
    }
    std::string const* name = static_cast<std::string const*>(scaffold->getUserData());
    std::vector<CCSpriteFrame*> frames;
    if (name) {
        zkutil::loadAnimationFrames(*name, frames);
    }
    if (frames.size() > 1) {
        scaffold->runAction(CCRepeatForever::actionWithAction(
            CCAnimate::actionWithAnimation(zkutil::makeAnimation(frames, kScaffoldDelay), false)));
    }
}

// The names behind the scaffold sprites' user data (they live as long as the program).
std::string const* scaffoldName(std::string const& name)
{
    // The elements of a std::set keep their address when others are inserted, so the pointers in
    // the sprites' user data stay valid, and equal names share one string.
    static std::set<std::string> names;
    return &*names.insert(name).first;
}

CCSprite* makeScaffold(std::string const& name)
{
    CCSprite* scaffold = animatedSpriteOf(name, kScaffoldDelay, 1);
    scaffold->setUserData(const_cast<std::string*>(scaffoldName(name)));
    scaffold->setAnchorPoint(CCPoint(0.5f, 0));
    // The sprite starts at rest and hidden until toggleScaffolds picks it.
    runScaffold(scaffold, false);
    return scaffold;
}

}  // namespace

std::string ConstructionSiteDrawable::scaffoldFor(std::string const& tileFrame)
{
    static const char* const table[][2] = {
        {"tile_1x1_cccc_1_0_00", "build_00"}, {"tile_1x1_cccc_1_0_02", "build_02"},
        {"tile_1x1_cccc_1_0_03", "build_03"}, {"tile_1x1_cccc_1_0_04", "build_00"},
        {"tile_1x1_cccc_1_0_05", "build_01"}, {"tile_1x1_gggc_1_0_00", "build_05"},
        {"tile_1x1_gcgc_1_0_01", "build_02"}, {"tile_1x1_gcgc_1_0_00", "build_00"},
        {"tile_1x1_ggcc_1_0_01", "build_01"},
    };
    // The whole frame name has to match, as in tile_1x1_gcgc_1_0_01 giving build_02. For any other
    // name the empty result tells createConstructionNode to leave the tile bare.
    for (auto const& row : table) {
        if (tileFrame == row[0]) {
            return row[1];
        }
    }
    return std::string();
}

ConstructionSiteDrawable::ConstructionSiteDrawable(Building* site, bool specialSite)
    : BuildingDrawable(site), gauge(nullptr), gaugeBackground(nullptr), constructionNode(nullptr), soundTimer(0)
{
    const float w = site ? static_cast<float>(site->getWidth()) : 1.0f;
    const float h = site ? static_cast<float>(site->getHeight()) : 1.0f;
    // For a site of 3 by 3 the special shape gets the sizes 48 and 96 and no offset, the ordinary
    // one 48 and 48 with an offset of 16. Without a building both sides count as 1.
    if (specialSite) {
        shape.reset(new game::drawables::DiamondShape(0, 0, std::max(w, h) * 16, (w + h) * 16));
    } else {
        shape.reset(new game::drawables::DiamondShape(0, 16, std::max(w, h) * 16, (w + h) * 8));
    }
}

ConstructionSiteDrawable::~ConstructionSiteDrawable()
{
    // These three are retained where they are made, apart from the references their parents hold,
    // so each needs its own release here. The scaffold sprites are not retained and need none.
    if (gauge) gauge->release();
    if (gaugeBackground) gaugeBackground->release();
    if (constructionNode) constructionNode->release();
}

ConstructionSiteDrawable* ConstructionSiteDrawable::create(Building* site)
{
    ConstructionSiteDrawable* d = new ConstructionSiteDrawable(site);
    d->autorelease();
    return d;
}

game::drawables::SelectionShape* ConstructionSiteDrawable::getSelectionShape() const
{
    return shape.get();
}

CCPoint ConstructionSiteDrawable::getIconPosition()
{
    CCPoint p = BuildingDrawable::getIconPosition();
    p.y += 16;
    return p;
}

CCNode* ConstructionSiteDrawable::createNode()
{
    CCNode* n = CCNode::node();
    refreshSiteSprites();
    // Special sites get null from createConstructionNode and add nothing here. The extra reference
    // keeps the pointer valid even if the parent lets the node go.
    if (!constructionNode) {
        constructionNode = createConstructionNode();
        if (constructionNode) {
            constructionNode->retain();
            n->addChild(constructionNode);
        }
    }
    return n;
}

CCNode* ConstructionSiteDrawable::createConstructionNode()
{
    Building* site = getBuilding();
    if (!site) {
        return nullptr;
    }
    const int w = site->getWidth();
    const int h = site->getHeight();
    game::map::TileMap ground(w, h);
    ground.setTileHeights(0, 0, w, h, 0);
    // The ground is set on points, one more each way than there are tiles. A 3 by 3 site has 4 by
    // 4 points: the outer ring stays grass and the inner 2 by 2 become canyon. A footprint one
    // tile wide has no inner points and stays all grass.
    ground.getGrid()->setGroundArea(0, 0, w + 1, h + 1, &grounds::grass, 1);
    if (w > 1 && h > 1) {
        ground.getGrid()->setGroundArea(1, 1, w - 1, h - 1, &grounds::canyon, 1);
    }
    // One entry for each tile, row by row, so tile x, y is at x + w * y. Entries start as null,
    // and those left without a usable first frame are skipped below.
    std::vector<tiles::TileFrame const*> table(static_cast<size_t>(w * h), nullptr);
    tiles::TileLayerBuilder::shared().assignTileFrames(&ground, table.data(), true,
                                                       static_cast<unsigned>(zkutil::viewRand.nextInt(1 << 30)));
    const int tw = static_cast<int>(tileWidth());
    const int th = static_cast<int>(tileHeight());
    CCNode* node = CCNode::node();
    for (int x = w - 1; x >= 0; --x) {
        for (int y = h - 1; y >= 0; --y) {
            tiles::TileFrame const* frame = table[static_cast<size_t>(x + w * y)];
            if (!frame || frame->spriteFrames.empty() || !frame->spriteFrames[0]) {
                continue;
            }
            std::vector<CCSpriteFrame*> frames;
            for (CCSpriteFrame* f : frame->spriteFrames) {
                if (f) frames.push_back(f);
            }
            CCSprite* tile = zkutil::makeAnimatedSprite(frames, frame->frameDelay, 1);
            // Tiles are placed by their bottom centre. On a 2 by 2 site tile 1, 1 lies at height 0
            // with order 2, and tile 0, 0 lies half a tile height up with order 0, so lower tiles
            // are drawn over the ones behind them.
            tile->setAnchorPoint(CCPoint(0.5f, 0));
            tile->setPosition(CCPoint(static_cast<float>(tw * (x - y) / 4),
                                      static_cast<float>(th * (w + h - 2) / 4 - th * (x + y) / 4)));
            node->addChild(tile, x + y);
            const std::string scaffold = scaffoldFor(frame->name);
            if (!scaffold.empty()) {
                // The scaffold is a child of its tile, so its position counts from the tile's
                // lower left corner and it goes away together with the tile. The list only points
                // at it.
                CCSprite* s = makeScaffold(scaffold);
                s->setPosition(CCPoint(tile->getContentSize().width / 2, 0));
                tile->addChild(s);
                scaffoldSprites.push_back(s);
            }
        }
    }
    return node;
}

void ConstructionSiteDrawable::onNodeCreated(CCNode* newNode)
{
    BuildingDrawable::onNodeCreated(newNode);
    Building* site = getBuilding();
    if (!site) {
        return;
    }
    // The gauge and its background are built once and used again if another node is made. The bar
    // and the icon hang on the background, so the whole group scales and moves as one.
    if (!gaugeBackground) {
        gaugeBackground = spriteOfFrame("context_decay_00.png");
        gaugeBackground->retain();
        gauge = CCProgressTimer::progressWithFile("images/hud/context_decay_01.png");
        if (!gauge) {
            gauge = new CCProgressTimer();
            gauge->autorelease();
        }
        gauge->retain();
        gauge->setType(kCCProgressTimerTypeHorizontalBarLR);
        gauge->setPercentage(site->getMaterialFillRatio() * 100);
        const CCSize size = gaugeBackground->getContentSize();
        gauge->setPosition(CCPoint(size.width / 2, size.height / 2));
        gaugeBackground->addChild(gauge, 1);
        CCSprite* icon = spriteOfFrame("res_constructing.png");
        icon->setPosition(CCPoint(0, size.height / 2));
        gaugeBackground->addChild(icon, 2);
    }
    // Set on each call, so the gauge grows from almost nothing to full size within 0.3 seconds.
    gaugeBackground->setScale(0.01f);
    gaugeBackground->runAction(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.3f, 1.0f)));
    addIcon(kIconConstruction, gaugeBackground, false, false);
    // Called directly, without asking tracksProgress, so the special sites get a first gauge value
    // too.
    updateProgress();
    reinitializeVisitorSlots();
}

float ConstructionSiteDrawable::computeProgress() const
{
    Building* site = getBuilding();
    game::map::BuildingClass const* future = site ? ConstructionSite::getFutureBuildingClassOf(site) : nullptr;
    if (!future) {
        return 0;
    }
    float progress = ConstructionSite::getProgress(ConstructionSite::getDelivered(site), future);
    for (VisitorSlot* slot : site->getVisitorSlots()) {
        game::map::Unit* unit = slot->getVisitor();
        if (slot->getState() != game::map::VisitorSlot_Working || !unit || !unit->getCargo().resource) {
            continue;
        }
        // Taking away the progress of an empty list leaves what the cargo alone adds. That share
        // comes in as the unit's timer falls from 5 to 0: with a share of 0.2 and a timer at 2,
        // 0.2 * 3 / 5 = 0.12 is added. The gauge thus moves smoothly during unloading instead of
        // jumping at its end.
        const float share =
            ConstructionSite::getProgress({unit->getCargo()}, future) - ConstructionSite::getProgress({}, future);
        progress += share * (5 - unit->getTimer()) / 5;
    }
    return progress;
}

void ConstructionSiteDrawable::updateProgress()
{
    if (gauge) {
        gauge->setPercentage(computeProgress() * 100);
    }
}

bool ConstructionSiteDrawable::hasWorkingVisitor() const
{
    if (!getBuilding()) {
        return false;
    }
    for (VisitorSlot* slot : getBuilding()->getVisitorSlots()) {
        if (slot->getState() == game::map::VisitorSlot_Working) {
            return true;
        }
    }
    return false;
}

void ConstructionSiteDrawable::update(float dt)
{
    BuildingDrawable::update(dt);
    // Without a working visitor the sound timer stands still as well and goes on from the same
    // value later.
    if (!hasWorkingVisitor()) {
        return;
    }
    if (tracksProgress()) {
        updateProgress();
    }
    playDust(dt);
    soundTimer -= dt;
    // The timer starts at 0, so the first update with a worker already plays a sound. It is set
    // back to the full interval, not added to, so a long frame gives one sound and no burst.
    if (soundTimer <= 0) {
        soundTimer = kSoundInterval;
        static const char* const sounds[] = {"sfx_playeractions_construction_site_1",
                                             "sfx_playeractions_construction_site_2",
                                             "sfx_playeractions_construction_site_3"};
        game::audio::gameSounds.playAt(sounds[zkutil::viewRand.nextInt(3)], getBuilding(), 1.0f);
    }
}

void ConstructionSiteDrawable::playDust(float dt)
{
    CCNode* root = getRootNode();
    // The chance grows with the length of the frame: if nextFloat spreads evenly from 0 to 1, a
    // step of 0.05 passes one time in ten, which makes about two puffs a second at any frame rate.
    // The puff is added beside the root node, so that node needs a parent.
    if (!(dt > zkutil::viewRand.nextFloat() * 0.5f) || !getExistingNode() || !root->getParent()) {
        return;
    }
    const int w = getBuilding()->getWidth();
    const int h = getBuilding()->getHeight();
    const float tw = tileWidth();
    const float th = tileHeight();
    CCPoint p;
    // Sites under 3 tiles on a side get their dust at the middle. Larger ones use a tile inside
    // the outer ring, placed by the same formula as in createConstructionNode: on 3 by 3 both
    // bounds are 1, and tile 1, 1 lies half a tile height up.
    if (w < 3 || h < 3) {
        p = CCPoint(0, th * static_cast<float>(w + h) * 0.125f);
    } else {
        const int l = zkutil::viewRand.nextInt(1, w - 2);
        const int m = zkutil::viewRand.nextInt(1, h - 2);
        p = CCPoint(tw * static_cast<float>(l - m) * 0.25f,
                    th * static_cast<float>(w + h - 2) * 0.25f - th * static_cast<float>(l + m) * 0.25f);
    }
    // The root's position is added because the puff lives in the parent's coordinates. The random
    // part moves it by up to a quarter of a tile each way, and 32 lifts it.
    p.x += root->getPosition().x + (zkutil::viewRand.nextFloat() - 0.5f) * tw * 0.5f;
    p.y += root->getPosition().y + (zkutil::viewRand.nextFloat() - 0.5f) * th * 0.5f + 32;
    if (CCSprite* dust = zkutil::playEffect(root->getParent(), p, "build_fx_01", 0.05f, root->getZOrder() + 1)) {
        dust->setScale(kDustScale);
    }
}

void ConstructionSiteDrawable::addScaffoldSprite(CCSprite* scaffold)
{
    scaffoldSprites.push_back(scaffold);
}

void ConstructionSiteDrawable::onVisitorStateChanged(VisitorSlot* slot, game::map::VisitorSlotState state,
                                                     game::map::Unit* unit)
{
    if (slot->getClass()->getName() != kWorkerSlot) {
        return;
    }
    toggleScaffolds(state);
    if (tracksProgress()) {
        updateProgress();
    }
}

void ConstructionSiteDrawable::toggleScaffolds(game::map::VisitorSlotState state)
{
    // All are put to rest before one is chosen, so no more than one scaffold moves at a time, even
    // when the same state is reported twice.
    for (CCSprite* s : scaffoldSprites) {
        runScaffold(s, false);
    }
    if (state == game::map::VisitorSlot_Working && !scaffoldSprites.empty()) {
        runScaffold(zkutil::viewRand.oneOf(scaffoldSprites), true);
    }
}

void ConstructionSiteDrawable::onResourceAmountChanged(game::map::ResourceSlot const* slot, float oldAmount,
                                                       float newAmount)
{
    BuildingDrawable::onResourceAmountChanged(slot, oldAmount, newAmount);
    // Does nothing on ordinary sites; the fisher hut builds its stilts anew.
    refreshSiteSprites();
}

std::vector<std::pair<CCNode*, int>> ConstructionSiteDrawable::createThemeOverlays(game::Theme const* theme)
{
    return {};
}

void ConstructionSiteDrawable::onThemeDropped(game::Theme const* theme)
{
    BuildingDrawable::onThemeDropped(theme);
    if (constructionNode) {
        // The scaffolds are children of the tiles about to go, so the list is emptied first and
        // keeps no dangling pointers. Special sites have no construction node, so they skip this
        // and keep their scaffolds in the list.
        scaffoldSprites.clear();
        constructionNode->removeFromParentAndCleanup(true);
        constructionNode->release();
        constructionNode = nullptr;
    }
}

void ConstructionSiteDrawable::onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme)
{
    BuildingDrawable::onThemeChanged(oldTheme, newTheme);
    CCNode* n = getExistingNode();
    // Nothing is built before the site has a node, as createNode will do it then. The visitor
    // slots follow after the rebuild because new scaffolds start hidden.
    if (n && !constructionNode) {
        constructionNode = createConstructionNode();
        if (constructionNode) {
            constructionNode->retain();
            n->addChild(constructionNode);
        }
    }
    if (getBuilding()) {
        reinitializeVisitorSlots();
    }
}

// ---- fisher-hut site ----

ConstructionSiteFisherHutDrawable::ConstructionSiteFisherHutDrawable(Building* site)
    : ConstructionSiteDrawable(site, true), siteSprite(nullptr), stiltsSprite(nullptr)
{
}

ConstructionSiteFisherHutDrawable* ConstructionSiteFisherHutDrawable::create(Building* site)
{
    ConstructionSiteFisherHutDrawable* d = new ConstructionSiteFisherHutDrawable(site);
    d->autorelease();
    return d;
}

CCNode* ConstructionSiteFisherHutDrawable::createNode()
{
    CCNode* n = CCNode::node();
    siteSprite = animatedSpriteOf(getBuilding()->getClass()->getTypeId() + "_00", kSiteDelay, 1);
    siteSprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(siteSprite);
    stiltsSprite = spriteOfFrame("stilts_fishing_lodge_gwwgwwgww.png");
    stiltsSprite->setAnchorPoint(CCPoint(0.5f, 0));
    n->addChild(stiltsSprite, -1);
    CCSprite* scaffold = makeScaffold("build_04");
    scaffold->setPosition(CCPoint(0, 12));
    n->addChild(scaffold, 1);
    addScaffoldSprite(scaffold);
    // Has to come after siteSprite is set, since refreshSiteSprites returns at once without it.
    refreshSiteSprites();
    return n;
}

void ConstructionSiteFisherHutDrawable::refreshSiteSprites()
{
    if (!siteSprite || !getBuilding()) {
        return;
    }
    // The old stilts are taken out before the new ones go in, so repeated calls leave one set. The
    // new ones hang on the site sprite with a negative order and are drawn behind it.
    if (stiltsSprite) {
        stiltsSprite->removeFromParentAndCleanup(true);
    }
    std::string pattern;
    // Direction 3, for example, gives stilts_fishing_lodge_wwgwwgwwg.png. Directions other than 1,
    // 3 and 5 share the default pattern.
    switch (static_cast<int>(getBuilding()->getDirection())) {
    case 1: pattern = "wwwwwwggg"; break;
    case 3: pattern = "wwgwwgwwg"; break;
    case 5: pattern = "gggwwwwww"; break;
    default: pattern = "gwwgwwgww";
    }
    stiltsSprite = spriteOfFrame("stilts_fishing_lodge_" + pattern + ".png");
    stiltsSprite->setAnchorPoint(CCPoint(0, 0));
    siteSprite->addChild(stiltsSprite, -1);
}

std::vector<std::pair<CCNode*, int>> ConstructionSiteFisherHutDrawable::createThemeOverlays(game::Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays;
    if (getBuilding() && isWinter(theme)) {
        CCSprite* snow = animatedSpriteOf("const_fishing_lodge_00_snow", kSiteDelay, 1);
        snow->setAnchorPoint(CCPoint(0.5f, 0));
        overlays.emplace_back(snow, getDecayZOffset() + 15);
    }
    return overlays;
}

// ---- mine site ----

ConstructionSiteMineDrawable::ConstructionSiteMineDrawable(Building* site)
    : ConstructionSiteDrawable(site, true), sprite(nullptr), animation(nullptr)
{
}

ConstructionSiteMineDrawable* ConstructionSiteMineDrawable::create(Building* site)
{
    ConstructionSiteMineDrawable* d = new ConstructionSiteMineDrawable(site);
    d->autorelease();
    return d;
}

std::string ConstructionSiteMineDrawable::side() const
{
    // Part of the frame names: a type id const_mine facing northeast gives const_mine_l_00 and
    // const_mine_l_snow. Every other direction, or no building, uses the _r art.
    return getBuilding() && getBuilding()->getDirection() == game::map::northeast ? "_l" : "_r";
}

CCNode* ConstructionSiteMineDrawable::createNode()
{
    CCNode* n = CCNode::node();
    createMineSprites(n);
    CCSprite* scaffold = makeScaffold("build_03");
    scaffold->setPosition(CCPoint(0, 16));
    n->addChild(scaffold, 10);
    addScaffoldSprite(scaffold);
    return n;
}

void ConstructionSiteMineDrawable::createMineSprites(CCNode* node)
{
    // Both pointers must be null on entry, or the earlier sprites would stay in the node with
    // nothing pointing at them. onThemeDropped clears them before a rebuild.
    CCAssert(animation == nullptr, "animation == NULL");
    CCAssert(sprite == nullptr, "sprite == NULL");
    Building* site = getBuilding();
    if (!node || !site) {
        return;
    }
    // The veins are shown if at least one slot has the self-growing bit and the site is not
    // inactive at this moment. They go in at order 0, behind the site at 5 and the scaffold at 10.
    bool growing = false;
    for (game::map::ResourceSlot* slot : site->getResourceSlots()) {
        growing = growing || (slot->getClass()->getType() & game::map::ResourceSlot_SelfGrowing);
    }
    if (growing && site->getState() != game::map::BuildingState_Inactive) {
        animation = animatedSpriteOf("ani_metal_veins_00", kSiteDelay, 1);
        animation->setAnchorPoint(CCPoint(0.5f, 0));
        node->addChild(animation);
    }
    sprite = animatedSpriteOf(site->getClass()->getTypeId() + side() + "_00", kSiteDelay, 1);
    sprite->setAnchorPoint(CCPoint(0.5f, 0));
    node->addChild(sprite, 5);
}

void ConstructionSiteMineDrawable::onVisitorStateChanged(VisitorSlot* slot, game::map::VisitorSlotState state,
                                                         game::map::Unit* unit)
{
    // The gauge moves with the updates only.
    if (slot->getClass()->getName() == kWorkerSlot) {
        toggleScaffolds(state);
    }
}

std::vector<std::pair<CCNode*, int>> ConstructionSiteMineDrawable::createThemeOverlays(game::Theme const* theme)
{
    std::vector<std::pair<CCNode*, int>> overlays;
    if (getBuilding() && isWinter(theme)) {
        CCSprite* snow = animatedSpriteOf(getBuilding()->getClass()->getTypeId() + side() + "_snow", kSiteDelay, 1);
        snow->setAnchorPoint(CCPoint(0.5f, 0));
        overlays.emplace_back(snow, getDecayZOffset() + 15);
    }
    return overlays;
}

void ConstructionSiteMineDrawable::onThemeDropped(game::Theme const* theme)
{
    ConstructionSiteDrawable::onThemeDropped(theme);
    // The node holds the references to these sprites, so the pointers must not be used after the
    // removal. Setting them to null also lets onThemeChanged see that createMineSprites has to run
    // again.
    if (animation) animation->removeFromParentAndCleanup(true);
    if (sprite) sprite->removeFromParentAndCleanup(true);
    animation = nullptr;
    sprite = nullptr;
}

void ConstructionSiteMineDrawable::onThemeChanged(game::Theme const* oldTheme, game::Theme const* newTheme)
{
    ConstructionSiteDrawable::onThemeChanged(oldTheme, newTheme);
    if (getExistingNode() && !sprite) {
        createMineSprites(getExistingNode());
    }
}

}  // namespace kelmora
