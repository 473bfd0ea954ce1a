/*
 * Lets the player put together a trade with the merchant, row by row, and hands it to the game as
 * one action in onCloseButton(). setup() picks a mode from whether a marketplace stands and from
 * the merchant's state, and createSite() builds the page that belongs to it. When trading, plus
 * and minus presses go to the pending trade, whose answer either redraws the row and the header or
 * pulses the icon of the limit that was hit. The maps keyed by resource tie buttons and labels to
 * their rows; createTradingPage() fills them, so a row can be refreshed only once its page exists.
 * onFirstShow() creates the header labels and icons that the refreshes write to.
 */
#include "game/scenes/mapscene/hudbooks/tradetab.h"
#include "game/action.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/audio/gamesounds.h"
#include "game/eco/globalstock.h"
#include "game/eco/merchant.h"
#include "game/eco/stock.h"
#include "game/eco/stockyard.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/tilemap.h"
#include "game/player_actions.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/mapscene/hudlayer.h"
#include "game/scenes/question.h"
#include "game/scenes/simpletooltip.h"
#include "game/scenes/uihelpers.h"
#include "kelmora/buildings/workingbuildings.h"
#include "util/menuitemspriteext.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kTextColour = {82, 42, 0};
const ccColor3B kCaptionColour = {233, 192, 0};
const char* const kClickSound = "sfx_playeractions_button_click";
const char* const kNormalFont = "images/font_01.png";
const char* const kChangeFont = "images/font_02.png";
const char* const kWarningFont = "images/font_03.png";
const float kCaptionPixels = 12.0f;
const int kGlyphWidth = 7;

// Glyphs are found by character code from '0' on, so '<', '=' and 'B' in the texts below select
// cells 12, 13 and 18 of the font image rather than standing for themselves.
CCLabelAtlas* atlas(std::string const& text, char const* font)
{
    return CCLabelAtlas::labelWithString(text.c_str(), font, kGlyphWidth, 11, '0');
}

bool hasFrame(std::string const& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str()) != nullptr;
}

// Default stream formatting drops trailing zeros: 12.0 becomes "12" and 12.5 stays "12.5".
std::string floatText(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Only the width is fixed; the height of 0 leaves the label to grow with its wrapped lines.
// Callers read the resulting height to place what comes below, and must expect null.
CCLabelTTF* pageText(std::string const& key, float width)
{
    CCLabelTTF* label =
        CCLabelTTF::labelWithString(zkutil::localize(key).c_str(), CCSize(width, 0), CCTextAlignmentLeft,
                                    getFontName(1), static_cast<float>(getFontSize(2)));
    if (label) {
        label->setColor(kTextColour);
    }
    return label;
}

// A zooming button over "but_instant_build.png" with a caption.
util::MenuItemSpriteExt* captionButton(CCObject* target, SEL_MenuHandler action, std::string const& captionKey)
{
    CCSprite* base = UiHelpers::frameSprite("but_instant_build.png");
    util::MenuItemSpriteExt* button =
        util::MenuItemSpriteExt::create(base, nullptr, target, action, kClickSound, false, true, false, "");
    if (!button) {
        return nullptr;
    }
    // The small caption is drawn at 12 pixels at least (at one pixel a point its 8 points blur
    // into a smear). A caption wider than the button breaks between its words; what still does
    // not fit is shrunk.
    float const scale = CCDirector::sharedDirector()->getContentScaleFactor();
    // With a font size of 8, a scale of 1 gives 12 points and a scale of 2 gives max(8, 6) = 8.
    // The inner limit keeps a scale below 1 from asking for more than 12.
    float const size =
        std::round(std::max(static_cast<float>(getFontSize(16)), kCaptionPixels / std::max(scale, 1.0f)));
    std::string const text = zkutil::localize(captionKey);
    CCSize const s = button->getContentSize();
    float const room = 0.8f * s.width;
    CCLabelTTF* caption = CCLabelTTF::labelWithString(text.c_str(), getFontName(0), size);
    if (caption && caption->getContentSize().width > room) {
        // Each word is measured alone, because a wrap width below the widest word would force a
        // break inside it.
        float widest = 0.0f;
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            if (CCLabelTTF* one = CCLabelTTF::labelWithString(word.c_str(), getFontName(0), size)) {
                widest = std::max(widest, one->getContentSize().width);
            }
        }
        caption = CCLabelTTF::labelWithString(text.c_str(), CCSize(std::max(room, widest), 0), CCTextAlignmentCenter,
                                              getFontName(0), size);
    }
    if (caption) {
        caption->setColor(kCaptionColour);
        CCSize const c = caption->getContentSize();
        if (c.width > 0 && c.height > 0) {
            // Shrinks but does not enlarge. On a button of 100 by 40, a caption of 100 by 36 gets
            // min(1, 80 / 100, 36 / 36) = 0.8.
            caption->setScale(std::min({1.0f, room / c.width, 0.9f * s.height / c.height}));
        }
        caption->setPosition(CCPoint(s.width / 2, s.height / 2));
        button->addChild(caption, 5);
    }
    return button;
}

