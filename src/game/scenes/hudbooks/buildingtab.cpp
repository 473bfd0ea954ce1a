/*
 * Shows a list of building classes as pages of tappable previews, two to a row, with markers for
 * quest targets, locked classes and products. Each preview is a real building instance with its
 * drawable, created for display and owned by the tab in two parallel vectors until the destructor
 * drops them. A separate pair holds the building of the info view and is replaced through
 * setBuilding. The unlock rules decide both which buttons carry a lock banner and whether a tap on
 * a street starts construction. Street taps close the book and hand over to the HUD, while other
 * buttons go to showBuildingInfo.
 */
#include "game/scenes/hudbooks/buildingtab.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/drawable.h"
#include "game/drawables/selectionshape.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/tilemap.h"
#include "game/quests/objective_building.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/userprofile.h"
#include "util/menuitemspriteext.h"
#include "zklang/string_table.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const char* const kClickSound = "sfx_playeractions_button_click";
// Type ids of the two classes whose buttons start street construction instead of opening the
// building information.
const char* const kStreetDirt = "build_street";
const char* const kStreetStone = "build_street_stone";

// The box a preview is laid out by: the selection shape's, else the node's own.
CCRect previewBox(drawables::IDrawable* d)
{
    CCRect box(0, 0, 0, 0);
    if (auto* drawable = dynamic_cast<drawables::Drawable*>(d)) {
        if (drawables::SelectionShape* shape = drawable->getSelectionShape()) {
            box = shape->getBoundingBox();
        }
        if (box.size.width <= 0 || box.size.height <= 0) {
            box = drawable->getBoundingBox();
        }
    }
    // The last resort guarantees a box with a positive width and height, which setup relies on
    // when it divides by both.
    if (box.size.width <= 0 || box.size.height <= 0) {
        box = CCRect(0, 0, 64, 64);
    }
    return box;
}

CCNode* rootNodeOf(drawables::IDrawable* d)
{
    // Null for a drawable that is not a Drawable; its button then still exists but has nothing to
    // show.
    auto* drawable = dynamic_cast<drawables::Drawable*>(d);
    return drawable ? drawable->getRootNode() : nullptr;
}

// A fresh preview of the class: an inactive instance on the tile map (not added to it) and
// its drawable, retained, without icons.
map::Building* makePreview(map::BuildingClass const* c, map::TileMap* tileMap, drawables::IDrawable** drawable)
{
    map::Building* b = c->createInactiveInstance("");
    b->setMap(tileMap);
    drawables::IDrawable* d = c->createDrawable(b);
    // This reference is given back by dropPreview, so each makePreview needs exactly one matching
    // dropPreview.
    d->retain();
    if (auto* full = dynamic_cast<drawables::Drawable*>(d)) {
        full->setIconsSuppressed(true);
    }
    *drawable = d;
    return b;
}

// Undoes makePreview. The drawable goes first, out of its parent node and then detached and
// released, because it was made for the building that is deleted afterwards. Null is accepted for
// either argument.
void dropPreview(map::Building* b, drawables::IDrawable* d)
{
    if (d) {
        if (CCNode* node = rootNodeOf(d)) {
            node->removeFromParentAndCleanup(true);
        }
        d->detach();
        d->release();
    }
    if (b) {
        b->setMap(nullptr);
        delete b;
    }
}

}  // namespace

