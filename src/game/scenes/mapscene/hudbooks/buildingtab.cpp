/*
 * Builds the pages of a book tab on which building classes and streets are offered, each cell with
 * picture, name, price and markers. create runs setup, which makes one inactive preview building
 * and drawable per class and lets makeCell, makePriceRow and addMarkers turn them into a menu
 * button. The lists classes, previewBuildings and previewDrawables share one index, which
 * addMarkers and the destructor rely on. The rule methods decide from the game's keys, quests and
 * the user profile what is locked or sought. Street buttons close the book and start street
 * construction through the HUD, while other cells lead to showBuildingInfo.
 */
#include "game/scenes/mapscene/hudbooks/buildingtab.h"
#include "game/action.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/drawables/drawable.h"
#include "game/drawables/selectionshape.h"
#include "game/eco/globalstock.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/groundtype.h"
#include "game/map/tilemap.h"
#include "game/quests/objective_building.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/userprofile.h"
#include "kelmora/catalogue.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const char* const kClickSound = "sfx_playeractions_button_click";
const ccColor3B kTextColour = {82, 42, 0};
// Amounts the town cannot cover yet.
const ccColor3B kShortColour = {176, 36, 24};
// Type ids of the two street classes. Setup, the price row, the quest test and the street handlers
// compare against them to treat streets apart from other buildings.
const char* const kStreetDirt = "build_street";
const char* const kStreetStone = "build_street_stone";

// Scales a node down (never up) to the width.
void fitWidth(CCNode* node, float width)
{
    // The content size ignores the node's scale, so a second call gives the same result. A node
    // 250 wide fitted to 180 gets 180 / 250 = 0.72, one 100 wide gets 1. Any scale set before is
    // overwritten, and a width of zero gives 1 instead of a division by zero.
    float const w = node->getContentSize().width;
    node->setScale(w > width && w > 0 ? width / w : 1.0f);
}

CCNode* rootNodeOf(drawables::IDrawable* d)
{
    // Gives null for a null pointer or for a drawable of another kind, so callers test the result
    // before placing or removing the node.
    auto* drawable = dynamic_cast<drawables::Drawable*>(d);
    return drawable ? drawable->getRootNode() : nullptr;
}

// A fresh preview of the class: an inactive instance on the tile map (not added to it) and
// its drawable, retained, without icons.
map::Building* makePreview(map::BuildingClass const* c, map::TileMap* tileMap, drawables::IDrawable** drawable)
{
    // The caller owns the building and holds one reference to the drawable; both go back through
    // dropPreview.
    map::Building* b = c->createInactiveInstance("");
    b->setMap(tileMap);
    drawables::IDrawable* d = c->createDrawable(b);
    d->retain();
    if (auto* full = dynamic_cast<drawables::Drawable*>(d)) {
        full->setIconsSuppressed(true);
    }
    *drawable = d;
    return b;
}

// Undoes makePreview. The drawable leaves the scene and is detached and released before the
// building it was created for is deleted. Either argument may be null, so an empty preview can be
// dropped too.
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

BuildingTab* BuildingTab::create(BookMenu* book, map::TileMap* map, CCSize const& pageSize,
                                 std::vector<map::BuildingClass const*> const& classes,
                                 std::string const& iconFrameName, std::string const& titleKey,
                                 std::string const& buttonId)
{
    // The title, book, icon and id are set before init and setup run. On failure the tab is
    // deleted directly, and its destructor drops the previews made so far; on success it is
    // returned autoreleased, so a caller that keeps it must hold a reference.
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
    // The info preview is separate from the grid's previews and has to be dropped on its own.
    setBuilding(nullptr);
    for (size_t i = 0; i < previewBuildings.size(); ++i) {
        dropPreview(previewBuildings[i], previewDrawables[i]);
    }
}