// The normal label or its warning twin.
void showTwin(CCNode* normal, CCNode* warning, bool ok)
{
    // Either label may be null, for example before onFirstShow() has made them.
    if (normal) normal->setIsVisible(ok);
    if (warning) warning->setIsVisible(!ok);
}

// The hidden twin gets the text too, so that showTwin() alone can swap them later, as warn() does.
void setBoth(CCLabelAtlas* normal, CCLabelAtlas* warning, std::string const& text)
{
    if (normal) normal->setString(text.c_str());
    if (warning) warning->setString(text.c_str());
}

}  // namespace

// The share of the duration already passed, from 0 to 100: with 30 of 120 remaining the bar stands
// at 75.
float TradeTab::merchantBarPercentage(float remaining, float duration)
{
    // Written as a negation so that a duration that is not a number also lands here, along with
    // zero and negative ones.
    if (!(duration > 0)) {
        return 100.0f;
    }
    return std::max(0.0f, std::min(100.0f, 100.0f - remaining / duration * 100.0f));
}

// Returns an autoreleased tab, or null when init() or setup() fails. To keep it, the caller must
// retain it or add it to a parent.
TradeTab* TradeTab::create(BookMenu* book, GameInstance* game)
{
    auto* tab = new TradeTab();
    if (!tab->init() || !tab->setup(book, game)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

TradeTab::~TradeTab() = default;

// Fails only for a null game. The mode is chosen here once, so a market built or a merchant called
// later shows up only in a newly created tab.
bool TradeTab::setup(BookMenu* book, GameInstance* g)
{
    if (!g) {
        return false;
    }
    game = g;
    trade.reset(new PendingTrade(*g));
    setBookMenu(book);
    if (book) {
        UiHelpers::showItem(book->getOkButton(), true);
    }
    setIconFrame("book_icon_trader.png");
    setButtonId("BTN_BOOK_TAB_TRADE");
    // One marketplace is enough, so the search stops at the first. Without a tile map none is
    // found and the tab reports a missing market.
    bool market = false;
    if (map::TileMap* map = g->getTileMap()) {
        for (map::MapObject* object : map->getObjects()) {
            auto* b = dynamic_cast<map::Building*>(object);
            if (b && dynamic_cast<kelmora::Marketplace const*>(b->getClass())) {
                market = true;
                break;
            }
        }
    }
    eco::MerchantState const state = g->getMerchant().getState();
    // A missing market outranks the merchant's state: without one, the build page appears even if
    // the merchant is there.
    if (!market) {
        mode = NoMarket;
    } else if (state == eco::MerchantState_Unavailable) {
        mode = MerchantAway;
    } else if (state == eco::MerchantState_Disabled) {
        mode = MerchantUnavailable;
    } else {
        mode = Trading;
    }
    if (mode == Trading) {
        // Provisional; the real count needs the rows and the book's page height and is worked out
        // at the end. The other modes have a message page and an illustration page.
        pageCount = 1;
    } else {
        setTitle("T_GAME_TAB_TRADING");
        pageCount = 2;
    }
    // The rows: traded resources with an icon, in sort order.
    for (eco::Resource const* r : g->getGlobalStock().getResources()) {
        // Rows without a cached icon frame are dropped because the row's height and sprite both
        // come from that frame.
        if (r && r->getOrder() != 0 && hasFrame(r->getIconFrameName())) {
            rows.push_back(r);
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](eco::Resource const* a, eco::Resource const* b) { return a->getOrder() < b->getOrder(); });
    for (eco::Resource const* r : rows) {
        rowHeight = std::max(rowHeight, UiHelpers::frameSprite(r->getIconFrameName())->getContentSize().height);
    }
    if (mode == Trading && book && rowHeight > 0) {
        float const pageHeight = book->getLeftPageRect().size.height;
        // Whole rows only: a page 320 high with rows of 50 takes 6, and 14 resources then need (14
        // + 6 - 1) / 6 = 3 pages. Both limits of 1 keep the division valid and leave a page for an
        // empty list.
        rowsPerPage = std::max(1, static_cast<int>(pageHeight / rowHeight));
        pageCount = std::max(1, static_cast<int>((rows.size() + rowsPerPage - 1) / rowsPerPage));
    }
    return true;
}

int TradeTab::getPageCount()
{
    return pageCount;
}

// Null when there is no book or when something other than the map's HUD opened it. It is reached
// through the book, so handlers that close the book fetch it first.
mapscene::HudLayer* TradeTab::getHud() const
{
    return getBookMenu() ? dynamic_cast<mapscene::HudLayer*>(getBookMenu()->getOpener()) : nullptr;
}

CCLayer* TradeTab::createSite(int siteID, CCSize const& size)
{
    // Page 1 is the illustration in these modes and later pages do not exist; page 0 goes on to
    // the switch.
    if (mode != Trading && siteID >= 1) {
        return siteID == 1 ? createIllustrationSite(size) : nullptr;
    }
    switch (mode) {
    case NoMarket: return createNoMarketPage(size);
    case MerchantAway: return createMerchantPage(size, true);
    case MerchantUnavailable: return createMerchantPage(size, false);
    case Trading: return createTradingPage(siteID, size);
    }
    return nullptr;
}

CCLayer* TradeTab::createNoMarketPage(CCSize const& size)
{
    CCLayer* page = CCLayer::node();
    page->setContentSize(size);
    float const textWidth = getBookMenu() ? getBookMenu()->getLeftPageRect().size.width : size.width;
    // Runs down the page as the next free position: 0 is the top edge and each element placed
    // lowers it by its height.
    float y = 0;
    if (CCLabelTTF* text = pageText("T_GAME_TAB_TRADING_NOMARKET", textWidth)) {
        text->setAnchorPoint(CCPoint(0, 1));
        text->setPosition(CCPoint(0, 0));
        page->addChild(text);
        y = -text->getContentSize().height;
    }
    util::MenuItemSpriteExt* build =
        captionButton(this, menu_selector(TradeTab::onBuildMarketPressed), "T_GAME_TAB_BUILD");
    // The market square fits the page between the text and the button.
    CCSprite* picture = UiHelpers::frameSprite("building_market_00.0.png");
    CCSize const art = picture->getContentSize();
    // y is negative here, so adding it subtracts the text's height. A page of 300 with 60 of text
    // and a button of 40 leaves 200, and art 400 high is then halved.
    float const room = size.height + y - (build ? build->getContentSize().height : 0.0f);
    if (art.width > 0 && art.height > 0) {
        picture->setScale(std::max(0.0f, std::min({1.0f, 0.95f * size.width / art.width, room / art.height})));
    }
    picture->setAnchorPoint(CCPoint(0.5f, 1));
    picture->setPosition(CCPoint(size.width / 2, y));
    page->addChild(picture);
    // The content size ignores scaling, so the drawn height has to be worked out from the scale.
    y -= art.height * picture->getScale();
    if (build) {
        build->setAnchorPoint(CCPoint(0.5f, 1));
        build->setPosition(CCPoint(size.width / 2, y));
        CCMenu* menu = CCMenu::menuWithItems(build, nullptr);
        // A menu starts out at the window's centre; moved to the origin, its items can be placed
        // in page coordinates.
        menu->setPosition(CCPoint(0, 0));
        page->addChild(menu, 2);
    }
    return page;
}

// Serves both modes without a merchant to trade with. The away flag selects the text and adds the
// button that calls the merchant; otherwise the page only informs.
CCLayer* TradeTab::createMerchantPage(CCSize const& size, bool away)
{
    CCLayer* page = CCLayer::node();
    page->setContentSize(size);
    CCSprite* picture = UiHelpers::frameSprite("quest_merchant_new.png");
    picture->setAnchorPoint(CCPoint(0.5f, 1));
    picture->setPosition(CCPoint(size.width / 2, 0));
    page->addChild(picture);
    CCSprite* frame = UiHelpers::frameSprite("context_decay_00.png");
    frame->setAnchorPoint(CCPoint(0.5f, 0));
    float const frameY = -picture->getContentSize().height;
    frame->setPosition(CCPoint(size.width / 2, frameY));
    page->addChild(frame);
    merchantBar = CCProgressTimer::progressWithFile("images/hud/context_gold_01.png");
    if (merchantBar) {
        merchantBar->setType(kCCProgressTimerTypeHorizontalBarLR);
        merchantBar->setAnchorPoint(CCPoint(0, 0));
        merchantBar->setPosition(CCPoint(0, 0));
        eco::Merchant const& merchant = game->getMerchant();
        // Set once, so the bar shows the progress at the time the page was built.
        merchantBar->setPercentage(merchantBarPercentage(merchant.getRemaining(), merchant.getDuration()));
        frame->addChild(merchantBar, 1);
    }
    float const textWidth = getBookMenu() ? getBookMenu()->getLeftPageRect().size.width : size.width;
    float y = frameY - frame->getContentSize().height;
    if (CCLabelTTF* text = pageText(away ? "T_GAME_TAB_TRADING_NOMERCHANT" : "T_GAME_HINT_NOMERCHANT", textWidth)) {
        text->setAnchorPoint(CCPoint(0, 1));
        text->setPosition(CCPoint(0, y));
        page->addChild(text);
        y -= text->getContentSize().height;
    }
    if (away) {
        if (util::MenuItemSpriteExt* call =
                captionButton(this, menu_selector(TradeTab::onCallMerchantPressed), "T_GAME_TAB_CALLMERCHANT")) {
            call->setAnchorPoint(CCPoint(0.5f, 1));
            call->setPosition(CCPoint(size.width / 2, y));
            CCMenu* menu = CCMenu::menuWithItems(call, nullptr);
            menu->setPosition(CCPoint(0, 0));
            page->addChild(menu, 2);
        }
    }
    return page;
}

// Lays out one page of rows and records their buttons and labels by resource. A page index past
// the end gives a page without rows. Widths are kept in members because refreshRow() places the
// change labels again later.
CCLayer* TradeTab::createTradingPage(int o, CCSize const& size)
{
    CCLayer* page = CCLayer::node();
    page->setContentSize(size);
    pageWidth = size.width;
    float const h = rowHeight;
    int const m = rowsPerPage;
    float const c = (size.height - h * m) / 2;
    CCSize const plate = UiHelpers::frameSprite("buy_res_button.png")->getContentSize();
    float const pw = UiHelpers::frameSprite("but_plus.png")->getContentSize().width;
    CCSize const minusSize = UiHelpers::frameSprite("but_minus.png")->getContentSize();
    // The buttons are no taller than a row, so that those of neighbouring rows do not overlap.
    float const buttonScale = minusSize.height > h && minusSize.height > 0 ? h / minusSize.height : 1.0f;
    float const minusWidth = minusSize.width * buttonScale;
    // Stretches the plate to 0.7 of the page width: on a page of 280, a plate of 140 gets u = 1.4
    // and is 196 wide.
    float const u = plate.width > 0 ? 0.7f * size.width / plate.width : 1.0f;
    changeColumnX = u * (plate.width + 0.5f * pw);
    // The plus button is centred on the plate's right edge, so it reaches half its scaled width
    // beyond it. refreshRow() keeps the coin to the right of this.
    plusRight = plate.width * u + 0.5f * pw * buttonScale;
    CCMenu* buttons = CCMenu::node();
    buttons->setPosition(CCPoint(0, 0));
    page->addChild(buttons, 2);
    int const first = o * m;
    int const last = std::min(static_cast<int>(rows.size()), (o + 1) * m);
    for (int i = first; i < last; ++i) {
        eco::Resource const* r = rows[static_cast<size_t>(i)];
        float const y = -(i - first) * h - h / 2 - c;
        eco::Stock const* stock = game->getGlobalStock().findStockFor(r);
        float const available = stock ? stock->getAvailableAmount() : 0.0f;

        CCSprite* plateSprite = UiHelpers::frameSprite("buy_res_button.png");
        CCSprite* icon = UiHelpers::frameSprite(r->getIconFrameName());
        icon->setPosition(CCPoint(icon->getContentSize().width / 2, plate.height / 2));
        // The plate is a parent of the icon and is stretched by u; the inverse here gives the icon
        // its natural width again.
        icon->setScaleX(1.0f / u);
        plateSprite->addChild(icon, 4);
        if (CCLabelAtlas* amount = atlas(floatText(available), kNormalFont)) {
            // From the icon's right part (the outlined digits may cover it) to the minus button's
            // left edge; the plate is stretched by u, the icon and the amount are not.
            const float iconWidth = icon->getContentSize().width;
            // Must be filled before placeAmount() runs, which reads it and does nothing for a
            // resource without an entry.
            AmountRoom& room = amountRooms[r];
            // Measured on the page, after stretching. With u = 1.4 and an icon 40 wide, the icon's
            // centre is at 28 and the room starts a quarter of the icon further, at 38.
            room.left = u * iconWidth / 2 + iconWidth / 4;
            // The minus button's centre is one button width left of the plate's end and its edge
            // half a width further, hence 1.5. With 196 and a button of 24 the room ends at 159.
            room.right = plate.width * u - 1.5f * minusWidth - 1;
            room.stretch = u;
            room.plateHeight = plate.height;
            amount->setAnchorPoint(CCPoint(0.5f, 0.5f));
            placeAmount(r, amount);
            plateSprite->addChild(amount, 5);
            amountLabels[r] = amount;
        }
        util::MenuItemSpriteExt* info = util::MenuItemSpriteExt::create(
            plateSprite, nullptr, this, menu_selector(TradeTab::onResInfoButton), "", false, false, false, "");
        if (info) {
            // Stretching the button stretches its plate together with the icon and amount on it,
            // which is what their own scales make up for.
            info->setScaleX(u);
            info->setAnchorPoint(CCPoint(0, 0.5f));
            info->setPosition(CCPoint(0, y));
            CCMenu* infoMenu = CCMenu::menuWithItems(info, nullptr);
            infoMenu->setPosition(CCPoint(0, 0));
            page->addChild(infoMenu, 1);
            infoButtons[r] = info;
        }
        util::MenuItemSpriteExt* minus = util::MenuItemSpriteExt::create(
            UiHelpers::frameSprite("but_minus.png"), nullptr, this, menu_selector(TradeTab::onMinusPressed),
            kClickSound, true, false, true, "BTN_BOOK_TAB_TRADE_MINUS");
        util::MenuItemSpriteExt* plus = util::MenuItemSpriteExt::create(
            UiHelpers::frameSprite("but_plus.png"), nullptr, this, menu_selector(TradeTab::onPlusPressed), kClickSound,
            true, false, true, "BTN_BOOK_TAB_TRADE_PLUS");
        // Added as a pair or not at all; a row without them still shows its amount but cannot be
        // changed.
        if (minus && plus) {
            minus->setScale(buttonScale);
            plus->setScale(buttonScale);
            minus->setPosition(CCPoint(plate.width * u - minusWidth, y));
            plus->setPosition(CCPoint(plate.width * u, y));
            buttons->addChild(minus);
            buttons->addChild(plus);
            minusButtons[r] = minus;
            plusButtons[r] = plus;
        }
        if (CCLabelAtlas* change = atlas("0", kChangeFont)) {
            change->setAnchorPoint(CCPoint(0.5f, 0.5f));
            // Centred between the change column and the page's right edge, the same spot
            // refreshRow() works out again from changeColumnX and pageWidth.
            change->setPosition(CCPoint((changeColumnX + size.width) / 2, y));
            page->addChild(change, 3);
            changeLabels[r] = change;
        }
    }
    CCSprite* line = UiHelpers::frameSprite("book_line.png");
    if (line->getContentSize().width > 0) {
        line->setScaleX(size.width / line->getContentSize().width);
    }
    line->setPosition(CCPoint(size.width / 2, -size.height));
    page->addChild(line);
    return page;
}

// Builds the header, which exists only when trading. Positions count from the left page's origin,
// so rx is the distance over to the right page.
void TradeTab::onFirstShow()
{
    if (mode != Trading || !getBookMenu()) {
        return;
    }
    CCRect const left = leftPageRect();
    CCRect const right = rightPageRect();
    float const rx = right.origin.x - left.origin.x;
    float const rw = right.size.width;
    float const pw = left.size.width;
    // Makes a figure twice at the same spot, in the normal and the warning font, with the warning
    // hidden. The results go out through the pointers and may be null.
    auto pair = [this](std::string const& text, CCLabelAtlas** normal, CCLabelAtlas** warning, CCPoint anchor,
                       CCPoint position) {
        *normal = atlas(text, kNormalFont);
        *warning = atlas(text, kWarningFont);
        for (CCLabelAtlas* label : {*normal, *warning}) {
            if (label) {
                label->setAnchorPoint(anchor);
                label->setPosition(position);
                addChild(label, kHeaderZOrder);
            }
        }
        if (*warning) (*warning)->setIsVisible(false);
    };
    // Made only to measure the height of a line; it is not added to the tab. The fallback of 11 is
    // the cell height given to atlas().
    CCLabelAtlas* probe = atlas(" 0", kNormalFont);
    float const L = probe ? probe->getContentSize().height : 11;
    pair(" 0", &coinsLabel, &coinsWarning, CCPoint(1, 0), CCPoint(rx + rw, 0.75f * L));
    pair(" 0:0", &storageLabel, &storageWarning, CCPoint(0, 0), CCPoint(rx, 0.75f * L));
    if (storageLabel) {
        storageIcon = UiHelpers::frameSprite("res_storage.png");
        // The icon starts on the right page, not over the gutter; the label keeps its place beside it.
        float const lw = storageLabel->getContentSize().width;
        float const iconLeft = rx + 0.125f * lw - storageIcon->getContentSize().width / 2;
        // With rx = 300, a label 28 wide and an icon 24 wide, iconLeft is 291.5, so x becomes 314
        // + 8.5 = 322.5. The icon's centre is then 312 and its left edge exactly 300.
        float const x = rx + lw / 2 + std::max(0.0f, rx - iconLeft);
        storageLabel->setPosition(CCPoint(x, 0.75f * L));
        storageWarning->setPosition(CCPoint(x, 0.75f * L));
        storageIcon->setPosition(CCPoint(x - 0.375f * lw, 0.75f * L + L / 2));
        addChild(storageIcon, kHeaderZOrder);
    }
    stockIcon = UiHelpers::frameSprite("merchant_stock.png");
    // Flush with the left page's right edge; its label is anchored at the right and so grows away
    // from the icon.
    float const stockX = pw - stockIcon->getContentSize().width / 2;
    stockIcon->setPosition(CCPoint(stockX, 0.75f * L + L / 2));
    addChild(stockIcon, kHeaderZOrder);
    pair(" 0:0", &stockLabel, &stockWarning, CCPoint(1, 0),
         CCPoint(stockX - 0.75f * stockIcon->getContentSize().width, 0.75f * L));
    outputIcon = UiHelpers::frameSprite("merchant_output.png");
    float const outputX = outputIcon->getContentSize().width / 2;
    outputIcon->setPosition(CCPoint(outputX, 0.75f * L + L / 2));
    addChild(outputIcon, kHeaderZOrder);
    // Right of the icon's round face, which would cover the first digit.
    pair("0", &outputLabel, &outputWarning, CCPoint(0, 0),
         CCPoint(outputX + 0.5f * outputIcon->getContentSize().width + 1, 0.75f * L));
    // Gets its position in refreshHeader(), because it follows the coin label's changing width.
    coinsIcon = UiHelpers::frameSprite("res_coins.png");
    addChild(coinsIcon, kHeaderZOrder);
    refreshHeader();
}

// Shows the figures as they would stand once the pending trade was carried out, not as they are
// now. Called after each accepted step, and once when the header is built.
void TradeTab::refreshHeader()
{
    eco::Merchant const& merchant = game->getMerchant();
    eco::Stockyard* yard = game->getGlobalStock().getStockyard();
    int const net = trade->getNet();
    int const sold = trade->getSold();
    int const bought = trade->getBought();
    int const stored = static_cast<int>(yard->getTotalAmount() + static_cast<float>(net));
    int const capacity = static_cast<int>(yard->getCapacity());
    setBoth(storageLabel, storageWarning, " " + std::to_string(stored) + ":" + std::to_string(capacity));
    // The comparison is strict, so reaching a limit exactly already shows the warning: 500 of 500
    // counts as full. The two merchant figures below follow the same rule.
    showTwin(storageLabel, storageWarning, static_cast<float>(stored) < yard->getCapacity());

    int const taken = static_cast<int>(merchant.getInStockConsumed() + static_cast<float>(sold));
    setBoth(stockLabel, stockWarning,
            " " + std::to_string(taken) + ":" + std::to_string(static_cast<int>(merchant.getInStock())));
    showTwin(stockLabel, stockWarning, static_cast<float>(taken) < merchant.getInStock());

    float const out = merchant.getOutStockConsumed() + static_cast<float>(bought);
    // Shows what the merchant has left: 20 on offer, 5 already taken and 3 in this trade leave 12.
    setBoth(outputLabel, outputWarning,
            "B" + std::to_string(static_cast<int>(merchant.getOutStock()) - static_cast<int>(out)));
    showTwin(outputLabel, outputWarning, out < merchant.getOutStock());

    int const f = trade->getCoinChange();
    // The glyph before the number carries the sign: '<' for coins coming in, '=' for coins going
    // out, so a change of -30 reads " =30". The label then warns when 30 coins or fewer are
    // available.
    std::string const coins = f >= 1 ? " <" + std::to_string(f) : f == 0 ? " 0" : " =" + std::to_string(-f);
    setBoth(coinsLabel, coinsWarning, coins);
    showTwin(coinsLabel, coinsWarning, trade->getAvailableCoins() > -f);
    if (coinsIcon && coinsLabel) {
        // Centred on the label's left end, but no further right than the leading blank reaches:
        // a wider coin would cover the first digit.
        CCPoint const p = coinsLabel->getPosition();
        float const left = p.x - coinsLabel->getContentSize().width;
        // If the label starts at 572, a coin 20 wide goes to 572 + 6 - 10 = 568 and ends at 578,
        // just inside the 7 wide blank. A coin 10 wide stays centred on 572.
        float const x = std::min(left, left + kGlyphWidth - 1 - coinsIcon->getContentSize().width / 2);
        coinsIcon->setPosition(CCPoint(x, p.y + coinsLabel->getContentSize().height / 2));
    }
}

// Redraws one row from the pending trade. A resource whose page has not been built has no labels,
// and those parts are skipped.
void TradeTab::refreshRow(eco::Resource const* r)
{
    int const c = trade->getChange(r);
    eco::Stock const* stock = game->getGlobalStock().findStockFor(r);
    float const available = stock ? stock->getAvailableAmount() : 0.0f;
    auto amount = amountLabels.find(r);
    if (amount != amountLabels.end()) {
        amount->second->setString(std::to_string(static_cast<int>(static_cast<float>(c) + available)).c_str());
        // The new text may be wider or narrower, so the shrinking and centring have to be worked
        // out again.
        placeAmount(r, amount->second);
    }
    auto found = changeLabels.find(r);
    if (found == changeLabels.end()) {
        return;
    }
    CCLabelAtlas* label = found->second;
    // The size only; direction is shown by the glyph, '=' for a purchase that costs coins and '<'
    // for a sale that brings them.
    int const coins = std::abs(trade->getRowCoins(r));
    std::string const text = c == 0 ? "0" : (c > 0 ? "=" : "<") + std::to_string(coins);
    label->setString(text.c_str());
    float const y = label->getPosition().y;
    float const width = label->getContentSize().width;
    float const centre = (changeColumnX + pageWidth) / 2;
    float left = centre - width / 2;
    // A text too wide to be centred is pinned to the column's left edge instead of running under
    // the plus button. With a column from 217 to 280, this happens above a width of 63, or nine
    // glyphs.
    if (left < changeColumnX) {
        label->setAnchorPoint(CCPoint(0, 0.5f));
        label->setPosition(CCPoint(changeColumnX, y));
        left = changeColumnX;
    } else {
        label->setAnchorPoint(CCPoint(0.5f, 0.5f));
        label->setPosition(CCPoint(centre, y));
    }
    // The coin is a child of the label and found by its tag, so repeated presses reuse one sprite.
    // It is removed when the change returns to zero.
    CCNode* icon = label->getChildByTag(kChangeCoinsTag);
    if (c == 0) {
        if (icon) label->removeChild(icon, true);
        return;
    }
    if (!icon) {
        CCSprite* coinsSprite = UiHelpers::frameSprite("res_coins.png");
        coinsSprite->setOpacity(100);
        // The negative z order draws the coin behind the label's digits.
        label->addChild(coinsSprite, -1, kChangeCoinsTag);
        icon = coinsSprite;
    }
    // Centred on the label's left end and clear of the plus button. Where the page leaves too
    // little room for that (the phone's), the coin is shrunk into the room between the button
    // and the label's middle.
    float const full = icon->getContentSize().width;
    // With left = 217, a width of 28 and plusRight = 211, the room is 20. A coin 25 wide is scaled
    // to 0.8 and centred at 221, so it spans 211 to 231 and ends at the label's middle.
    float const room = left + width / 2 - plusRight;
    float const scale = full > room && full > 0 ? std::max(0.0f, room) / full : 1.0f;
    icon->setScale(scale);
    float const x = std::max(left, plusRight + scale * full / 2);
    // x is a page coordinate, while the child's position counts from the label's left end.
    icon->setPosition(CCPoint(x - left, label->getContentSize().height / 2));
}

void TradeTab::pulse(CCNode* icon)
{
    if (!icon) {
        return;
    }
    // Quick presses would otherwise run several scalings on one icon at once. Both steps go to
    // absolute scales, so an interrupted pulse still ends at 1.0 when the new one finishes.
    icon->stopAllActions();
    icon->runAction(
        CCSequence::actionOneTwo(CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.1f, 1.2f)),
                                 CCEaseSineIn::actionWithAction(CCScaleTo::actionWithDuration(0.1f, 1.0f))));
}