// Sets title, book and icon before initialising, then lets setup build every page at once. If
// either step fails the tab is deleted, and its destructor drops the previews made so far.
BuildingTab* BuildingTab::create(BookMenu* book, map::TileMap* map, CCSize const& pageSize,
                                 std::vector<map::BuildingClass const*> const& classes,
                                 std::string const& iconFrameName, std::string const& titleKey,
                                 std::string const& buttonId)
{
    auto* tab = new BuildingTab();
    tab->setTitle(titleKey);
    tab->setBookMenu(book);
    tab->setIconFrame(iconFrameName);
    tab->setButtonId(buttonId);
    if (!tab->init() || !tab->setup(book, map, pageSize, classes)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

BuildingTab::~BuildingTab()
{
    setBuilding(nullptr);
    for (size_t i = 0; i < previewBuildings.size(); ++i) {
        dropPreview(previewBuildings[i], previewDrawables[i]);
    }
}

// Lays the buttons out from the top down with y as a running cursor. For a page height of 350, u
// is 100 and s is 60, so the rows land at -120, -240 and -360 and a page holds six buttons. The
// book parameter is unused because create has already stored it.
bool BuildingTab::setup(BookMenu*, map::TileMap* map, CCSize const& pageSize,
                        std::vector<map::BuildingClass const*> const& list)
{
    tileMap = map;
    classes = list;
    float const W = pageSize.width;
    float const H = pageSize.height;
    float const u = H / 3.5f;
    float const s = u / 2 + u / 10;
    float y = -s;
    CCMenu* menu = nullptr;
    // Wraps the current menu in a page and clears it, so the next button starts a new one. Without
    // a menu it does nothing, which avoids empty pages.
    auto finishPage = [&]() {
        if (!menu) {
            return;
        }
        CCLayer* page = CCLayer::node();
        page->setContentSize(CCSize(W, H));
        page->addChild(menu, 1);
        addPage(page);
        menu = nullptr;
    };
    int k = 0;
    for (map::BuildingClass const* c : classes) {
        ++k;
        drawables::IDrawable* d = nullptr;
        map::Building* b = makePreview(c, tileMap, &d);
        // Building and drawable are stored together and before addMarkers runs: the destructor
        // pairs them by index, and addMarkers looks up the drawable of a locked class by its place
        // in the list.
        previewBuildings.push_back(b);
        previewDrawables.push_back(d);
        CCRect const box = previewBox(d);
        // The preview must fit half the page width and the height u. With a width of 400, u of 100
        // and a box of 250 by 80, the limits are 0.8 and 1.25, so the scale is 0.8 unless
        // kMaxPreviewScale is smaller.
        float const f = std::min({kMaxPreviewScale, (W / 2) / box.size.width, u / box.size.height});
        float x;
        if (k % 2 == 1) {
            // An odd count opens a new row on the left; the even one after it reuses the same y on
            // the right.
            y -= s;
            x = 0.25f * W;
        } else {
            x = 0.75f * W + W / 18;
        }
        // A fully transparent layer the size of the box gives the button its extent, independent
        // of how the drawable is built.
        CCLayerColor* container =
            CCLayerColor::layerWithColorWidthHeight(ccc4(100, 100, 100, 0), box.size.width, box.size.height);
        container->setIsRelativeAnchorPoint(true);
        container->setAnchorPoint(CCPoint(0.5f, 0));
        if (CCNode* node = rootNodeOf(d)) {
            // Shifts the drawable so that the lower left corner of its box meets that of the
            // container: an origin of (-32, -10) puts the node at (32, 10).
            node->setPosition(CCPoint(-box.origin.x, -box.origin.y));
            container->addChild(node);
        }
        SEL_MenuHandler action = menu_selector(BuildingTab::showBuildingInfo);
        if (c->getTypeId() == kStreetDirt) {
            action = menu_selector(BuildingTab::onStreetButton);
        } else if (c->getTypeId() == kStreetStone) {
            action = menu_selector(BuildingTab::onStoneStreetButton);
        }
        util::MenuItemSpriteExt* button = util::MenuItemSpriteExt::create(container, nullptr, this, action, kClickSound,
                                                                          false, false, false, c->getTypeId());
        if (!button) {
            return false;
        }
        button->setAnchorPoint(CCPoint(0.5f, 0));
        button->setPosition(CCPoint(x, y));
        button->setScale(f);
        button->setTwinkleOpacity(255);
        addMarkers(button, c, box, f, W);
        buttons[c] = button;
        if (!menu) {
            menu = CCMenu::node();
            menu->setAnchorPoint(CCPoint(0.5f, 0.5f));
            menu->setPosition(CCPoint(0, 0));
        }
        menu->addChild(button);
        if (k % 2 == 0) {
            y -= s;
            // Checked only after a full row, so a row is never split between two pages.
            if (std::abs(static_cast<int>(y)) >= static_cast<int>(H)) {
                finishPage();
                y = -s;
            }
        }
    }
    // Adds the last page if it was only partly filled; after a page that was just completed the
    // call has no effect.
    finishPage();
    // With an empty class list there is no page to show, so create returns null.
    if (pages.empty()) {
        return false;
    }
    showSite(0);
    return true;
}

// The markers are children of the button and are scaled by f along with it. Sizes meant for the
// page are therefore divided by f, while positions given as parts of the box are not.
void BuildingTab::addMarkers(util::MenuItemSpriteExt* button, map::BuildingClass const* c, CCRect const& box, float f,
                             float W)
{
    if (isQuestTarget(c)) {
        CCSprite* quest = CCSprite::spriteWithSpriteFrameName("quest_icon.png");
        if (quest) {
            quest->setAnchorPoint(CCPoint(0.5f, 0.5f));
            quest->setPosition(CCPoint(0.1f * box.size.width, 0.8f * box.size.height));
            quest->setRotation(-15);
            quest->setScale(0.5f / f);
            // Pulses without end between half and full size, half a second each way. At f = 0.8
            // the scales are 0.625 and 1.25, which the button's own scale turns into 0.5 and 1.
            quest->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
                CCEaseSineInOut::actionWithAction(CCScaleTo::actionWithDuration(0.5f, 1.0f / f)),
                CCEaseSineInOut::actionWithAction(CCScaleTo::actionWithDuration(0.5f, 0.5f / f)))));
            button->addChild(quest, 1);
        }
        button->setTwinkling(true);
    }
    if (!isBuildable(c)) {
        // Previews are stored in list order, so the position in classes is also the drawable's
        // index. A class that is not in the list gives the list's size, which the next check
        // rejects.
        size_t const i = std::find(classes.begin(), classes.end(), c) - classes.begin();
        if (i < previewDrawables.size()) {
            if (auto* d = dynamic_cast<drawables::Drawable*>(previewDrawables[i])) {
                d->setOpacity(168, 0);
            }
        }
        if (CCSprite* banner = CCSprite::spriteWithSpriteFrameName("banner_locked.png")) {
            banner->setAnchorPoint(CCPoint(0.5f, 0.5f));
            banner->setPosition(CCPoint(box.size.width / 2, box.size.height / 2));
            banner->setScale(1.0f / f);
            // The tag is how onStreet finds the banner again when a locked street is tapped.
            button->addChild(banner, 1, kLockTag);
            // Classes that still have to be bought get a prestige badge on the banner. It is a
            // child of the banner and takes over its scale, so it needs no correction by f.
            if (needsPrestigeUnlock(c)) {
                if (CCSprite* badge = CCSprite::spriteWithSpriteFrameName("context_switch_1.png")) {
                    CCSize const bs = banner->getContentSize();
                    badge->setPosition(CCPoint(bs.width / 2, bs.height / 2));
                    banner->addChild(badge, 1000);
                    if (CCSprite* prestige = CCSprite::spriteWithSpriteFrameName("res_prestige.png")) {
                        CCSize const ps = badge->getContentSize();
                        prestige->setPosition(CCPoint(ps.width / 2, ps.height / 2));
                        badge->addChild(prestige, 1);
                    }
                }
            }
        }
        // Comes after the quest part on purpose: a locked quest target keeps its pulsing icon, but
        // the button itself does not twinkle.
        button->setTwinkling(false);
        button->setHighlighted(false);
    }
    if (!c->getIconFrameName().empty()) {
        if (CCSprite* badge = CCSprite::spriteWithSpriteFrameName("book_build_res.png")) {
            badge->setAnchorPoint(CCPoint(0.5f, 0.5f));
            badge->setScale(1.0f / f);
            CCSize const bs = badge->getContentSize();
            // Places the badge a sixth of the page width to the right of the centre, with its
            // lower edge on the button's. For W = 480 and f = 0.8 the offset is 100 button units,
            // or 80 on the page.
            badge->setPosition(CCPoint(box.size.width / 2 + (W / 6) / f, (bs.height / 2) / f));
            if (CCSprite* icon = CCSprite::spriteWithSpriteFrameName(c->getIconFrameName().c_str())) {
                icon->setPosition(CCPoint(bs.width / 2, bs.height / 2));
                badge->addChild(icon);
            }
            button->addChild(badge, 2, kProductTag);
        }
    }
}