bool BuildingTab::setup(BookMenu*, map::TileMap* map, CCSize const& pageSize,
                        std::vector<map::BuildingClass const*> const& list)
{
    tileMap = map;
    // Stored before the loop because addMarkers searches this list for a class's index while the
    // cells are being made.
    classes = list;
    float const W = pageSize.width;
    float const H = pageSize.height;
    // Two columns and three rows of cells a page; y runs down from the page's top edge at 0.
    CCSize const cell(W / 2, H / kRowsPerPage);
    CCMenu* menu = nullptr;
    // Wraps the current menu in a page and clears the pointer, so the next cell starts a new menu.
    // Without a menu it does nothing, which keeps the call after the loop from adding an empty
    // page when the last one was exactly full.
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
        drawables::IDrawable* d = nullptr;
        map::Building* b = makePreview(c, tileMap, &d);
        // Pushed before makeCell runs: addMarkers dims the drawable through this list, and if the
        // cell fails the destructor still finds the preview to drop.
        previewBuildings.push_back(b);
        previewDrawables.push_back(d);
        SEL_MenuHandler action = menu_selector(BuildingTab::showBuildingInfo);
        // Streets have no info step: their buttons go straight to construction, or pulse the lock
        // banner when the street is not buildable.
        if (c->getTypeId() == kStreetDirt) {
            action = menu_selector(BuildingTab::onStreetButton);
        } else if (c->getTypeId() == kStreetStone) {
            action = menu_selector(BuildingTab::onStoneStreetButton);
        }
        util::MenuItemSpriteExt* button = makeCell(c, d, cell, action);
        if (!button) {
            return false;
        }
        // The cell's index on its page, counted row by row. With three rows, k = 11 gives 11 % 6 =
        // 5, so column 5 % 2 = 1 and row 5 / 2 = 2 in whole numbers; the button's centre lies at
        // 1.5 cell widths and -2.5 cell heights.
        int const onPage = k % (2 * kRowsPerPage);
        button->setPosition(CCPoint((onPage % 2 + 0.5f) * cell.width, -(onPage / 2 + 0.5f) * cell.height));
        // Lets getButton find the cell by class. If a class is listed twice, the later button
        // replaces the earlier one here.
        buttons[c] = button;
        if (!menu) {
            menu = CCMenu::node();
            menu->setAnchorPoint(CCPoint(0.5f, 0.5f));
            menu->setPosition(CCPoint(0, 0));
        }
        menu->addChild(button);
        ++k;
        if (k % (2 * kRowsPerPage) == 0) {
            finishPage();
        }
    }
    finishPage();
    // An empty class list makes no page, and the tab counts as failed.
    if (pages.empty()) {
        return false;
    }
    showSite(0);
    return true;
}

util::MenuItemSpriteExt* BuildingTab::makeCell(map::BuildingClass const* c, drawables::IDrawable* d, CCSize const& cell,
                                               SEL_MenuHandler action)
{
    // The cell: the picture on top, the name and the price under it.
    CCLayerColor* face = CCLayerColor::layerWithColorWidthHeight(ccc4(100, 100, 100, 0), cell.width, cell.height);
    // The cell is laid out from the bottom up: half a pad, the price, the name, then the picture
    // in what is left. Each height is taken after scaling, so a row that was shrunk leaves more
    // room to the picture.
    float const pad = 0.05f * cell.width;
    float priceHeight = 0;
    if (CCNode* price = makePriceRow(c, cell.width - 2 * pad)) {
        fitWidth(price, cell.width - 2 * pad);
        price->setAnchorPoint(CCPoint(0.5f, 0));
        price->setPosition(CCPoint(cell.width / 2, pad / 2));
        face->addChild(price, 2, kPriceTag);
        priceHeight = price->getContentSize().height * price->getScale();
    }
    float nameHeight = 0;
    if (CCLabelTTF* name = CCLabelTTF::labelWithString(zkutil::localize(c->getNameTextKey()).c_str(), getFontName(1),
                                                       static_cast<float>(getFontSize(2)))) {
        name->setColor(kTextColour);
        fitWidth(name, cell.width - 2 * pad);
        name->setAnchorPoint(CCPoint(0.5f, 0));
        name->setPosition(CCPoint(cell.width / 2, pad / 2 + priceHeight));
        face->addChild(name, 2, kNameTag);
        nameHeight = name->getContentSize().height * name->getScale();
    }
    // The picture fills the room above, at most twice its size.
    CCRect const area(pad, pad / 2 + priceHeight + nameHeight, cell.width - 2 * pad,
                      cell.height - 1.5f * pad - priceHeight - nameHeight);
    auto* drawable = dynamic_cast<drawables::Drawable*>(d);
    CCRect const box = drawable ? drawable->getPreviewBox() : CCRect(0, 0, 64, 64);
    // The smallest factor wins, so the picture fits both ways and keeps its proportions. A box of
    // 100 x 100 in an area of 180 x 95 gives min(2, 1.8, 0.95) = 0.95.
    float const f = std::min({kMaxPreviewScale, area.size.width / box.size.width, area.size.height / box.size.height});
    CCNode* picture = CCNode::node();
    picture->setContentSize(box.size);
    picture->setAnchorPoint(CCPoint(0.5f, 0));
    picture->setScale(f);
    picture->setPosition(CCPoint(cell.width / 2, area.origin.y));
    if (CCNode* node = rootNodeOf(d)) {
        // Shifts the drawable so that the lower left corner of its preview box falls on the
        // picture's origin; a box starting at (-32, -10) puts the node at (32, 10).
        node->setPosition(CCPoint(-box.origin.x, -box.origin.y));
        picture->addChild(node);
    }
    face->addChild(picture, 1, kPictureTag);

    util::MenuItemSpriteExt* button =
        util::MenuItemSpriteExt::create(face, nullptr, this, action, kClickSound, false, false, false, c->getTypeId());
    // A null result makes setup fail, and with it the whole tab.
    if (!button) {
        return nullptr;
    }
    button->setAnchorPoint(CCPoint(0.5f, 0.5f));
    button->setTwinkleOpacity(255);
    // The picture's rectangle in the cell's own coordinates, after scaling, for placing the
    // markers. A box 100 wide at 0.95 in a cell 200 wide starts at 100 - 47.5 = 52.5.
    CCRect const shown(cell.width / 2 - box.size.width * f / 2, area.origin.y, box.size.width * f, box.size.height * f);
    addMarkers(button, c, shown, cell);
    return button;
}