// Points at the limit that refused a step. For coins the warning label is switched on as well and
// stays until the next refreshHeader(); answers without an icon of their own do nothing.
void TradeTab::warn(PendingTrade::Answer answer)
{
    switch (answer) {
    case PendingTrade::NoCoins:
        showTwin(coinsLabel, coinsWarning, false);
        pulse(coinsIcon);
        break;
    case PendingTrade::MerchantOutput: pulse(outputIcon); break;
    case PendingTrade::MerchantStock: pulse(stockIcon); break;
    case PendingTrade::NoStorage: pulse(storageIcon); break;
    default: break;
    }
}

// Searches the map backwards, from button to resource, comparing each entry in turn; the maps hold
// a button per resource row. Returns null for an unknown sender.
eco::Resource const* TradeTab::resourceOf(CCObject* sender,
                                          std::map<eco::Resource const*, CCNode*> const& buttons) const
{
    for (auto const& entry : buttons) {
        if (entry.second == sender) {
            return entry.first;
        }
    }
    return nullptr;
}

void TradeTab::showStep(eco::Resource const* r, PendingTrade::Answer answer)
{
    // After a refusal the row and header texts are left as they are; only an accepted step redraws
    // them.
    if (answer != PendingTrade::Accepted) {
        warn(answer);
        return;
    }
    refreshRow(r);
    refreshHeader();
}

