/*
 * Opens a panel over a tapped building and turns its buttons into player actions. handleTap()
 * either collects ready taxes on the spot or creates a menu and pushes it on the stack; the panel
 * is laid out once, and afterwards update() moves the bars while listener calls redraw the
 * resource rows or close the menu. Most handlers first ask queryAction() what is possible and show
 * a Question, whose callback runs executeAction(). The building is a plain pointer that may go
 * away while the menu is still flying out, so detach() must come first: it ends the listening and
 * sets the flag that later callbacks test before touching the building.
 */
#include "game/scenes/contextmenu/contextmenu.h"
#include "game/action.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/stockyard.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/unit.h"
#include "game/map/unitclass.h"
#include "game/player_actions.h"
#include "game/scenes/question.h"
#include "game/scenes/uihelpers.h"
#include "game/userprofile.h"
#include "kelmora/buildings/church.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/buildings/jousting.h"
#include "kelmora/buildings/residence.h"
#include "kelmora/buildings/townbuildings.h"
#include "kelmora/buildings/workingbuildings.h"
#include "kelmora/catalogue.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/ad_manager.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

// These ids are how getButton() finds an item in the menu; buildPanel() itself looks up three of
// them to place the name.
const char* const kOkId = "BTN_CONTEXTMENU_OK";
const char* const kDemolishId = "BTN_CONTEXTMENU_ERASE";
const char* const kRepairId = "BTN_CONTEXTMENU_REPAIR";
const char* const kWorkingId = "BTN_CONTEXTMENU_WORKING";
const ccColor3B kWhite = {255, 255, 255};
const ccColor3B kDimmed = {170, 152, 102};
const ccColor3B kFloatingColour = {230, 169, 8};
const unsigned char kDimmedOpacity = 140;
// The invisible item over the panel: above the worker slot buttons (z-order 1) in the menu.
const int kCatcherZ = 2;
// The durability bar's bottom below the picture, in bar heights.
const float kDecayBarDrop = 1.5f;
// The side buttons stand this high in the top piece (in its heights), so that their captions
// stay on it.
const float kSideButtonHeight = 0.62f;

// Economy book tabs the working button opens.
const int kHappinessTab = 0;
const int kStockTab = 1;
const int kTradeTab = 2;

const ccColor3B kNameColour = {243, 213, 52};
const ccColor3B kCaptionColour = {82, 42, 0};

// A short text under a button (or beside a bar), at its natural size whatever the parent's
// scale.
CCLabelTTF* caption(std::string const& key)
{
    CCLabelTTF* label =
        CCLabelTTF::labelWithString(zkutil::localize(key).c_str(), getFontName(1), static_cast<float>(getFontSize(2)));
    if (label) {
        label->setColor(kCaptionColour);
    }
    return label;
}

// Hangs the caption from the button's lower edge as its child, so it moves with the button. May
// return null, which fitCaptionRow() accepts in its row.
CCLabelTTF* captionUnder(CCNode* button, std::string const& key)
{
    CCLabelTTF* label = caption(key);
    if (label) {
        label->setAnchorPoint(CCPoint(0.5f, 1.0f));
        label->setPosition(CCPoint(button->getContentSize().width / 2, 0));
        button->addChild(label, 5, ContextMenu::kCaptionTag);
    }
    return label;
}

// Captions of a row of buttons spaced `step` apart, shrunk alike until neighbours keep a gap
// and the outer ones stay within `width` around the middle.
void fitCaptionRow(std::vector<CCLabelTTF*> const& row, float step, float width)
{
    const float gap = 3;
    float k = 1;
    // Finds one factor for the whole row, starting at 1 so that nothing is enlarged. Two
    // neighbours need half of each width between their centres: captions of 60 and 80 need 70, so
    // a step of 61 less the gap of 3 gives 58 / 70, about 0.83.
    for (size_t i = 0; i < row.size(); ++i) {
        const float w = row[i] ? row[i]->getContentSize().width : 0;
        if (i + 1 < row.size() && row[i + 1]) {
            const float pair = (w + row[i + 1]->getContentSize().width) / 2;
            if (pair > 0) {
                k = std::min(k, (step - gap) / pair);
            }
        }
        // The distance from this caption's centre to the nearer end of the row. With three
        // captions, a step of 50 and a width of 250, the outer ones have 125 - 50 = 75 and may be
        // 150 wide, the middle one 250.
        const float reach = width / 2 - std::abs(static_cast<float>(i) - (row.size() - 1) / 2.0f) * step;
        if (w > 0 && reach > 0) {
            k = std::min(k, 2 * reach / w);
        }
    }
    for (CCLabelTTF* label : row) {
        if (label) {
            label->setScale(k);
        }
    }
}

// The single set of hooks, made at first use, so it can be filled at any point of the start-up. A
// hook may be unset, and callers test it before the call; resetContextMenuHooks() puts the set
// back to that state.
ContextMenuHooks& hooksStore()
{
    static ContextMenuHooks hooks;
    return hooks;
}

// Measures art through a sprite that gets no parent. The layout also needs the sizes of frames it
// does not draw itself, such as the notification bubble.
CCSize frameSize(const char* name)
{
    return UiHelpers::frameSprite(name)->getContentSize();
}

// A slot without a class has no type.
bool hasSlotType(map::ResourceSlot const* slot, int bits)
{
    return slot->getClass() && slot->getClass()->hasType(bits);
}

// Tests the building's class object rather than the building, and also accepts classes derived
// from T; so one test for ResidenceBase covers each kind of residence. The collector and the
// carpenter are recognised by the address of their class instead.
template <class T>
bool classIs(map::Building const* building)
{
    return dynamic_cast<T const*>(building->getClass()) != nullptr;
}

// The integer part of an amount as the bitmap fonts show it.
std::string wholeText(float amount)
{
    // Cuts off instead of rounding, so 9.99 shows as 9 and no amount looks larger than it is. The
    // amount must be finite, as converting infinity to an integer is undefined; rebuildRows()
    // shows an endless harvest by a glyph of its own.
    return std::to_string(static_cast<long long>(std::trunc(amount)));
}

CCLabelAtlas* atlasLabel(std::string const& text, const char* font)
{
    // The glyphs are cells of 7 by 11 that start at '0' and follow the character codes, so ':' and
    // ';' come right after '9'. rebuildRows() uses both.
    return CCLabelAtlas::labelWithString(text.c_str(), font, 7, 11, '0');
}

util::MenuItemSpriteExt* makeButton(CCNode* image, CCObject* target, SEL_MenuHandler selector, const char* sound,
                                    std::string const& id)
{
    return util::MenuItemSpriteExt::create(image, nullptr, target, selector, sound, true, false, false, id);
}

// The cover is a child at z-order 10, above the caption's 5, and is centred by the button's size.
void disableButton(util::MenuItemSpriteExt* button)
{
    button->setIsEnabled(false);
    CCSprite* cover = UiHelpers::frameSprite("but_nodemolish.png");
    cover->setPosition(CCPoint(button->getContentSize().width / 2, button->getContentSize().height / 2));
    button->addChild(cover, 10);
}

}  // namespace

const char* const ContextMenu::kClickSound = "sfx_playeractions_button_click";
const char* const ContextMenu::kCollectSound = "sfx_playeractions_collect_coin";
const char* const ContextMenu::kSelectSound = "sfx_playeractions_select_building";
const char* const ContextMenu::kDemolishSound = "sfx_playeractions_demolish_building";

ContextMenuHooks& contextMenuHooks()
{
    return hooksStore();
}

void resetContextMenuHooks()
{
    hooksStore() = ContextMenuHooks();
}