// Returns null when there is nothing to show, and makeCell then gives the price no height. The row
// may still be wider than asked when even two lines are too long; makeCell scales it down
// afterwards.
CCNode* BuildingTab::makePriceRow(map::BuildingClass const* c, float width)
{
    // Streets cost coins by the tile; everything else what it takes to build.
    std::vector<eco::ResourceAmount> costs;
    bool perTile = false;
    if (c->getTypeId() == kStreetDirt || c->getTypeId() == kStreetStone) {
        map::StreetType const& type = kelmora::streets::byName(c->getTypeId() == kStreetDirt ? "dirt" : "stone");
        costs.emplace_back(&kelmora::resources::coins, type.getExtra1());
        perTile = true;
    } else {
        costs = c->getConstructionCosts();
    }
    GameInstance* game = getGame();
    float const textSize = static_cast<float>(getFontSize(2));
    // One entry per cost: the amount, then the good's icon.
    std::vector<CCNode*> entries;
    for (eco::ResourceAmount const& cost : costs) {
        CCLabelTTF* amount = nullptr;
        if (cost.resource) {
            std::ostringstream text;
            text << cost.amount;
            amount = CCLabelTTF::labelWithString(text.str().c_str(), getFontName(1), textSize);
        }
        // A cost without a resource gets no label and is skipped here, so cost.resource can be
        // read below.
        if (!amount) {
            continue;
        }
        // Streets and classes placed finished are tested with priceHeld, other buildings against
        // the game's total amount of the good. Without a game the amount stays in the short
        // colour.
        bool covered = false;
        if (game) {
            covered = c->hasFlag(map::Building_PlacedFinished) || perTile
                          ? priceHeld(*game, {cost})
                          : cost.amount <= game->getTotalResourceAmount(cost.resource);
        }
        amount->setColor(covered ? kTextColour : kShortColour);
        CCNode* entry = CCNode::node();
        float const h = amount->getContentSize().height;
        amount->setAnchorPoint(CCPoint(0, 0));
        entry->addChild(amount);
        float x = amount->getContentSize().width + 0.1f * h;
        if (CCSprite* icon = CCSprite::spriteWithSpriteFrameName(cost.resource->getIconFrameName().c_str())) {
            float const ih = icon->getContentSize().height;
            // The icon is a tenth taller than the text and lowered by half of that, so it
            // overhangs evenly: for text 20 high it is 22 high and spans -1 to 21.
            icon->setScale(ih > 0 ? 1.1f * h / ih : 1.0f);
            icon->setAnchorPoint(CCPoint(0, 0));
            icon->setPosition(CCPoint(x, -0.05f * h));
            entry->addChild(icon);
            x += icon->getContentSize().width * icon->getScale();
        }
        entry->setContentSize(CCSize(x, h));
        entries.push_back(entry);
    }
    if (entries.empty()) {
        return nullptr;
    }
    // Added after the test for no entries, so the label never forms a row alone. As the last entry
    // it stands behind the price.
    if (perTile) {
        if (CCLabelTTF* each = CCLabelTTF::labelWithString(zkutil::localize("T_GAME_BUILDMENU_PERTILE").c_str(),
                                                           getFontName(1), textSize)) {
            each->setColor(kTextColour);
            entries.push_back(each);
        }
    }
    // On one line when it fits, else on two (the first holding the larger half).
    float const gap = 0.3f * entries.front()->getContentSize().height;
    // Width of the entries from up to but not including to, with gaps only between them: 40, 50
    // and 30 with a gap of 6 make 132.
    auto lineWidth = [&](size_t from, size_t to) {
        float total = 0;
        for (size_t i = from; i < to; ++i) {
            total += entries[i]->getContentSize().width + (i > from ? gap : 0.0f);
        }
        return total;
    };
    // Rounds up, so an odd entry goes to the first line: three entries of 132 in all against a
    // width of 100 split into two and one. A single entry is never split. Split equal to the entry
    // count means one line.
    size_t const split =
        lineWidth(0, entries.size()) > width && entries.size() > 1 ? (entries.size() + 1) / 2 : entries.size();
    CCNode* row = CCNode::node();
    float rowWidth = 0;
    float rowHeight = 0;
    std::vector<std::pair<size_t, size_t>> const lines =
        split < entries.size() ? std::vector<std::pair<size_t, size_t>>{{0, split}, {split, entries.size()}}
                               : std::vector<std::pair<size_t, size_t>>{{0, entries.size()}};
    for (auto const& line : lines) {
        rowWidth = std::max(rowWidth, lineWidth(line.first, line.second));
    }
    // Runs from the last line to the first because y grows upwards: the last line is placed at 0
    // and the first ends on top. Counting down inside the condition keeps the unsigned index from
    // wrapping below zero.
    for (size_t l = lines.size(); l-- > 0;) {
        // Centres the shorter line under the longer. With lines of 96 and 30 the second starts at
        // (96 - 30) / 2 = 33.
        float x = (rowWidth - lineWidth(lines[l].first, lines[l].second)) / 2;
        float h = 0;
        for (size_t i = lines[l].first; i < lines[l].second; ++i) {
            CCNode* entry = entries[i];
            entry->setAnchorPoint(CCPoint(0, 0));
            entry->setPosition(CCPoint(x, rowHeight));
            row->addChild(entry);
            x += entry->getContentSize().width + gap;
            h = std::max(h, entry->getContentSize().height);
        }
        rowHeight += h;
    }
    row->setContentSize(CCSize(rowWidth, rowHeight));
    return row;
}