void TradeTab::onPlusPressed(CCObject* sender)
{
    if (eco::Resource const* r = resourceOf(sender, plusButtons)) {
        showStep(r, trade->plus(r));
    }
}

void TradeTab::onMinusPressed(CCObject* sender)
{
    if (eco::Resource const* r = resourceOf(sender, minusButtons)) {
        showStep(r, trade->minus(r));
    }
}

// Shows the stock as the game holds it now; changes pending in this trade are not included.
void TradeTab::onResInfoButton(CCObject* sender)
{
    eco::Resource const* r = resourceOf(sender, infoButtons);
    auto* button = dynamic_cast<CCNode*>(sender);
    if (!r || !button) {
        return;
    }
    eco::Stock const* stock = game->getGlobalStock().findStockFor(r);
    int const warehouse = stock ? static_cast<int>(stock->getAvailableAmount()) : 0;
    int const house =
        static_cast<int>((stock ? stock->getIncomingAmount() : 0.0f) + game->getResourceAmountInBuildings(r));
    int const outgoing = stock ? static_cast<int>(stock->getOutgoingAmount()) : 0;
    std::string const text = zkutil::localizeWithParams(
        std::string("T_GAME_TOOLTIP_RESOURCES"), zkutil::LocalizeParams{{"NAME", r->getLocalizedName()},
                                                                        {"WAREHOUSESTOCK", std::to_string(warehouse)},
                                                                        {"HOUSESTOCK", std::to_string(house)},
                                                                        {"OUTGOING", std::to_string(outgoing)}});
    CCNode* menu = button->getParent();
    CCPoint position = button->getPosition();
    CCNode* page = menu ? menu->getParent() : nullptr;
    if (page) {
        // The menu sits at the page's origin, so the button's position is already a page
        // coordinate and only the page's own offset is missing.
        position = CCPoint(position.x + page->getPosition().x, position.y + page->getPosition().y);
    }
    position.x += (menu ? menu->getContentSize().width : 0) / 4;
    if (SimpleTooltip* tip = SimpleTooltip::create(text, this, position, 1)) {
        // The height is known only once the tooltip exists, so it is raised by half of it here and
        // shown at the corrected position.
        position.y += tip->getContentSize().height / 2;
        tip->show(position);
        tip->hideAfter(3.0f);
    }
}