GameInstance* BuildingTab::getGame() const
{
    return tileMap ? tileMap->getGame() : nullptr;
}

util::MenuItemSpriteExt* BuildingTab::getButton(map::BuildingClass const* c) const
{
    auto it = buttons.find(c);
    return it == buttons.end() ? nullptr : it->second;
}

mapscene::HudLayer* BuildingTab::getHud() const
{
    // Null when there is no book or when the book was opened by something other than the HUD.
    return getBookMenu() ? dynamic_cast<mapscene::HudLayer*>(getBookMenu()->getOpener()) : nullptr;
}

// ---- rules ----

bool BuildingTab::isBuildable(map::BuildingClass const* c) const
{
    // A class is buildable when all its required keys are unlocked, it is not disallowed by itself
    // or through "buildings", and no purchase is outstanding. Without a game nothing is buildable.
    GameInstance const* game = getGame();
    if (!c || !game) {
        return false;
    }
    std::set<std::string> const& keys = c->getRequiredKeys();
    if (!game->areKeysUnlocked(keys.begin(), keys.end()) || game->isKeyDisallowed(c->getTypeId())) {
        return false;
    }
    // Disallowing "buildings" blocks every class except those allowed by their own type id, so a
    // single building can be opened while the rest stay closed.
    if (game->isKeyDisallowed("buildings") && !game->isKeyAllowed(c->getTypeId())) {
        return false;
    }
    return !needsPrestigeUnlock(c);
}

