/*
 * Builds a book tab that lists resources, one row each, with the amount available and the amount
 * incoming or held in buildings. setup() runs once from create(): it filters and sorts the rows,
 * measures them to find how many fit on a page and builds the stockyard header. createSite() then
 * turns one page's slice of the rows into sprites and files each row's figures under its button,
 * where onClickResource() looks them up for the tooltip. Beside this runs the tutorial hint:
 * showing the tab schedules a check for a later tick, and hiding the tab cancels it and takes down
 * open tooltips.
 */
#include "game/scenes/mapscene/hudbooks/stocktab.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCMenu.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/gameinstance.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/simpletooltip.h"
#include "game/scenes/uihelpers.h"
#include "util/menuitemspriteext.h"
#include "zklang/string_table.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const int kGlyphWidth = 7;
// Room between the chest of a row and the amount held in buildings.
const float kChestGap = 2.0f;

// The font image starts at '0' and a glyph is found by its character code, so ':' is cell 10 and
// '<' is cell 12, not necessarily drawn as those characters.
CCLabelAtlas* atlas(std::string const& text, char const* font)
{
    return CCLabelAtlas::labelWithString(text.c_str(), font, kGlyphWidth, 11, '0');
}

}  // namespace

// Returns an autoreleased tab, which the caller must retain or add to a parent to keep, or null
// when init() or setup() fails.
StockTab* StockTab::create(BookMenu* book, GameInstance* game)
{
    auto* tab = new StockTab();
    if (!tab->init() || !tab->setup(book, game)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

// Fails only for a null game. A null book is accepted: the tab then keeps one row per page and one
// page, and the header starts at x 0.
bool StockTab::setup(BookMenu* book, GameInstance* g)
{
    if (!g) {
        return false;
    }
    game = g;
    setBookMenu(book);
    setIconFrame("book_icon_resources.png");
    setTitle("T_GAME_TAB_RESOURCES");
    setButtonId("BTN_BOOK_TAB_RESOURCES");
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (eco::Resource const* r : g->getGlobalStock().getResources()) {
        // A resource with order 0 is left out, and so is one without a cached icon frame, because
        // the measuring below and createSite() build a sprite from that frame.
        if (r && r->getOrder() != 0 && frames->spriteFrameByName(r->getIconFrameName().c_str())) {
            rows.push_back(r);
        }
    }
    // The stable sort keeps resources of equal order in the sequence the global stock lists them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](eco::Resource const* a, eco::Resource const* b) { return a->getOrder() < b->getOrder(); });
    // A row must hold both the chest and its icon, so the tallest of them all sets the height. The
    // widest icon sets iconColumn, which lines up the amounts of different rows.
    rowHeight = UiHelpers::frameSprite("res_extrastorage.png")->getContentSize().height;
    for (eco::Resource const* r : rows) {
        CCSize const s = UiHelpers::frameSprite(r->getIconFrameName())->getContentSize();
        rowHeight = std::max(rowHeight, s.height);
        iconColumn = std::max(iconColumn, s.width);
    }
    if (book && rowHeight > 0) {
        // Rounded down to whole rows: a page 300 high with rows of 40 takes 7. The page count
        // rounds up, so 15 rows give (15 + 7 - 1) / 7 = 3 pages, and an empty list still has one.
        rowsPerPage = std::max(1, static_cast<int>(book->getLeftPageRect().size.height / rowHeight));
        pageCount = std::max(1, static_cast<int>((rows.size() + rowsPerPage - 1) / rowsPerPage));
    }
    // The stockyard header, built once: the icon starts at the right page's left edge (not over
    // the gutter) and reaches 0.6 of its width into the label, which leads with at least two
    // blanks and as many as keep the first digit clear of the icon.
    eco::Stockyard* yard = g->getGlobalStock().getStockyard();
    // Read once, so the header shows the fill level at the time the tab was created. A yard filled
    // exactly to capacity counts as full.
    bool const full = yard->getTotalAmount() >= yard->getCapacity();
    CCSprite* icon = UiHelpers::frameSprite("res_storage.png");
    float const overlap = 0.6f * icon->getContentSize().width;
    // For an icon 30 wide the overlap is 18, and 18 / 7 rounds up to 3 blanks.
    size_t const blanks = std::max<size_t>(2, static_cast<size_t>(std::ceil(overlap / kGlyphWidth)));
    // The capacity is capped before the cast because converting a float beyond the int range is
    // undefined.
    std::string const text = std::string(blanks, ' ') + std::to_string(static_cast<int>(yard->getTotalAmount())) + ":" +
                             std::to_string(static_cast<int>(std::min(yard->getCapacity(), 1e9f)));
    header = atlas(text, full ? "images/font_03.png" : "images/font_01.png");
    if (header) {
        float const rx = book ? book->getRightPageRect().origin.x - book->getLeftPageRect().origin.x : 0;
        float const lh = header->getContentSize().height;
        header->setAnchorPoint(CCPoint(0, 0));
        header->setPosition(CCPoint(rx + 0.4f * icon->getContentSize().width, 0.75f * lh));
        addChild(header, 100);
        icon->setAnchorPoint(CCPoint(0, 0.5f));
        icon->setPosition(CCPoint(rx, 0.75f * lh + lh / 2));
        // Icon and label share a z order, so being added later is what draws the icon over the
        // label's blanks.
        addChild(icon, 100);
        headerIcon = icon;
    }
    return true;
}

// Returns null for a page index out of range. The page's y axis has 0 at the top and rows go down
// into negative values.
CCLayer* StockTab::createSite(int o, CCSize const& size)
{
    if (o < 0 || o >= pageCount) {
        return nullptr;
    }
    CCLayer* page = CCLayer::node();
    page->setContentSize(size);
    float const h = rowHeight;
    int const m = rowsPerPage;
    // Half of the height the rows leave over, as a margin above and below. With a height of 300
    // and 7 rows of 40 it is 10, so the first row's centre lies at -30.
    float const c = (size.height - h * m) / 2;
    int const first = o * m;
    int const last = std::min(static_cast<int>(rows.size()), (o + 1) * m);
    for (int i = first; i < last; ++i) {
        eco::Resource const* r = rows[static_cast<size_t>(i)];
        eco::Stock const* stock = game->getGlobalStock().findStockFor(r);
        Row row;
        row.resource = r;
        row.available = stock ? static_cast<int>(stock->getAvailableAmount()) : 0;
        // Summed before the cast, so fractions count together: 0.5 incoming and 0.5 in buildings
        // show as 1.
        row.inBuildings =
            static_cast<int>((stock ? stock->getIncomingAmount() : 0.0f) + game->getResourceAmountInBuildings(r));
        CCSprite* plate = UiHelpers::frameSprite("buy_res_button.png");
        CCSize const ps = plate->getContentSize();
        CCSprite* icon = UiHelpers::frameSprite(r->getIconFrameName());
        icon->setAnchorPoint(CCPoint(0.25f, 0.5f));
        icon->setPosition(CCPoint(0, ps.height / 2));
        plate->addChild(icon, 1);
        if (CCLabelAtlas* amount = atlas(std::to_string(row.available), "images/font_01.png")) {
            amount->setAnchorPoint(CCPoint(0.5f, 0.5f));
            amount->setPosition(CCPoint(0.25f * ps.width + iconColumn / 2, ps.height / 2));
            plate->addChild(amount, 1);
        }
        CCSprite* extra = UiHelpers::frameSprite("res_extrastorage.png");
        extra->setPosition(CCPoint(0.65f * ps.width, ps.height / 2));
        plate->addChild(extra, 1);
        if (CCLabelAtlas* held = atlas("<" + std::to_string(row.inBuildings), "images/font_01.png")) {
            // Centred in its place, but never touching the chest.
            float const chestRight = extra->getPosition().x + extra->getContentSize().width / 2;
            // On a plate 200 wide the place's centre is 165, so a label 42 wide would start at
            // 144. If the chest ends at 145, the label moves to 147 instead.
            float const left = 0.825f * ps.width - held->getContentSize().width / 2;
            held->setAnchorPoint(CCPoint(0, 0.5f));
            held->setPosition(CCPoint(std::max(left, chestRight + kChestGap), ps.height / 2));
            plate->addChild(held, 1);
        }
        util::MenuItemSpriteExt* button = util::MenuItemSpriteExt::create(
            plate, nullptr, this, menu_selector(StockTab::onClickResource), "", false, false, false, "");
        // Without a button the row stays blank; the rows after it keep their places, as these
        // depend on the index alone.
        if (!button) {
            continue;
        }
        button->setAnchorPoint(CCPoint(0.5f, 0.5f));
        // Each row has a menu of its own, placed at the row's centre. onClickResource() relies on
        // this when it takes the menu's y as the height of the row.
        CCMenu* menu = CCMenu::menuWithItems(button, nullptr);
        menu->setPosition(CCPoint(size.width / 2, -(i - first) * h - h / 2 - c));
        page->addChild(menu, 1);
        rowButtons[button] = row;
    }
    CCSprite* line = UiHelpers::frameSprite("book_line.png");
    if (line->getContentSize().width > 0) {
        line->setScaleX(size.width / line->getContentSize().width);
    }
    line->setPosition(CCPoint(size.width / 2, -size.height));
    page->addChild(line, 1);
    return page;
}

// Shows the available and building figures stored when the page was built, so they match the row
// on screen; only the outgoing amount is read afresh.
void StockTab::onClickResource(CCObject* sender)
{
    auto it = rowButtons.find(sender);
    auto* button = dynamic_cast<CCNode*>(sender);
    if (it == rowButtons.end() || !button) {
        return;
    }
    Row const& row = it->second;
    eco::Stock const* stock = game->getGlobalStock().findStockFor(row.resource);
    std::string const text = zkutil::localizeWithParams(
        std::string("T_GAME_TOOLTIP_RESOURCES"),
        zkutil::LocalizeParams{{"NAME", row.resource->getLocalizedName()},
                               {"WAREHOUSESTOCK", std::to_string(row.available)},
                               {"HOUSESTOCK", std::to_string(row.inBuildings)},
                               {"OUTGOING", std::to_string(stock ? static_cast<int>(stock->getOutgoingAmount()) : 0)}});
    CCNode* menu = button->getParent();
    CCNode* page = menu ? menu->getParent() : nullptr;
    // Menu and page offsets are added up to get from the row to the tab's own coordinates.
    float const rowY = (menu ? menu->getPosition().y : 0) + (page ? page->getPosition().y : 0);
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    float const leftX = getBookMenu() ? getBookMenu()->getLeftPageRect().origin.x + getBookMenu()->getPosition().x : 0;
    // Created without a position first, because the final one depends on the size of the finished
    // tooltip: it is centred on the window and its middle is raised by half its height.
    if (SimpleTooltip* tip = SimpleTooltip::create(text, this, CCPoint(), 1)) {
        CCPoint const position(win.width / 2 - leftX - tip->getContentSize().width / 2,
                               rowY + tip->getContentSize().height / 2);
        tip->show(position);
        tip->hideAfter(3.0f);
    }
}

void StockTab::onTabShown()
{
    // Interval 0 means every tick, so checkTutorial() has to unschedule itself to run just once.
    CCScheduler::sharedScheduler()->scheduleSelector(schedule_selector(StockTab::checkTutorial), this, 0, false);
}

void StockTab::checkTutorial(float)
{
    CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(StockTab::checkTutorial), this);
    if (!game || !game->isHintEnabled(GameInstance::Hint_StockTab)) {
        return;
    }
    // Cleared before the hint is built, so this happens even when no hint screen can be made or
    // the book has no opener to show it.
    game->disableHint(GameInstance::Hint_StockTab);
    HintScreen* hint = makeTutorialHint("T_GAME_TUTORIAL_STOCKTAB");
    if (!hint) {
        return;
    }
    hint->setCallback(this, int_selector(StockTab::onHintClosed), 0);
    if (getBookMenu() && getBookMenu()->getOpener()) {
        getBookMenu()->getOpener()->pushUiState(hint);
    }
}

void StockTab::onHintClosed(int)
{
    checkTutorial();
}

void StockTab::onTabHidden()
{
    // A tab hidden before the next tick must not bring up its hint afterwards.
    CCScheduler::sharedScheduler()->unscheduleSelector(schedule_selector(StockTab::checkTutorial), this);
    // Collected first and removed in a second pass, since removing a child changes the array being
    // walked.
    std::vector<CCNode*> tooltips;
    CCArray* children = getChildren();
    for (unsigned i = 0; children && i < children->count(); ++i) {
        if (auto* tip = dynamic_cast<SimpleTooltip*>(children->objectAtIndex(i))) {
            tooltips.push_back(tip);
        }
    }
    for (CCNode* tip : tooltips) {
        tip->removeFromParentAndCleanup(true);
    }
}

}  // namespace scenes
}  // namespace game