void TradeTab::onBuildMarketPressed(CCObject*)
{
    // Closing the book can drop the last reference to this tab while its handler is still running.
    // The extra reference lasts until the autorelease pool is drained.
    retain();
    autorelease();
    mapscene::HudLayer* hud = getHud();
    if (getBookMenu()) {
        getBookMenu()->close();
    }
    if (hud) {
        hud->showBuildMenu(2, 0);
    }
}

void TradeTab::onCallMerchantPressed(CCObject*)
{
    eco::Resource const* prestige = eco::Resource::findByName("prestige");
    eco::ResourceAmount const cost(prestige, static_cast<float>(kCallMerchantPrice));
    // Asked before the question appears, so the player is not offered a call that would be
    // refused. onPayMerchantCall() still checks the outcome, since the state may change while the
    // question is open.
    if (!prestige || !queryAction(*game, Action("merchant")).ok()) {
        return;
    }
    Question* question = Question::createWithCost("T_GAME_QUESTION_PAYPRESTIGE", cost);
    if (!question) {
        return;
    }
    question->showOkButton(true);
    question->setOkCallback(this, int_selector(TradeTab::onPayMerchantCall), 0);
    question->setAnchorPoint(CCPoint(0, 0));
    // Converts the window's origin into the tab's coordinates, so the question lines up with the
    // window wherever the book stands.
    question->setPosition(convertToNodeSpace(CCPoint(0, 0)));
    addChild(question, 999);
}