// Order matters here: the quest marker may turn twinkling on, and the lock part after it turns it
// off again, so a locked quest target keeps its icon but does not twinkle.
void BuildingTab::addMarkers(util::MenuItemSpriteExt* button, map::BuildingClass const* c, CCRect const& picture,
                             CCSize const& cell)
{
    if (isQuestTarget(c)) {
        CCSprite* quest = CCSprite::spriteWithSpriteFrameName("quest_icon.png");
        if (quest) {
            quest->setAnchorPoint(CCPoint(0.5f, 0.5f));
            quest->setPosition(
                CCPoint(picture.origin.x + 0.1f * picture.size.width, picture.origin.y + 0.8f * picture.size.height));
            quest->setRotation(-15);
            quest->setScale(0.5f);
            // Grows from half to full size and back, half a second each way, without end.
            quest->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOneTwo(
                CCEaseSineInOut::actionWithAction(CCScaleTo::actionWithDuration(0.5f, 1.0f)),
                CCEaseSineInOut::actionWithAction(CCScaleTo::actionWithDuration(0.5f, 0.5f)))));
            button->addChild(quest, 3);
        }
        button->setTwinkling(true);
    }
    if (!isBuildable(c)) {
        // A class that is not found gives the list's size, which the bound below rejects. The
        // drawable was pushed before the cell was made, so the class being built is already in
        // range.
        size_t const i = std::find(classes.begin(), classes.end(), c) - classes.begin();
        if (i < previewDrawables.size()) {
            if (auto* d = dynamic_cast<drawables::Drawable*>(previewDrawables[i])) {
                d->setOpacity(168, 0);
            }
        }
        if (CCSprite* banner = CCSprite::spriteWithSpriteFrameName("banner_locked.png")) {
            // Across the picture's lower part, no wider than the picture: the building shows.
            banner->setAnchorPoint(CCPoint(0.5f, 0.5f));
            banner->setPosition(CCPoint(CCRect::CCRectGetMidX(picture), picture.origin.y + 0.3f * picture.size.height));
            // The width limit follows the picture but stays between 0.6 and 0.9 of the cell. In a
            // cell 200 wide, a picture of 95 gives 120 and one of 190 gives 180. A banner narrower
            // than the limit keeps its size.
            fitWidth(banner, std::max(0.6f * cell.width, std::min(0.9f * cell.width, picture.size.width)));
            // onStreet finds the banner again by this tag.
            button->addChild(banner, 3, kLockTag);
            // The prestige badge appears only for classes whose unlock costs are still unpaid;
            // classes locked by keys alone show the plain banner.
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
        button->setTwinkling(false);
        button->setHighlighted(false);
    }
    if (!c->getIconFrameName().empty()) {
        // What the building makes, on a badge in the picture's lower right corner.
        if (CCSprite* badge = CCSprite::spriteWithSpriteFrameName("book_build_res.png")) {
            CCSize const bs = badge->getContentSize();
            // At most a quarter of the cell's height: in a cell 150 high, a badge of 50 is scaled
            // by 37.5 / 50 = 0.75. A smaller badge is not enlarged.
            badge->setScale(bs.height > 0 ? std::min(1.0f, 0.25f * cell.height / bs.height) : 1.0f);
            badge->setAnchorPoint(CCPoint(1, 0));
            badge->setPosition(CCPoint(0.98f * cell.width, picture.origin.y));
            if (CCSprite* icon = CCSprite::spriteWithSpriteFrameName(c->getIconFrameName().c_str())) {
                // The icon is a child of the badge, so it is centred in the badge's unscaled size
                // and shrinks along with it.
                icon->setPosition(CCPoint(bs.width / 2, bs.height / 2));
                badge->addChild(icon);
            }
            button->addChild(badge, 2, kProductTag);
        }
    }
}