// ---- Taps on the map ----

bool ContextMenu::handleTap(map::Building* building, CCPoint const& tap, ContextMenuPlace const& place)
{
    if (!building || !place.game) {
        return false;
    }
    // Taxes go before the menu: a tap that collects something ends here. When the action is
    // refused or yields nothing, the tap goes on and may open the menu.
    if (classIs<kelmora::ResidenceBase>(building) && hasTaxesReady(building)) {
        ActionResult taken = executeAction(*place.game, buildingAction("collect", building));
        if (taken.ok() && taken.amount > 0.0f) {
            if (hooksStore().showCollected) {
                hooksStore().showCollected(building, eco::ResourceAmount(&kelmora::resources::coins, taken.amount));
            }
            audio::gameSounds.playUiSound(kCollectSound, 1.0f);
            return true;
        }
    }
    if (!building->getClass()->hasFlag(map::Building_HasContextMenu) || !place.stack ||
        !place.stack->canPushUiStateExclusive()) {
        return false;
    }
    // A context menu anywhere on the stack, not just at its top, keeps a second one from opening.
    for (UiState* state : place.stack->getUiStates()) {
        if (dynamic_cast<ContextMenu*>(state)) {
            return false;
        }
    }
    ContextMenu* menu = create(building, tap.x, tap.y, place);
    if (!menu) {
        return false;
    }
    // The menu is autoreleased, so it has to be pushed before the current pool is drained. Only a
    // menu that was really pushed gets the sound.
    place.stack->pushUiStateExclusive(menu);
    audio::gameSounds.playUiSound(kSelectSound, 1.0f);
    return true;
}

// The text ends and the icon begins at x = 0, so the node's position is the seam between them,
// however many digits the amount has. An amount without a resource gets the coin icon. The rise of
// 40 points in 1.5 seconds waits until the node is in a running scene, since cocos2d keeps the
// actions of other nodes paused.
CCNode* ContextMenu::createFloatingAmount(eco::ResourceAmount const& amount)
{
    CCNode* node = CCNode::node();
    CCLabelAtlas* label = atlasLabel(wholeText(amount.amount), "images/font_02.png");
    CCSprite* icon = UiHelpers::frameSprite(amount.resource ? amount.resource->getIconFrameName() : "res_coins.png");
    if (label) {
        label->setColor(kFloatingColour);
        label->setAnchorPoint(CCPoint(1.0f, 0.5f));
        node->addChild(label);
    }
    icon->setAnchorPoint(CCPoint(0.0f, 0.5f));
    node->addChild(icon);
    node->runAction(CCSequence::actions(CCMoveBy::actionWithDuration(1.5f, CCPoint(0, 40)),
                                        zkutil::CCActionSuicide<CCNode>::action(), nullptr));
    return node;
}

// ---- Life ----

ContextMenu::ContextMenu(map::Building* building_, float tapX_, float tapY_, ContextMenuPlace const& place_)
    : building(building_), tapX(tapX_), tapY(tapY_), place(place_)
{
}

ContextMenu* ContextMenu::create(map::Building* building, float tapX, float tapY, ContextMenuPlace const& place)
{
    CCAssert(building != nullptr, "building != NULL");
    ContextMenu* menu = new ContextMenu(building, tapX, tapY, place);
    // Autoreleased before init(), so a failure needs no delete: the pool destroys the menu. The
    // destructor therefore has to cope with one whose panel was not built.
    menu->autorelease();
    if (!menu->init()) {
        return nullptr;
    }
    menu->setIsKeypadEnabled(true);
    return menu;
}

ContextMenu::~ContextMenu()
{
    // The building and its stocks hold this menu as a listener, so it must sign off before any of
    // its members go. After an earlier detach() this does nothing and leaves the building alone.
    detach();
    // A site's picture listens to the preview building: the picture goes before the preview.
    if (holder) {
        holder->removeAllChildrenWithCleanup(true);
        holder->release();
    }
    if (picture) {
        picture->release();
    }
    if (decayTimer) {
        decayTimer->release();
    }
    if (goldTimer) {
        goldTimer->release();
    }
    // The menu owns the preview. It is null unless the building is a site with a known future
    // class, and deleting null is harmless.
    delete preview;
}

bool ContextMenu::init()
{
    if (!UiState::init()) {
        return false;
    }
    buildPanel();
    return true;
}