void TradeTab::onPayMerchantCall(int)
{
    // On failure the book stays open and nothing else happens.
    if (!executeAction(*game, Action("merchant")).ok()) {
        return;
    }
    // Keeps the tab alive past close(), as in onBuildMarketPressed().
    retain();
    autorelease();
    mapscene::HudLayer* hud = getHud();
    if (getBookMenu()) {
        getBookMenu()->close();
    }
    if (hud) {
        // Opened after the old book is closed, because this tab's mode was fixed in setup() and
        // would go on showing the page without a merchant.
        hud->showEconomyMenu(2);
    }
    audio::gameSounds.playUiSound("sfx_messages_merchant_arrives", 1.0f);
}

// Sends all pending changes as a single action, so the presses before it have altered only the
// pending trade. Does nothing outside trading or when nothing was changed.
void TradeTab::onCloseButton()
{
    if (mode != Trading || trade->isEmpty()) {
        return;
    }
    ActionResult const result = executeAction(*game, tradeAction(trade->getChanges()));
    if (!result.ok()) {
        CCLog("TradeTab: trade not carried out: %s", result.reason.c_str());
    }
    // Cleared after a failure too, so a second call does not send the same trade again.
    trade->clear();
}

// Null until the page holding this resource has been built; the same goes for the other lookups by
// resource below.
CCNode* TradeTab::getPlusButton(eco::Resource const* r) const
{
    auto it = plusButtons.find(r);
    return it == plusButtons.end() ? nullptr : it->second;
}