GameInstance* BuildingTab::getGame() const
{
    // Null without a tile map; the rule methods then answer false or an empty text.
    return tileMap ? tileMap->getGame() : nullptr;
}

util::MenuItemSpriteExt* BuildingTab::getButton(map::BuildingClass const* c) const
{
    auto it = buttons.find(c);
    return it == buttons.end() ? nullptr : it->second;
}

mapscene::HudLayer* BuildingTab::getHud() const
{
    // Null without a book or when the book was opened by something other than the HUD, so callers
    // test it.
    return getBookMenu() ? dynamic_cast<mapscene::HudLayer*>(getBookMenu()->getOpener()) : nullptr;
}

// ---- rules ----

bool BuildingTab::isBuildable(map::BuildingClass const* c) const
{
    // A class passes when its required keys are all unlocked, its own type id is not disallowed,
    // buildings as a whole are not disallowed or this one is explicitly allowed, and no prestige
    // unlock is pending. An explicit ban on the type id wins over an explicit permission.
    GameInstance const* game = getGame();
    if (!c || !game) {
        return false;
    }
    std::set<std::string> const& keys = c->getRequiredKeys();
    if (!game->areKeysUnlocked(keys.begin(), keys.end()) || game->isKeyDisallowed(c->getTypeId())) {
        return false;
    }
    if (game->isKeyDisallowed("buildings") && !game->isKeyAllowed(c->getTypeId())) {
        return false;
    }
    return !needsPrestigeUnlock(c);
}

bool BuildingTab::needsPrestigeUnlock(map::BuildingClass const* c) const
{
    // A class without unlock costs never needs buying, so the profile is not asked about it.
    return c && !c->getUnlockCosts().empty() && !UserProfile::getInstance()->hasBoughtBuilding(c);
}