// Lays out the panel from its foot upwards in its own points, and the order matters:
// addSlotButtons() sets the base on which rebuildRows() stands the plates, the buttons must be
// there before the name is set above them, and the rows' tops decide how much room the picture
// gets. The bars come last, as they hang on the picture's holder and need its scale.
void ContextMenu::buildPanel()
{
    site = classIs<kelmora::ConstructionSite>(building);
    int materials = 0;
    int harvests = 0;
    // A slot that has both types counts in both sums. They choose the height of the panel and
    // whether rows are shown.
    for (map::ResourceSlot const* slot : building->getResourceSlots()) {
        materials += hasSlotType(slot, map::ResourceSlot_Material) ? 1 : 0;
        harvests += hasSlotType(slot, map::ResourceSlot_SelfGrowing) ? 1 : 0;
    }
    map::BuildingClass const* buildingClass = building->getClass();
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const CCSize mid = frameSize("context_mid_00.png");
    const CCSize top = frameSize("context_top_00.png");
    const CCSize mark = frameSize("book_close_bookmark.png");
    const float pw = std::min(win.width, mid.width);
    // This size is used for centring the menu, for its scaling and for the catcher. The drawn
    // frame has its own height, which follows from the stretch below.
    panel = CCSize(pw, std::min(win.height, 4.0f * mid.height));
    const float tw = top.width;
    const float th = top.height;
    topWidth = tw;
    const float g = 0.1f * mark.width;

    // The frame pieces and the bookmark (which lie on different sheets).
    CCNode* frame = CCNode::node();
    addChild(frame);

    CCSprite* bottom = UiHelpers::frameSprite("context_bottom_00.png");
    bottom->setAnchorPoint(CCPoint(0.5f, 0.0f));
    bottom->setPosition(CCPoint(pw / 2, 0));
    frame->addChild(bottom);

    const int slots = buildingClass->getMaxWorkers();
    // Two buttons or plates fit in a row, hence the thresholds at 3 and 5, where another row
    // begins. A building with two workers and no rows gets 1.45; a site without workers but with
    // five materials gets 1.1 + 0.45 + 0.75 + 0.8 = 3.1.
    stretch = slots >= 1 ? 1.45f : 1.1f;
    stretch += slots >= 3 ? 0.85f : 0.0f;
    stretch += materials > 0 ? 0.45f : 0.0f;
    stretch += materials >= 3 ? 0.75f : 0.0f;
    stretch += materials >= 5 ? 0.8f : 0.0f;
    stretch += harvests > 0 ? 0.6f : 0.0f;
    stretch += harvests >= 3 ? 0.35f : 0.0f;

    const float bottomHeight = bottom->getContentSize().height;
    CCSprite* middle = UiHelpers::frameSprite("context_mid_01.png");
    middle->setAnchorPoint(CCPoint(0.5f, 0.0f));
    // Each piece overlaps the one below it by a point, so no seam shows. With a bottom of 40 and a
    // middle of 50 stretched twice, the middle starts at 39 and the top piece at 39 + 100 - 1 =
    // 138.
    middle->setPosition(CCPoint(pw / 2, bottomHeight - 1));
    middle->setScaleY(stretch);
    frame->addChild(middle);
    const float ty = (bottomHeight - 1) + (stretch * middle->getContentSize().height - 1);
    CCSprite* topPiece = UiHelpers::frameSprite("context_top_00.png");
    topPiece->setAnchorPoint(CCPoint(0.5f, 0.0f));
    topPiece->setPosition(CCPoint(pw / 2, ty));
    frame->addChild(topPiece);

    // The picture: the building, or for a site the building it becomes.
    map::Building* shown = building;
    if (site) {
        if (map::BuildingClass const* future = kelmora::ConstructionSite::getFutureBuildingClassOf(building)) {
            // An instance made just to be drawn and named. It stays with the menu until the
            // destructor, because the picture may depend on it. Without a future class the site
            // shows itself.
            preview = future->createInstance("");
            shown = preview;
        }
    }
    CCSprite* bookmark = UiHelpers::frameSprite("book_close_bookmark.png");
    bookmark->setAnchorPoint(CCPoint(0.5f, 1.0f));
    // Nine tenths of the bookmark hang below the panel, behind its bottom piece. restingPosition()
    // keeps that part on the screen.
    bookmark->setPosition(CCPoint(pw / 2, 0.1f * mark.height));
    frame->addChild(bookmark, -1);
    const float bx = bookmark->getPosition().x;

    buttonMenu = CCMenu::node();
    // A new CCMenu stands in the middle of the screen; at 0 its items can be placed in the panel's
    // points.
    buttonMenu->setPosition(CCPoint(0, 0));
    addChild(buttonMenu, 1);
    addActionButtons(ty, tw, th, bx, mark.height);
    addSlotButtons(tw, mark.width, g);
    // Its name on a scroll over the panel's top, clear of the buttons.
    if (CCLabelTTF* name = CCLabelTTF::labelWithString(zkutil::localize(shown->getClass()->getNameTextKey()).c_str(),
                                                       getFontName(1), static_cast<float>(getFontSize(5)))) {
        name->setColor(kNameColour);
        float const room = 0.7f * pw;
        // A long name shrinks to 70% of the panel's width; a short one keeps its size.
        if (name->getContentSize().width > room) {
            name->setScale(room / name->getContentSize().width);
        }
        UiHelpers::addNameScroll(name);
        // How far the scroll reaches beyond the text at its top and bottom. With a scroll frame of
        // 40 and a name of 24 at full size it is (44 - 24) / 2 = 10; a name taller than the scroll
        // gives 0.
        float const overhang =
            std::max(0.0f, (1.1f * frameSize("namescroll_m.png").height - name->getContentSize().height) / 2 *
                               name->getScaleY());
        float buttonsTop = 0;
        for (const char* id : {kDemolishId, kRepairId, kWorkingId}) {
            if (CCNode* button = getButton(id)) {
                buttonsTop = std::max(buttonsTop, CCRect::CCRectGetMaxY(button->boundingBox()));
            }
        }
        name->setAnchorPoint(CCPoint(0.5f, 0.0f));
        // The name stands on the top piece, or higher when a button reaches above it. Adding the
        // overhang keeps the scroll's lower rim off the buttons as well.
        name->setPosition(CCPoint(pw / 2, std::max(ty + th, buttonsTop + overhang + 1)));
        addChild(name, 2, kNameTag);
        titleTop = name->getPosition().y + name->getContentSize().height * name->getScaleY() + overhang;
    }
    // Must follow addSlotButtons(), which sets rowsBase. A building that is no site and has no
    // harvest gets no rows layer, and later code checks for that.
    if (site) {
        rebuildRows(true);
    } else if (harvests > 0) {
        rebuildRows(false);
    }

    // The picture fills the room between the top piece (with the captions under its buttons)
    // and what stands below: the worker slots, the rows and the bars under the picture.
    float floor = rowsBase;
    CCArray* plates = rowsLayer ? rowsLayer->getChildren() : nullptr;
    for (unsigned int i = 0; plates && i < plates->count(); ++i) {
        floor = std::max(floor, CCRect::CCRectGetMaxY(static_cast<CCNode*>(plates->objectAtIndex(i))->boundingBox()));
    }
    const float bar = frameSize("context_decay_00.png").height;
    const bool decays = !site && buildingClass->getDecayRate() > 0.0f;
    const bool earns = classIs<kelmora::ResidenceBase>(building) || classIs<kelmora::Marketplace>(building);
    floor += ((decays ? 1 : 0) + (earns ? 1 : 0)) * kDecayBarDrop * bar + 2;
    if (earns) {
        // The lower bar's icon is taller than the bar and reaches below it.
        floor += std::max(0.0f, (frameSize("icon_merchant.png").height - bar) / 2);
    }
    // Without the hook, or when it gives no picture, the holder still gets a size of its own,
    // because the bars are its children and are placed by it.
    CCNode* drawn = hooksStore().makePicture && shown ? hooksStore().makePicture(shown) : nullptr;
    const CCSize pictureSize = drawn ? drawn->getContentSize() : CCSize(0.6f * tw, 0.5f * th);
    // At least 1, as both sizes are divisors below.
    const float w = std::max(1.0f, pictureSize.width);
    const float h = std::max(1.0f, pictureSize.height);
    // However high the rows stand, the picture keeps room for 0.3 of the top piece's height.
    const float room = std::max(0.3f * th, ty - 4 - floor);
    // The tighter of width and height decides, and a small picture is not enlarged. On a panel 300
    // wide with a room of 150, a picture of 390 by 200 gets the smaller of 195 / 390 and 150 /
    // 200, that is 0.5.
    const float k = std::min(1.0f, std::min(0.65f * pw / w, room / h));
    holder = CCLayerColor::layerWithColorWidthHeight(ccc4(100, 100, 100, 0), w, h);
    holder->retain();
    // A cocos2d layer ignores its anchor in positioning unless told otherwise; without this the
    // holder's left corner would stand in the middle of the panel.
    holder->setIsRelativeAnchorPoint(true);
    holder->setAnchorPoint(CCPoint(0.5f, 0.0f));
    holder->setScale(k);
    // Hangs 4 points under the top piece, unless that would push its foot below the floor.
    holder->setPosition(CCPoint(pw / 2, std::max(floor, ty - 4 - h * k)));
    if (drawn) {
        picture = drawn;
        picture->retain();
        picture->setAnchorPoint(CCPoint(0, 0));
        holder->addChild(picture, 1);
    }
    addChild(holder);
    addBars(k);
    // rebuildRows() may have registered already. The flag keeps it to one registration, which
    // detach() undoes once.
    if (!listeningToBuilding) {
        building->addListener(this);
        listeningToBuilding = true;
    }
    setContentSize(panel);
    refreshSlotButtons();
}