bool BuildingTab::needsPrestigeUnlock(map::BuildingClass const* c) const
{
    // A class without unlock costs never needs a purchase; one with costs needs it until the user
    // profile records it as bought.
    return c && !c->getUnlockCosts().empty() && !UserProfile::getInstance()->hasBoughtBuilding(c);
}

bool BuildingTab::isQuestTarget(map::BuildingClass const* c) const
{
    GameInstance* game = getGame();
    if (!c || !game) {
        return false;
    }
    // Only visible quests in the running state count, and within them only objectives that have
    // not yet succeeded, so a marker goes away once its objective is met.
    for (QuestTracker* tracker : game->getQuestHandler().getRunningQuests()) {
        if (!tracker || !tracker->getQuest() || !tracker->getQuest()->visible ||
            tracker->getState() != QuestState_Running) {
            continue;
        }
        for (ObjectiveTracker* o : tracker->getObjectives()) {
            if (!o || o->getState() == QuestState_Succeeded) {
                continue;
            }
            Objective const* objective = o->getObjective();
            if (dynamic_cast<ObjectiveBuildingAvailable const*>(objective) ||
                dynamic_cast<ObjectiveBuildingConstructed const*>(objective)) {
                // The cast relies on the two checks before it: both objective kinds share this
                // base, which holds the wanted class.
                if (static_cast<ObjectiveBuildingBase const*>(objective)->getBuildingClass() == c) {
                    return true;
                }
            } else if (auto const* street = dynamic_cast<ObjectiveStreetConstructed const*>(objective)) {
                // An objective without a street type accepts either street, so both street buttons
                // are marked.
                std::string const type = street->getStreetType() ? street->getStreetType()->getName() : "";
                if ((c->getTypeId() == kStreetDirt && (type.empty() || type == "dirt")) ||
                    (c->getTypeId() == kStreetStone && (type.empty() || type == "stone"))) {
                    return true;
                }
            }
        }
    }
    return false;
}