bool BuildingTab::isQuestTarget(map::BuildingClass const* c) const
{
    GameInstance* game = getGame();
    if (!c || !game) {
        return false;
    }
    for (QuestTracker* tracker : game->getQuestHandler().getRunningQuests()) {
        // Only visible quests in the running state count, and of those only objectives not yet
        // succeeded, so a marker is not given for a step already done.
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
                if (static_cast<ObjectiveBuildingBase const*>(objective)->getBuildingClass() == c) {
                    return true;
                }
            } else if (auto const* street = dynamic_cast<ObjectiveStreetConstructed const*>(objective)) {
                // An objective that names no street type is met by either street, so both buttons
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
    // The same key bans as in isBuildable, tested first: while one holds, the required buildings
    // are not listed.
    if (game->isKeyDisallowed(c->getTypeId()) ||
        (game->isKeyDisallowed("buildings") && !game->isKeyAllowed(c->getTypeId()))) {
        return zkutil::localize("T_GAME_REQUIREMENT_TUTORIAL");
    }
    std::string text;
    for (std::string const& key : c->getRequiredKeys()) {
        for (map::BuildingClass const* other : map::BuildingClass::getInstances()) {
            // A required key names a building when it is that building's type id plus the suffix:
            // a class with the id mill answers to mill_constructed. Keys that match no class add
            // nothing, and keys already unlocked are listed as well. Each match adds one line
            // ending in a newline.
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
    // The old preview goes first and the pointers are cleared at once, so a later call or the
    // destructor cannot drop it twice. Passing null only clears.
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
    // With the info screen open the key ends placement mode and true is returned; otherwise the
    // tab leaves the key alone and returns false.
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
            // Records the tab's index and site with the HUD, but only while this tab is the book's
            // current one. If the current tab is not in the list, the index equals the list's size
            // and nothing is recorded.
            int const index =
                static_cast<int>(std::find(tabs.begin(), tabs.end(), book->getCurrentTab()) - tabs.begin());
            if (index < static_cast<int>(tabs.size()) && book->getCurrentTab() == this) {
                hud->setBuildMenuPosition(index, getCurrentSite());
            }
        }
    }
    // The check may still be waiting when the tab leaves before its first tick.
    CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(BuildingTab::checkTutorial), this);
    LegacyTab::onExit();
    // Only the info preview goes here; the grid's previews stay until the tab is destroyed.
    setBuilding(nullptr);
}

void BuildingTab::onTabShown()
{
    // An interval of 0 calls checkTutorial on the next scheduler tick, not within this call.
    CCScheduler::sharedScheduler()->scheduleSelector(schedule_selector(BuildingTab::checkTutorial), this, 0, false);
}

void BuildingTab::onTabHidden()
{
    CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(BuildingTab::checkTutorial), this);
}

void BuildingTab::checkTutorial(float)
{
    // Unscheduled first, so the check runs once per showing whichever way it returns.
    CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(BuildingTab::checkTutorial), this);
    GameInstance* game = getGame();
    BookMenu* book = getBookMenu();
    if (!game || !game->isHintEnabled(GameInstance::Hint_BuildMenu) || !book || !book->getOpener()) {
        return;
    }
    // Disabled before the hint is pushed, so it will not come up again on the next showing. When
    // the book or its opener is absent, the return above leaves the hint enabled for another time.
    game->disableHint(GameInstance::Hint_BuildMenu);
    if (HintScreen* hint = makeTutorialHint("T_GAME_TUTORIAL_BUILDMENU")) {
        book->getOpener()->pushUiState(hint);
    }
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
    map::BuildingClass const* c = map::BuildingClass::findInstance(typeId);
    // A street that is buildable leaves the book and starts construction; a locked one falls
    // through to the banner's pulse.
    if (c && isBuildable(c)) {
        // The book's closing may end this tab: keep it for the rest of the call.
        retain();
        // Paired with the retain, this gives the reference back when the autorelease pool is
        // drained, after the call has finished.
        autorelease();
        // Fetched before the book closes, since getHud reaches the HUD through the book.
        mapscene::HudLayer* hud = getHud();
        closeBook();
        if (hud) {
            // The type is set before construction begins, so the HUD already has it when it
            // starts.
            hud->setStreetConstructionType(streetType);
            hud->beginStreetConstruction();
        }
        return;
    }
    auto* button = dynamic_cast<CCNode*>(sender);
    CCNode* banner = button ? button->getChildByTag(kLockTag) : nullptr;
    // Without a banner there is nothing to animate, and a scale of zero could not be divided by
    // below.
    if (!banner || button->getScale() == 0) {
        return;
    }
    float const k = 1.0f / button->getScale();
    banner->runAction(
        CCSequence::actionOneTwo(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, 0.8f * k)),
                                 CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.2f, k))));
}

}  // namespace scenes
}  // namespace game