void ContextMenu::addActionButtons(float ty, float tw, float th, float bx, float bh)
{
    map::BuildingClass const* buildingClass = building->getClass();
    GameInstance* game = place.game;

    util::MenuItemSpriteExt* ok =
        makeButton(UiHelpers::frameSprite("but_ok.png"), this, menu_selector(ContextMenu::onOk), "", kOkId);
    ok->setAnchorPoint(CCPoint(0.5f, 0.0f));
    // Hangs at the foot of the bookmark, outside the panel's own rectangle.
    ok->setPosition(CCPoint(bx, -bh));

    util::MenuItemSpriteExt* demolish = makeButton(UiHelpers::frameSprite("but_demolish.png"), this,
                                                   menu_selector(ContextMenu::onDemolish), kClickSound, kDemolishId);
    demolish->setPosition(CCPoint(bx - 0.195f * tw, ty + kSideButtonHeight * th));
    // The door answers whether the building may go (its class, the game's disallowed keys).
    if (game ? !queryAction(*game, buildingAction("demolish", building)).ok()
             : !buildingClass->hasFlag(map::Building_Demolishable)) {
        disableButton(demolish);
    }

    // One button with two roles: on a site it finishes the building at once, elsewhere it repairs.
    // Both carry the same id, so getButton() finds it either way.
    util::MenuItemSpriteExt* repair =
        makeButton(UiHelpers::frameSprite(site ? "instant_supergraphic_button.png" : "but_repair.png"), this,
                   site ? menu_selector(ContextMenu::onInstantBuild) : menu_selector(ContextMenu::onRepair),
                   kClickSound, kRepairId);
    repair->setPosition(CCPoint(bx, ty + 0.7f * th));
    // Disabled where the door says never (not where the stock lacks the price: the question says so).
    const ActionResult::Code repairable =
        game ? queryAction(*game, buildingAction(site ? "instant" : "repair", building)).code
             : (site || buildingClass->getDecayRate() > 0.0f ? ActionResult::Done : ActionResult::NotAllowed);
    if (repairable != ActionResult::Done && repairable != ActionResult::CannotAfford) {
        disableButton(repair);
    }

    // The working button's picture and, in words under it, what it opens.
    const char* workingImage = "but_storage.png";
    const char* workingCaption = "T_GAME_TAB_RESOURCES";
    if (classIs<kelmora::Marketplace>(building)) {
        workingImage = "but_trader.png";
        workingCaption = "T_GAME_TAB_TRADING";
    } else if (classIs<kelmora::ResidenceBase>(building) || classIs<kelmora::Jousting>(building) ||
               classIs<kelmora::Church>(building)) {
        workingImage = "but_tax_mood.png";
        workingCaption = "T_GAME_TAB_HAPPYNESS";
    } else if (buildingClass == &kelmora::buildings::collector) {
        workingImage = "but_collect_all.png";
        workingCaption = "T_GAME_CONTEXTMENU_COLLECTALL";
    } else if (buildingClass == &kelmora::buildings::carpenter) {
        workingImage = "but_repair_all.png";
        workingCaption = "T_GAME_CONTEXTMENU_REPAIRALL";
    }
    workingButton = makeButton(UiHelpers::frameSprite(workingImage), this, menu_selector(ContextMenu::onWorking),
                               kClickSound, kWorkingId);
    workingButton->setPosition(CCPoint(bx + 0.195f * tw, ty + kSideButtonHeight * th));

    // What each button does, in words under it.
    fitCaptionRow({captionUnder(demolish, "T_GAME_CONTEXTMENU_DEMOLISH"),
                   captionUnder(repair, site ? "T_GAME_CONTEXTMENU_FINISHNOW" : "T_GAME_CONTEXTMENU_REPAIR"),
                   captionUnder(workingButton, workingCaption)},
                  0.195f * tw, tw);

    CCNode* catcherImage = CCNode::node();
    catcherImage->setContentSize(panel);
    util::MenuItemSpriteExt* catcher = makeButton(catcherImage, this, menu_selector(ContextMenu::onCatcher), "", "");
    catcher->setAnchorPoint(CCPoint(0, 0));
    catcher->setPosition(CCPoint(0, 0));

    for (util::MenuItemSpriteExt* item : {demolish, repair, workingButton, ok}) {
        buttonMenu->addChild(item);
    }
    // A menu hands a touch to its first item under it, in z-order: the catcher comes after the
    // worker slots (z-order 1), so that it takes only the taps no button takes.
    buttonMenu->addChild(catcher, kCatcherZ);
}

// The bars are children of the holder, which is scaled by k, so sizes and distances are divided by
// k to come out at their natural size. With k = 0.5 and a bar of 8 the offset is -24 in the
// holder, which is 12 points on the panel.
void ContextMenu::addBars(float k)
{
    map::BuildingClass const* buildingClass = building->getClass();
    const CCSize box = holder->getContentSize();
    if (!site && buildingClass->getDecayRate() > 0.0f) {
        CCSprite* background = UiHelpers::frameSprite("context_decay_00.png");
        // Just under the picture: above it the action buttons would cover it.
        background->setAnchorPoint(CCPoint(0.5f, 0.0f));
        background->setPosition(CCPoint(box.width / 2, -kDecayBarDrop * background->getContentSize().height / k));
        background->setScale(1.0f / k);
        holder->addChild(background);
        decayTimer = CCProgressTimer::progressWithFile("images/hud/context_decay_01.png");
        if (decayTimer) {
            // Retained because update() uses the pointer for as long as the menu lives; the
            // destructor releases it.
            decayTimer->retain();
            decayTimer->setType(kCCProgressTimerTypeHorizontalBarLR);
            decayTimer->setAnchorPoint(CCPoint(0, 0));
            decayTimer->setPosition(CCPoint(0, 0));
            // The timer takes percent, so a durability of 0.75 fills three quarters.
            decayTimer->setPercentage(building->getDurability() * 100.0f);
            background->addChild(decayTimer, 1);
        }
        if (CCLabelTTF* label = caption("T_GAME_CONTEXTMENU_CONDITION")) {
            label->setAnchorPoint(CCPoint(1.0f, 0.5f));
            label->setPosition(CCPoint(-4, background->getContentSize().height / 2));
            fitLeftOfBar(label, background->getContentSize().width, 4);
            background->addChild(label, 2, kCaptionTag);
        }
    }
    const bool residence = classIs<kelmora::ResidenceBase>(building);
    if (residence || classIs<kelmora::Marketplace>(building)) {
        CCSprite* background = UiHelpers::frameSprite("context_decay_00.png");
        const CCSize size = background->getContentSize();
        background->setAnchorPoint(CCPoint(0.5f, 0.0f));
        // Under the picture, below the durability bar when there is one.
        const float y = -(decayTimer ? 2.0f : 1.0f) * kDecayBarDrop * size.height / k;
        background->setPosition(CCPoint(box.width / 2, y));
        background->setScale(1.0f / k);
        holder->addChild(background);
        CCSprite* icon = UiHelpers::frameSprite(residence ? "res_coins.png" : "icon_merchant.png");
        icon->setPosition(CCPoint(-0.33f * size.width, size.height / 2));
        background->addChild(icon, 2);
        if (CCLabelTTF* label = caption(residence ? "T_GAME_CONTEXTMENU_TAXES" : "T_GAME_CONTEXTMENU_MERCHANT")) {
            label->setAnchorPoint(CCPoint(1.0f, 0.5f));
            // The caption has to clear the icon, which sticks out to the left of the bar. For a
            // bar of 60 and an icon of 20 it ends 19.8 + 10 + 2 = 31.8 points before the bar's
            // left end.
            const float right = 0.33f * size.width + icon->getContentSize().width / 2 + 2;
            label->setPosition(CCPoint(-right, size.height / 2));
            fitLeftOfBar(label, size.width, right);
            background->addChild(label, 2, kCaptionTag);
        }
        goldTimer = CCProgressTimer::progressWithFile("images/hud/context_gold_01.png");
        // No percentage is set here; update() does that once the menu has entered.
        if (goldTimer) {
            goldTimer->retain();
            goldTimer->setType(kCCProgressTimerTypeHorizontalBarLR);
            goldTimer->setAnchorPoint(CCPoint(0, 0));
            goldTimer->setPosition(CCPoint(0, 0));
            background->addChild(goldTimer, 1);
        }
    }
}