std::string BuildingTab::getRequirementText(map::BuildingClass const* c) const
{
    GameInstance const* game = getGame();
    if (!c || !game) {
        return "";
    }
    // The same ban as in isBuildable is tested first, and its message replaces the list of
    // required buildings.
    if (game->isKeyDisallowed(c->getTypeId()) ||
        (game->isKeyDisallowed("buildings") && !game->isKeyAllowed(c->getTypeId()))) {
        return zkutil::localize("T_GAME_REQUIREMENT_TUTORIAL");
    }
    std::string text;
    for (std::string const& key : c->getRequiredKeys()) {
        for (map::BuildingClass const* other : map::BuildingClass::getInstances()) {
            // Keys are matched by name: "build_street_constructed" belongs to the class with the
            // id "build_street". Each match adds one line, whether or not the key is already
            // unlocked; keys that match no class add nothing, so the text can be empty.
            if (other && other->getTypeId() + "_constructed" == key) {
                text += zkutil::localizeWithParams(
                    std::string("T_GAME_REQUIREMENT_BUILDING"),
                    zkutil::LocalizeParams{{"BUILDINGNAME", zkutil::localize(other->getNameTextKey())}});
                text += "\n";
            }
        }
    }
    return text;
}

// ---- info building ----

void BuildingTab::setBuilding(map::BuildingClass const* c)
{
    // Drops the previous info preview before making a new one, so the tab holds at most one.
    // Passing null just clears it, and the reset pointers make a second clearing harmless.
    dropPreview(infoBuilding, infoDrawable);
    infoBuilding = nullptr;
    infoDrawable = nullptr;
    if (c) {
        infoBuilding = makePreview(c, tileMap, &infoDrawable);
        CCAssert(infoDrawable, "lastInfoBuildingDrawable");
    }
}

// ---- tab hooks ----

bool BuildingTab::handleBackKey()
{
    // With the information open, the key is used up by leaving it; otherwise false tells the
    // caller that the tab did not handle it.
    if (infoScreen) {
        disablePlacementMode();
        return true;
    }
    return false;
}

void BuildingTab::onExit()
{
    if (BookMenu* book = getBookMenu()) {
        if (mapscene::HudLayer* hud = getHud()) {
            std::vector<Tab*> const& tabs = book->getTabs();
            // If the current tab is not in the list, the index equals the list's size and the
            // position is not stored.
            int const index =
                static_cast<int>(std::find(tabs.begin(), tabs.end(), book->getCurrentTab()) - tabs.begin());
            if (index < static_cast<int>(tabs.size()) && book->getCurrentTab() == this) {
                // Saves the tab and page in the HUD. Only the current tab does so, because the
                // other tabs of the book may exit too and would overwrite the position.
                hud->setBuildMenuPosition(index, getCurrentSite());
            }
        }
    }
    LegacyTab::onExit();
    setBuilding(nullptr);
}

void BuildingTab::closeBook()
{
    if (BookMenu* book = getBookMenu()) {
        book->close();
    }
}

// ---- streets ----

void BuildingTab::onStreetButton(CCObject* sender)
{
    onStreet(sender, kStreetDirt, "dirt");
}

void BuildingTab::onStoneStreetButton(CCObject* sender)
{
    onStreet(sender, kStreetStone, "stone");
}

void BuildingTab::onStreet(CCObject* sender, std::string const& typeId, std::string const& streetType)
{
    // Shared by both street buttons. A buildable street closes the book and starts construction; a
    // locked or unknown one only makes the lock banner pulse.
    map::BuildingClass const* c = map::BuildingClass::findInstance(typeId);
    if (c && isBuildable(c)) {
        // The book's closing may end this tab: keep it for the rest of the call.
        retain();
        autorelease();
        // Fetched before the book is closed, because getHud finds the HUD through the book.
        mapscene::HudLayer* hud = getHud();
        closeBook();
        if (hud) {
            // The type is set before construction begins, so that the new street is started with
            // the chosen kind.
            hud->setStreetConstructionType(streetType);
            hud->beginStreetConstruction();
        }
        return;
    }
    auto* button = dynamic_cast<CCNode*>(sender);
    CCNode* banner = button ? button->getChildByTag(kLockTag) : nullptr;
    // Without a banner there is nothing to animate, and a button scaled to zero would make the
    // division below fail.
    if (!banner || button->getScale() == 0) {
        return;
    }
    // Recovers the banner's normal scale of 1 / f from addMarkers. The banner shrinks to 0.8 of it
    // and returns, taking 0.2 seconds each way, so it ends at its original size.
    float const k = 1.0f / button->getScale();
    banner->runAction(
        CCSequence::actionOneTwo(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, 0.8f * k)),
                                 CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, k))));
}

}  // namespace scenes
}  // namespace game