CCNode* TradeTab::getMinusButton(eco::Resource const* r) const
{
    auto it = minusButtons.find(r);
    return it == minusButtons.end() ? nullptr : it->second;
}

CCLabelAtlas* TradeTab::getChangeLabel(eco::Resource const* r) const
{
    auto it = changeLabels.find(r);
    return it == changeLabels.end() ? nullptr : it->second;
}

void TradeTab::placeAmount(eco::Resource const* r, CCLabelAtlas* amount) const
{
    auto found = amountRooms.find(r);
    if (found == amountRooms.end()) {
        return;
    }
    AmountRoom const& room = found->second;
    // Centred in its room and shrunk when wider than it, so that no button covers a digit.
    const float width = amount->getContentSize().width;
    // Room and width are both in page units, and the content size ignores earlier scaling, so
    // repeated calls do not shrink the label further and further.
    const float space = std::max(0.0f, room.right - room.left);
    const float s = width > space && width > 0 ? space / width : 1.0f;
    // The label sits on the stretched plate, so x values are divided by the stretch. For a room
    // from 38 to 159 and a stretch of 1.4, a label 60 wide gets s = 1, an x scale of about 0.71
    // and a centre at 98.5 / 1.4, about 70.4.
    amount->setScaleX(s / room.stretch);
    amount->setScaleY(s);
    amount->setPosition(CCPoint((room.left + room.right) / 2 / room.stretch, room.plateHeight / 2));
}

CCLabelAtlas* TradeTab::getAmountLabel(eco::Resource const* r) const
{
    auto it = amountLabels.find(r);
    return it == amountLabels.end() ? nullptr : it->second;
}

}  // namespace scenes
}  // namespace game