void ContextMenu::fitLeftOfBar(CCLabelTTF* label, float barWidth, float gap) const
{
    // The bars stand in the panel's middle; a caption ends inside the panel's rim.
    const float room = panel.width / 2 - barWidth / 2 - gap - 0.02f * panel.width;
    const float width = label->getContentSize().width;
    if (width > room && room > 0) {
        label->setScale(room / width);
    }
}

// Places the worker slots two to a row from the panel's foot upwards; a last one without a partner
// stands in the middle. Three slots give the first two side by side and the third centred above
// them. What comes next stands on rowsBase, which is just the margin when there are no slots.
void ContextMenu::addSlotButtons(float tw, float bw, float g)
{
    map::BuildingClass const* buildingClass = building->getClass();
    const int slots = buildingClass->getMaxWorkers();
    std::vector<map::Unit*> const& workers = building->getWorkers();
    float y = g;
    for (int i = 0; i < slots; ++i) {
        map::Unit* worker = i < static_cast<int>(workers.size()) ? workers[i] : nullptr;
        static const char* const kIds[] = {"BTN_CONTEXTMENU_SELECT_1", "BTN_CONTEXTMENU_SELECT_2",
                                           "BTN_CONTEXTMENU_SELECT_3", "BTN_CONTEXTMENU_SELECT_4"};
        const char* id = i >= 1 && i <= 3 ? kIds[i] : kIds[0];
        util::MenuItemSpriteExt* button = makeButton(UiHelpers::frameSprite("context_switch_0.png"), this,
                                                     menu_selector(ContextMenu::onContextChanged), kClickSound, id);
        // Must come before the placing: it sets the button's image and size, from which the height
        // of the row is taken.
        setSlotButton(button, worker, worker != nullptr);
        // The place in this list is the slot's number; onContextChanged() relies on it.
        slotButtons.push_back(button);
        const bool even = i % 2 == 0;
        if (even && i == slots - 1) {
            button->setAnchorPoint(CCPoint(0.5f, 0.0f));
            button->setPosition(CCPoint(tw / 2, y));
        } else if (even) {
            button->setAnchorPoint(CCPoint(1.0f, 0.0f));
            button->setPosition(CCPoint(tw / 2 - 0.05f * bw, y));
        } else {
            button->setAnchorPoint(CCPoint(0.0f, 0.0f));
            button->setPosition(CCPoint(tw / 2 + 0.05f * bw, y));
        }
        // A row is done after an odd slot, or after the last one.
        if (!even || i == slots - 1) {
            y += button->getContentSize().height + g;
        }
        buttonMenu->addChild(button, 1);
    }
    rowsBase = y;
}

// Redraws a slot from scratch and records whose it is. The unit and the occupied flag are separate
// because a dismissed worker may still be known to the slot: it then shows the job of that unit,
// yet as a free slot. New pictures come undimmed, so refreshSlotButtons() has to follow.
void ContextMenu::setSlotButton(util::MenuItemSpriteExt* button, map::Unit* unit, bool occupied)
{
    map::BuildingClass const* buildingClass = building->getClass();
    CCSprite* image = UiHelpers::frameSprite(occupied ? "context_switch_1.png" : "context_switch_0.png");
    const bool manyJobs = buildingClass->getWorkerUnitClasses().size() >= 2;
    // Cleared first, or the icon, skin and arrows of the previous worker would remain under the
    // new ones.
    button->removeAllChildrenWithCleanup(true);
    button->setNormalImage(image);
    button->setContentSize(image->getContentSize());
    const CCSize size = image->getContentSize();
    const CCPoint centre(size.width / 2, size.height / 2);
    // No unit, or a unit without a future job, leaves the slot without icon and skin.
    if (map::UnitClass* job = unit ? unit->getFutureUnitClass() : nullptr) {
        CCSprite* icon = UiHelpers::frameSprite(job->getOutputIconFile());
        icon->setPosition(centre);
        button->addChild(icon, 1);
        CCSprite* skin = UiHelpers::frameSprite("context_" + job->getSkin() + ".png");
        skin->setPosition(centre);
        button->addChild(skin, 2);
    }
    // The arrows at the button's edges lie over the job's icon, which is wider than the room
    // between them.
    if (occupied) {
        CCSprite* left = UiHelpers::frameSprite("context_switch_lft.png");
        left->setAnchorPoint(CCPoint(0, 0));
        button->addChild(left, 3);
    }
    // A free slot has just the right arrow and a filled one the left. A filled one gets both when
    // the building offers at least two jobs, as there is then another to switch to.
    if (!occupied || manyJobs) {
        CCSprite* right = UiHelpers::frameSprite("context_switch_rt.png");
        right->setAnchorPoint(CCPoint(1, 0));
        right->setPosition(CCPoint(size.width, 0));
        button->addChild(right, 3);
    }
    slotUnits[button] = unit;
}

// Slots are filled one after the other: every working slot and the first free one can be tapped,
// further free ones are dimmed. With one worker in three slots, the first two are active and the
// third is not.
void ContextMenu::refreshSlotButtons()
{
    bool nextFreeSeen = false;
    for (util::MenuItemSpriteExt* button : slotButtons) {
        map::Unit* unit = slotUnits[button];
        const bool working = unit && unit->getFutureUnitClass();
        if (working || !nextFreeSeen) {
            modifyButtonRecursively(button, 255, kWhite, true);
            nextFreeSeen = nextFreeSeen || !working;
        } else {
            modifyButtonRecursively(button, kDimmedOpacity, kDimmed, false);
        }
    }
}

// Applies the look to a button and all below it, since tinting a node leaves its children as they
// are. The press image and its children are left out, so it keeps its own look. Nodes that are
// neither items nor sprites are passed through to reach their children.
void ContextMenu::modifyButtonRecursively(CCNode* node, unsigned char opacity, ccColor3B colour, bool enabled)
{
    CCAssert(node, "parent");
    if (!node || node->getTag() == util::MenuItemSpriteExt::kPressImageTag) {
        return;
    }
    if (auto* item = dynamic_cast<util::MenuItemSpriteExt*>(node)) {
        item->setIsEnabled(enabled);
        item->setColor(colour);
        item->setOpacity(opacity);
    } else if (auto* sprite = dynamic_cast<CCSprite*>(node)) {
        sprite->setColor(colour);
        sprite->setOpacity(opacity);
    }
    if (CCArray* children = node->getChildren()) {
        // Counts down with i one above the index: an unsigned counter tested for >= 0 would not
        // stop.
        for (unsigned int i = children->count(); i > 0; --i) {
            modifyButtonRecursively(static_cast<CCNode*>(children->objectAtIndex(i - 1)), opacity, colour, enabled);
        }
    }
}

// Throws the plates away and builds them anew, so it can be called for each change of a stock.
// With materials it shows what a site has and needs, otherwise what a building's self-growing
// slots hold.
void ContextMenu::rebuildRows(bool materials)
{
    if (rowsLayer) {
        rowsLayer->removeFromParentAndCleanup(true);
    }
    rowsLayer = CCLayer::node();
    std::vector<map::ResourceSlot*> slots;
    for (map::ResourceSlot* slot : building->getResourceSlots()) {
        // Slots without a stock are left out here; the sort below and the texts rely on a stock
        // being there.
        if (slot->getStock() &&
            hasSlotType(slot, materials ? map::ResourceSlot_Material : map::ResourceSlot_SelfGrowing)) {
            slots.push_back(slot);
        }
    }
    // In the resources' own order; those of equal rank keep the order of the building's slots, so
    // plates do not swap places between two rebuilds.
    std::stable_sort(slots.begin(), slots.end(), [](map::ResourceSlot const* a, map::ResourceSlot const* b) {
        return a->getStock()->getResource()->getOrder() < b->getStock()->getResource()->getOrder();
    });
    if (!listeningToBuilding) {
        building->addListener(this);
        listeningToBuilding = true;
    }
    const float g = 0.1f * frameSize("book_close_bookmark.png").width;
    const float p = frameSize("res_count_big.png").height;
    const int n = static_cast<int>(slots.size());
    const int rows = (n + 1) / 2;
    // Starts at the top row and works downwards, so the first resource stands highest. Three
    // plates make (3 + 1) / 2 = 2 rows and start one plate and one gap above the base.
    float y = rowsBase + static_cast<float>(rows - 1) * (p + g);
    const bool noSlots = building->getClass()->getMaxWorkers() == 0;
    for (int i = 0; i < n; ++i) {
        eco::Stock* stock = slots[i]->getStock();
        // Each rebuild meets the same stocks again; the list keeps it to one registration per
        // stock and tells detach() what to undo.
        if (std::find(listenedStocks.begin(), listenedStocks.end(), stock) == listenedStocks.end()) {
            stock->addListener(this);
            listenedStocks.push_back(stock);
        }
        CCSprite* plate = UiHelpers::frameSprite("res_count_big.png");
        const CCSize size = plate->getContentSize();
        CCSprite* icon = UiHelpers::frameSprite(stock->getResource()->getIconFrameName());
        icon->setAnchorPoint(CCPoint(0.75f, 0.5f));
        icon->setPosition(CCPoint(size.width / 2, size.height / 2));
        plate->addChild(icon);
        std::string text;
        bool endless = false;
        if (materials) {
            // Amount and capacity with a colon between them, as in "12:40". A stock without a
            // stockyard counts as capacity 0.
            const float capacity = stock->getStockyard() ? stock->getStockyard()->getCapacity() : 0.0f;
            text = wholeText(stock->getAmount()) + ":" + wholeText(capacity);
        } else if (std::isinf(stock->getAmount())) {
            text = ";";
            endless = true;
        } else {
            text = wholeText(stock->getAvailableAmount());
        }
        if (CCLabelAtlas* label = atlasLabel(text, "images/font_01.png")) {
            if (endless) {
                label->setAnchorPoint(CCPoint(0.5f, 0.5f));
                label->setPosition(CCPoint(size.width / 2, size.height / 2));
                label->setRotation(90.0f);
            } else {
                label->setAnchorPoint(CCPoint(1.0f, 0.5f));
                label->setPosition(CCPoint(0.88f * size.width, 0.5f * size.height));
            }
            plate->addChild(label, 1);
        }
        if (i == 0) {
            // The rows rest on the slot row (without slots, a plate above the panel's foot): a
            // plate or two higher they covered the captions of the buttons and left the picture
            // of the building no room.
            y += noSlots ? size.height + g : g;
        }
        const bool even = i % 2 == 0;
        if (even && i == n - 1) {
            plate->setAnchorPoint(CCPoint(0.5f, 0.0f));
            plate->setPosition(CCPoint(topWidth / 2, y));
        } else if (even) {
            plate->setAnchorPoint(CCPoint(1.0f, 0.0f));
            plate->setPosition(CCPoint(topWidth / 2 - g / 4, y));
        } else {
            plate->setAnchorPoint(CCPoint(0.0f, 0.0f));
            plate->setPosition(CCPoint(topWidth / 2 + g / 4, y));
        }
        rowsLayer->addChild(plate, 1);
        // A row ends after its right plate. A last plate alone in its row ends the loop, so it
        // needs no step.
        if (!even) {
            y -= size.height + g;
        }
    }
    addChild(rowsLayer, 1);
}

// Reads the texts back from the plates on show, in the order they were added, which is by resource
// and from the top row down. Gives an empty list when the menu has no rows.
std::vector<std::string> ContextMenu::getRowTexts() const
{
    std::vector<std::string> texts;
    CCArray* plates = rowsLayer ? rowsLayer->getChildren() : nullptr;
    for (unsigned int i = 0; plates && i < plates->count(); ++i) {
        CCArray* children = static_cast<CCNode*>(plates->objectAtIndex(i))->getChildren();
        for (unsigned int j = 0; children && j < children->count(); ++j) {
            if (auto* label = dynamic_cast<CCLabelAtlas*>(static_cast<CCNode*>(children->objectAtIndex(j)))) {
                texts.push_back(label->getString());
            }
        }
    }
    return texts;
}

// Looks through the menu's direct items and gives the first with this id, or null; it also gives
// null before the menu has been built.
util::MenuItemSpriteExt* ContextMenu::getButton(std::string const& id) const
{
    CCArray* items = buttonMenu ? buttonMenu->getChildren() : nullptr;
    for (unsigned int i = 0; items && i < items->count(); ++i) {
        auto* item = dynamic_cast<util::MenuItemSpriteExt*>(static_cast<CCNode*>(items->objectAtIndex(i)));
        if (item && item->getId() == id) {
            return item;
        }
    }
    return nullptr;
}

map::Unit* ContextMenu::getSlotUnit(util::MenuItemSpriteExt* button) const
{
    // Looked up without operator[], which would add an entry for an unknown button. Null thus
    // means either a free slot or a button that is no slot.
    auto it = slotUnits.find(button);
    return it == slotUnits.end() ? nullptr : it->second;
}

// An answered question can still be a child of the menu, so it is passed over and no longer holds
// back the back key.
CCNode* ContextMenu::getQuestion()
{
    CCArray* children = getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        auto* question = dynamic_cast<Question*>(static_cast<CCNode*>(children->objectAtIndex(i)));
        if (question && !question->isAnswered()) {
            return question;
        }
    }
    return nullptr;
}

// ---- Frames ----

void ContextMenu::update(float)
{
    // After detach() the building may be gone, so nothing below may run.
    if (detached) {
        return;
    }
    map::BuildingClass const* buildingClass = building->getClass();
    if (!site && decayTimer && buildingClass->getDecayRate() > 0.0f) {
        decayTimer->setPercentage(building->getDurability() * 100.0f);
    }
    if (!goldTimer) {
        return;
    }
    if (auto const* residence = dynamic_cast<kelmora::ResidenceBase const*>(buildingClass)) {
        for (map::ResourceSlot const* slot : building->getResourceSlots()) {
            if (hasSlotType(slot, map::ResourceSlot_TaxesReady) && slot->getStock() &&
                slot->getStock()->getResource() == &kelmora::resources::coins) {
                // The bar fills while the countdown runs to 0: with an interval of 60 and 15 left
                // it shows 100 - 25 = 75%. Without an interval it is full. The first slot with
                // ready coins is enough.
                const float interval = residence->getTaxInterval();
                goldTimer->setPercentage(interval > 0.0f ? 100.0f - building->getCountdown() * 100.0f / interval
                                                         : 100.0f);
                break;
            }
        }
    } else if (classIs<kelmora::Marketplace>(building) && place.game) {
        eco::Merchant const& merchant = place.game->getMerchant();
        // A state without a duration (none, disabled) shows a full bar.
        float percent = 100.0f;
        if (merchant.getDuration() > 0.0f) {
            const float q = merchant.getRemaining() / merchant.getDuration();
            // While the merchant is away the bar fills towards the end of that state, otherwise it
            // runs empty. With 30 of 100 left it shows 70% in the first case and 30% in the
            // second.
            percent = merchant.getState() == eco::MerchantState_Unavailable ? 100.0f - 100.0f * q : 100.0f * q;
        }
        goldTimer->setPercentage(percent);
    }
}

void ContextMenu::onEnterTransitionDidFinish()
{
    UiState::onEnterTransitionDidFinish();
    // The menu may have been closed during the transition; then no updates are started.
    if (!detached) {
        scheduleUpdate();
    }
}

// Leaving the scene ends the listening for good: nothing registers again, so a menu that has left
// is not meant to be shown a second time.
void ContextMenu::onExit()
{
    unscheduleUpdate();
    setIsKeypadEnabled(false);
    detach();
    UiState::onExit();
}

// Signs off from the stocks and the building, once. onExit(), closeMenu(), demolishNow() and the
// destructor all call it, in whatever order they come, and the flag turns the later calls into
// nothing. It must run while the building and its stocks still exist.
void ContextMenu::detach()
{
    if (detached) {
        return;
    }
    detached = true;
    for (eco::Stock* stock : listenedStocks) {
        stock->removeListener(this);
    }
    listenedStocks.clear();
    if (listeningToBuilding) {
        building->removeListener(this);
        listeningToBuilding = false;
    }
}

CCPoint ContextMenu::restingPosition(bool withAds)
{
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const CCSize size = getContentSize();
    float banner = 0.0f;
    if (withAds && UserProfile::getInstance()->hasAds()) {
        banner = zkutil::AdManager::sharedInstance()->getAdSize(zkutil::AdSpotMetaBanner).height;
    }
    // The bookmark and the ok button hang below the panel: they stay on the screen; the name
    // scroll stays under the notification bubbles along the screen's top as far as they allow.
    // The menu is scaled about its middle.
    const float below = frameSize("book_close_bookmark.png").height;
    const float ceiling = win.height - frameSize("notification_bg.png").height;
    const float scale = restingScale();
    const float middle = size.height / 2;
    // Three steps, of which a later one wins: centre the menu, lower it under the ceiling, raise
    // it until the bookmark is visible. For a screen of 320, a panel of 200, a bookmark of 40, a
    // ceiling at 290 and a title top of 240 at scale 1, centring gives 60, the ceiling 290 - 100 -
    // 140 = 50, and the bookmark needs at least 40, so y is 50.
    float y = std::max((win.height - banner - size.height) / 2, below);
    y = std::min(y, ceiling - middle - scale * (std::max(titleTop, size.height) - middle));
    y = std::max(y, scale * (below + middle) - middle);
    return CCPoint((win.width - size.width) / 2, y);
}

float ContextMenu::restingScale()
{
    // A menu taller than the room between the screen's bottom and the notification bubbles
    // (a site with many materials) shrinks to fit it.
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const float room = win.height - frameSize("notification_bg.png").height;
    // The whole height on show, from the foot of the bookmark to the name scroll. With a room of
    // 290 and a height of 348 the scale is about 0.83; a menu that fits keeps 1.
    const float tall = std::max(titleTop, getContentSize().height) + frameSize("book_close_bookmark.png").height;
    return tall > room && room > 0 ? room / tall : 1.0f;
}

void ContextMenu::onPushed()
{
    const CCSize size = getContentSize();
    // Grows out of the tapped point: scaling works about the middle, so the middle is put there.
    // The scale is small but not 0, which keeps the node's transform invertible.
    setScale(0.01f);
    setPosition(CCPoint(tapX - size.width / 2, tapY - size.height / 2));
    runAction(
        CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.4f, restingPosition(true)),
                              CCEaseBackIn::actionWithAction(CCScaleTo::actionWithDuration(0.4f, restingScale()))));
}

void ContextMenu::onRemoved()
{
    // Stops the entrance if it is still running, since it would pull against the exit's moves.
    stopAllActions();
    unscheduleUpdate();
    setIsTouchEnabled(false);
    // The button menu receives touches on its own, so switching off this layer alone would leave
    // the buttons active while the menu flies out.
    if (buttonMenu) {
        buttonMenu->setIsTouchEnabled(false);
    }
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    const CCPoint centre = restingPosition(false);
    setPosition(centre);
    runAction(CCSequence::actionOneTwo(
        CCSpawn::actionOneTwo(
            CCMoveTo::actionWithDuration(0.4f, CCPoint(centre.x, centre.y - win.height)),
            CCEaseBackOut::actionWithAction(CCScaleTo::actionWithDuration(0.4f, 0.75f * restingScale()))),
        zkutil::CCActionSuicide<CCNode>::action()));
}

// The usual way out for buttons and listeners. The sign-off comes before close(), so no change of
// the building can call back into a menu that is on its way out.
void ContextMenu::closeMenu()
{
    unscheduleUpdate();
    setIsKeypadEnabled(false);
    detach();
    UiState::close();
}

void ContextMenu::keyBackClicked()
{
    // While a question waits for an answer, the key must not close the menu beneath it.
    if (!getQuestion()) {
        onOk(nullptr);
    }
}

// ---- Listeners ----

void ContextMenu::onResourceAmountChanged(eco::Stock const*, float, float)
{
    if (detached) {
        return;
    }
    // A finished building redraws its harvest. A site redraws its materials until they are
    // complete, and then closes the menu, as there is nothing left to deliver.
    if (!site) {
        rebuildRows(false);
    } else if (building->getMaterialFillRatio() < 1.0f) {
        rebuildRows(true);
    } else {
        closeMenu();
    }
}

void ContextMenu::onRemovedFromMap()
{
    // When both this and onDemolished() arrive, the first one closes the menu and sets the flag,
    // and the second does nothing.
    if (!detached) {
        closeMenu();
    }
}

void ContextMenu::onDemolished()
{
    if (!detached) {
        closeMenu();
    }
}

// ---- Buttons ----

void ContextMenu::showQuestion(CCNode* question)
{
    if (!question) {
        return;
    }
    // Over the whole screen, whatever the menu's place and scale.
    question->setAnchorPoint(CCPoint(0, 0));
    // The question is a child and would shrink with the menu: at a menu scale of 0.8 it gets 1.25,
    // which makes 1 on the screen. Its corner is the screen's corner, converted to the menu's
    // points.
    question->setScale(getScale() > 0 ? 1.0f / getScale() : 1.0f);
    question->setPosition(convertToNodeSpace(CCPoint(0, 0)));
    addChild(question, kQuestionZOrder);
}

void ContextMenu::onOk(CCObject*)
{
    // The sound is played here because the back key comes this way too, without a button.
    audio::gameSounds.playUiSound(kClickSound, 1.0f);
    closeMenu();
}

void ContextMenu::onDemolish(CCObject*)
{
    bool storageNeeded = false;
    if (classIs<kelmora::Warehouse>(building) || classIs<kelmora::Marketplace>(building)) {
        if (eco::GlobalStock* global = eco::GlobalStock::from(building)) {
            eco::Stockyard* yard = global->getStockyard();
            // Without this building the common yard loses its capacity, so that must fit into the
            // room still free. With 500 in all and 420 in stock, a building that holds 100 exceeds
            // the free 80 and is kept; one that holds exactly 80 may go.
            storageNeeded = building->getStockyardCapacity() > yard->getCapacity() - yard->getAvailableAmount();
        }
    }
    Question* question =
        Question::createWithText(storageNeeded ? "T_GAME_QUESTION_STORAGE_FULL" : "T_GAME_QUESTION_DELETE_BUILDING");
    if (storageNeeded) {
        // The question is then just a notice: without an ok button it cannot lead to
        // demolishNow().
        question->showOkButton(false);
    } else {
        question->setOkCallback(this, int_selector(ContextMenu::demolishNow), 0);
    }
    showQuestion(question);
}

void ContextMenu::demolishNow(int)
{
    if (detached || !place.game) {
        return;
    }
    unscheduleUpdate();
    setIsTouchEnabled(false);
    // Before the action, not after it: demolishing can call onDemolished() and end the building's
    // life. Once detached, the menu ignores the call and no longer needs the building when it
    // closes.
    detach();
    ActionResult done = executeAction(*place.game, buildingAction("demolish", building));
    if (done.ok()) {
        audio::gameSounds.playUiSound(kDemolishSound, 1.0f);
    }
    // Closes on a refusal too, since the menu is already detached and could not show the building
    // any more. The sound tells the two cases apart.
    UiState::close();
}

void ContextMenu::onRepair(CCObject*)
{
    const std::vector<eco::ResourceAmount> costs = building->getRepairCosts();
    // Any refusal counts here, not just a lack of goods. The costs are shown in both cases, but
    // the ok button appears only when the repair can be done.
    const bool affordable = place.game && queryAction(*place.game, buildingAction("repair", building)).ok();
    Question* question =
        Question::create(affordable ? "T_GAME_QUESTION_REPAIR" : "T_GAME_QUESTION_REPAIR_NO_MONEY", costs);
    question->showOkButton(affordable);
    question->setOkCallback(this, int_selector(ContextMenu::repairNow), 0);
    showQuestion(question);
}

void ContextMenu::repairNow(int)
{
    // The effect needs both a successful repair and a hook; the menu closes in any case.
    if (!detached && place.game && executeAction(*place.game, buildingAction("repair", building)).ok() &&
        hooksStore().playRepairEffect) {
        hooksStore().playRepairEffect(building);
    }
    closeMenu();
}

void ContextMenu::onInstantBuild(CCObject*)
{
    const eco::ResourceAmount cost(&kelmora::resources::prestige, static_cast<float>(instantBuildCost(building)));
    const bool affordable = place.game && queryAction(*place.game, buildingAction("instant", building)).ok();
    Question* question =
        Question::createWithCost(affordable ? "T_GAME_QUESTION_PAYPRESTIGE" : "T_GAME_QUESTION_NOPRESTIGE", cost);
    // Unlike the repair question, this one keeps its ok button without enough prestige; pressing
    // it then just closes the menu.
    question->setOkCallback(
        this, affordable ? int_selector(ContextMenu::buildNow) : int_selector(ContextMenu::closeFromQuestion), 0);
    showQuestion(question);
}

void ContextMenu::buildNow(int)
{
    if (detached || !place.game) {
        return;
    }
    // The site leaves the map when it is complete, which closes the menu.
    if (!executeAction(*place.game, buildingAction("instant", building)).ok()) {
        closeMenu();
    }
}

// Splits by class as addActionButtons() does. The collector and the carpenter ask a question and
// stay open behind it; the others choose a tab of the economy book and close the menu.
void ContextMenu::onWorking(CCObject*)
{
    map::BuildingClass const* buildingClass = building->getClass();
    int tab = kStockTab;
    if (classIs<kelmora::Marketplace>(building)) {
        tab = kTradeTab;
    } else if (classIs<kelmora::ResidenceBase>(building) || classIs<kelmora::Jousting>(building) ||
               classIs<kelmora::Church>(building)) {
        tab = kHappinessTab;
    } else if (buildingClass == &kelmora::buildings::collector) {
        const ActionResult asked = place.game ? queryAction(*place.game, Action("collectall")) : ActionResult();
        // A refusal for any reason but the price means there is nothing to collect. A lack of
        // prestige goes on to the question, which states the price.
        if (!place.game || (!asked.ok() && asked.code != ActionResult::CannotAfford)) {
            showQuestion(Question::createWithText("T_GAME_NOTAXES"));
            return;
        }
        const eco::ResourceAmount price(&kelmora::resources::prestige,
                                        static_cast<float>(collectAllTaxesCost(*place.game)));
        const bool affordable = asked.ok();
        Question* question = Question::createWithCost(
            affordable ? "T_GAME_COLLECTALLTAXES_QUESTION" : "T_GAME_QUESTION_NOPRESTIGE", price);
        question->setOkCallback(
            this, affordable ? int_selector(ContextMenu::collectNow) : int_selector(ContextMenu::closeFromQuestion), 0);
        showQuestion(question);
        return;
    } else if (buildingClass == &kelmora::buildings::carpenter) {
        if (!place.game) {
            return;
        }
        const eco::ResourceAmount price(&kelmora::resources::prestige, static_cast<float>(repairAllCost(*place.game)));
        const bool affordable = queryAction(*place.game, Action("repairall")).ok();
        Question* question =
            Question::createWithCost(affordable ? "T_GAME_REPAIRALL_QUESTION" : "T_GAME_QUESTION_NOPRESTIGE", price);
        question->setOkCallback(
            this, affordable ? int_selector(ContextMenu::repairAllNow) : int_selector(ContextMenu::closeFromQuestion),
            0);
        showQuestion(question);
        return;
    }
    // Without this function the button simply closes the menu.
    if (place.showEconomyBook) {
        place.showEconomyBook(tab);
    }
    closeMenu();
}

void ContextMenu::collectNow(int)
{
    if (!detached && place.game) {
        ActionResult taken = executeAction(*place.game, Action("collectall"));
        // One entry for each building that paid, so every one shows its own amount, while the
        // sound is played once for all.
        for (auto const& paid : taken.collected) {
            if (hooksStore().showCollected) {
                hooksStore().showCollected(paid.first, eco::ResourceAmount(&kelmora::resources::coins, paid.second));
            }
        }
        if (!taken.collected.empty()) {
            audio::gameSounds.playUiSound(kCollectSound, 1.0f);
        }
    }
    closeMenu();
}

void ContextMenu::repairAllNow(int)
{
    if (!detached && place.game) {
        // Asked before the action, as afterwards the buildings are repaired and the answer would
        // be a different one.
        const std::vector<map::Building*> repaired = decayingBuildings(*place.game);
        if (executeAction(*place.game, Action("repairall")).ok() && hooksStore().playRepairEffect) {
            for (map::Building* b : repaired) {
                hooksStore().playRepairEffect(b);
            }
        }
    }
    closeMenu();
}

// Fits closeMenu() to the callback form of a question, which passes a number.
void ContextMenu::closeFromQuestion(int)
{
    closeMenu();
}

void ContextMenu::onContextChanged(CCObject* sender)
{
    auto* button = dynamic_cast<util::MenuItemSpriteExt*>(sender);
    if (!button || detached || !place.game) {
        return;
    }
    // Gives the unit the slot last had, which may be a dismissed one; it goes along with the
    // action.
    auto it = slotUnits.find(button);
    if (it == slotUnits.end()) {
        return;
    }
    // The slot by its place among the building's workers, or a worker dismissed from it by its
    // number on the map (hired again); one that has left the map leaves the slot free.
    const int slot = static_cast<int>(std::find(slotButtons.begin(), slotButtons.end(), button) - slotButtons.begin());
    // The action counts slots from 1, so the second button, at index 1, asks for slot 2.
    ActionResult const done = executeAction(*place.game, workerAction(*place.game, building, slot + 1, it->second));
    // Without a unit in the result the slot keeps its picture. Otherwise the amount says whether
    // the unit now works here; 0 shows the slot as free but remembers the unit for the next tap.
    if (done.unit) {
        setSlotButton(button, done.unit, done.ok() && done.amount > 0.0f);
    }
    // A hire or a dismissal also changes which free slot is the next one, so all buttons are gone
    // through.
    refreshSlotButtons();
}

}  // namespace scenes
}  // namespace game
