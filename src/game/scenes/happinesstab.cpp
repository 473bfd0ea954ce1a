/*
 * Builds the four pages of a book tab that shows a town's mood as rows of icon, bar and
 * percentage, and lets the player set the tax rate. Pages come from createSite, and every row goes
 * through addRow, which also records the row's menu item in rowNames so that a tap can be traced
 * back to a name. Moving the slider runs a "tax" action on the game, then rereads happiness and
 * complaints and picks a chest picture. The tab keeps its own references to the slider and the
 * first page's two bars. Showing the tab starts a chain of hints in which each confirmed hint
 * schedules the check for the next.
 */
#include "game/scenes/happinesstab.h"
#include "game/action.h"

#include <algorithm>

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "CCProgressTimer.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "game/eco/economy.h"
#include "game/gameinstance.h"
#include "game/player_actions.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/simpletooltip.h"
#include "game/scenes/uihelpers.h"
#include "util/menuitemspriteext.h"
#include "util/sliderbar.h"
#include "zklang/fonts.h"
#include "zklang/zklang.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/strutil.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kPageText = {82, 42, 0};

// Hints of the tab in the order they are shown: (hint id, text key).
const std::pair<unsigned, const char*> kHints[] = {
    {1, "T_GAME_TUTORIAL_HAPPINESS"}, {2, "T_GAME_TUTORIAL_WISHES"}, {3, "T_GAME_TUTORIAL_TAXES"}};

// The number of a bar: the whole percentage and the font's percent glyph.
std::string percentText(int number)
{
    // Negative numbers are shown as 0; there is no upper limit, since happiness may reach 200.
    return std::to_string(std::max(0, number)) + "?";
}

CCLabelTTF* caption(std::string const& key)
{
    CCLabelTTF* label =
        CCLabelTTF::labelWithString(zkutil::localize(key).c_str(), getFontName(1), static_cast<float>(getFontSize(2)));
    label->setColor(kPageText);
    return label;
}

}  // namespace

HappinessTab::HappinessTab()
    : game(nullptr), chest(nullptr), taxSlider(nullptr), happinessBar(nullptr), complaintBar(nullptr),
      happinessNumber(nullptr), complaintNumber(nullptr)
{
}

// Releases just the three nodes that createSite retained. The two number labels are children of
// the bars, so they need no reference of their own while the bars are held.
HappinessTab::~HappinessTab()
{
    CC_SAFE_RELEASE(taxSlider);
    CC_SAFE_RELEASE(happinessBar);
    CC_SAFE_RELEASE(complaintBar);
}

// Two-step construction: when setup fails the tab is deleted at once and null is returned;
// otherwise the caller gets an autoreleased tab and must retain it or add it to a parent.
HappinessTab* HappinessTab::create(BookMenu* book, GameInstance* game, CCSize const& pageSize)
{
    auto* tab = new HappinessTab();
    if (!tab->setup(book, game, pageSize)) {
        delete tab;
        return nullptr;
    }
    tab->autorelease();
    return tab;
}

// Fills in the tab's data and its heading but builds no page; createSite does that for one page
// index at a time. A null game is accepted here and in the pages: the title is then empty and the
// values stay at zero.
bool HappinessTab::setup(BookMenu* book, GameInstance* g, CCSize const& pageSize)
{
    if (!CCLayer::init()) {
        return false;
    }
    game = g;
    setBookMenu(book);
    setIconFrame("book_icon_taxes.png");
    setButtonId("BTN_BOOK_TAB_HAPPINESS");
    setTitleText(game ? game->getTownName() : std::string());
    setPageCount(kPageCount);
    setContentSize(pageSize);

    CCLabelTTF* heading = CCLabelTTF::labelWithString(zkutil::localize("T_GAME_TAB_NEEDS").c_str(), getFontName(1),
                                                      static_cast<float>(getFontSize(1)));
    heading->setColor(kPageText);
    heading->setAnchorPoint(CCPoint(1, 0.5f));
    const CCRect left = leftPageRect(), right = rightPageRect();
    // The heading is anchored at its right edge. Its x is the distance between the two pages plus
    // one page width, so it ends at the right page's outer edge when both pages are equally wide.
    heading->setPosition(
        CCPoint(right.origin.x - left.origin.x + left.size.width, 0.8f * heading->getContentSize().height));
    const float headingWidth = heading->getContentSize().width;
    if (headingWidth > 0) {
        // Long translations are shrunk to 1.1 page widths and short ones are never enlarged. With
        // a page of 200 and a heading of 275 the scale is 220 / 275 = 0.8.
        heading->setScale(std::min(1.0f, 1.1f * left.size.width / headingWidth));
    }
    addChild(heading, 1);
    return true;
}

// Builds one row around a panel sprite and hangs it on the page as a menu of its own. The returned
// bar belongs to the page's node tree, so a caller that wants to update it later must retain it.
// It is null when the bar texture cannot be loaded, and then no number label exists and
// *numberLabel is left as it was.
CCProgressTimer* HappinessTab::addRow(CCLayer* page, CCPoint const& at, bool total, std::string const& icon,
                                      std::string const& captionKey, std::string const& name, float percent, int number,
                                      int frameZ, CCLabelAtlas** numberLabel)
{
    const CCSize pageSize = page->getContentSize();
    CCSprite* panel = UiHelpers::frameSprite(total ? "totalhappy_bar_bg.png" : "happy_bar_bg.png");
    const CCSize panelSize = panel->getContentSize();
    CCProgressTimer* bar = nullptr;
    if (CCTexture2D* texture = ::getTexture("images/hud/happy_bar.png")) {
        bar = CCProgressTimer::progressWithTexture(texture);
    }
    if (bar) {
        bar->setType(kCCProgressTimerTypeHorizontalBarLR);
        bar->setAnchorPoint(CCPoint(0, 0));
        bar->setPosition(CCPoint(0, 0));
        bar->setPercentage(percent);
        panel->addChild(bar, 1);
        if (CCLabelAtlas* label =
                CCLabelAtlas::labelWithString(percentText(number).c_str(), "images/font_05.png", 7, 11, '0')) {
            label->setAnchorPoint(CCPoint(0.5f, 0.5f));
            const CCSize barSize = bar->getContentSize();
            label->setPosition(CCPoint(barSize.width / 2, barSize.height / 2));
            // The number is a child of the bar, so it is positioned in the bar's coordinates and
            // lives as long as the bar does.
            bar->addChild(label);
            if (numberLabel) {
                *numberLabel = label;
            }
        }
    }
    CCLabelTTF* text = caption(captionKey);
    text->setAnchorPoint(CCPoint(0.5f, 0));
    text->setPosition(CCPoint(panelSize.width / 2, panelSize.height));
    panel->addChild(text, 1);
    CCSprite* frame = UiHelpers::frameSprite("book_build_res.png");
    frame->setPosition(CCPoint(0, panelSize.height / 2));
    // The icon is added after its frame and at z 2, so it is drawn on top whether frameZ is 1 or
    // 2; equal z values keep the order of adding.
    panel->addChild(frame, frameZ);
    CCSprite* iconSprite = UiHelpers::frameSprite(icon);
    iconSprite->setPosition(CCPoint(0, panelSize.height / 2));
    panel->addChild(iconSprite, 2);
    // A panel wider than the page is scaled down to fit, together with all its children. The check
    // avoids dividing by a zero width.
    if (panelSize.width > 0) {
        panel->setScale(std::min(1.0f, pageSize.width / panelSize.width));
    }
    util::MenuItemSpriteExt* item = util::MenuItemSpriteExt::create(
        panel, nullptr, this, menu_selector(HappinessTab::onClickWish), "", true, false, false, "");
    CCMenu* menu = CCMenu::menuWithItem(item);
    // The menu, not the item, carries the row's position; onClickWish reads it back from the
    // item's parent to place the tooltip.
    menu->setPosition(at);
    page->addChild(menu, 1);
    rowNames[item] = name;
    return bar;
}

// One name yields the economy key, the icon and the caption: "food" gives "wish_food.png" and
// "T_GAME_NEED_NAME_FOOD". The bar takes the exact percentage while the number is cut to a whole
// one, so 0.756 fills 75.6 percent and reads 75.
void HappinessTab::addSatisfactionRow(CCLayer* page, float y, std::string const& name)
{
    const float v = game ? game->getEconomy().getSatisfactionValue(name) : 0.0f;
    const CCSize size = page->getContentSize();
    addRow(page, CCPoint(0.5f * size.width, y * size.height), false, "wish_" + name + ".png",
           "T_GAME_NEED_NAME_" + zkutil::StrUtil::toUpper(name), name, 100 * v, static_cast<int>(100 * v), 1, nullptr);
}

// Creates the page for an index from 0 to kPageCount - 1 and returns null for others. Rows sit at
// negative heights because a page extends downwards from its origin, so -ph is its lower edge.
CCLayer* HappinessTab::createSite(int siteID, CCSize const& size)
{
    if (siteID < 0 || siteID >= kPageCount) {
        return nullptr;
    }
    CCLayer* page = CCLayer::node();
    page->setContentSize(size);
    const float pw = size.width, ph = size.height;
    switch (siteID) {
    case 0: {
        // Both rows start at zero; the onTaxChanged call at the end of this case puts in the real
        // values when there is a game.
        CCProgressTimer* happy = addRow(page, CCPoint(0.5f * pw, -0.15f * ph), true, "res_production.png",
                                        "T_GAME_TAB_HAPPYNESS", "happyness", 0, 0, 2, &happinessNumber);
        CCProgressTimer* complaints = addRow(page, CCPoint(0.5f * pw, -0.35f * ph), false, "mood_production.png",
                                             "T_GAME_TAB_PRODUCTIVITY", "productivity", 0, 0, 1, &complaintNumber);
        // The new bar is retained before the old one is released, so building this page again
        // replaces the references without leaking or losing a bar.
        CC_SAFE_RETAIN(happy);
        CC_SAFE_RELEASE(happinessBar);
        happinessBar = happy;
        CC_SAFE_RETAIN(complaints);
        CC_SAFE_RELEASE(complaintBar);
        complaintBar = complaints;

        util::SliderBar* slider =
            util::SliderBar::create(this, slider_selector(HappinessTab::onTaxChanged), 0, true, "mood_tax_button.png");
        if (slider) {
            const float width = slider->getContentSize().width;
            const float scale = width > 0 ? std::min(1.0f, 0.7f * leftPageRect().size.width / width) : 1.0f;
            slider->setScale(scale);
            slider->setPosition(CCPoint(0.5f * pw, -0.55f * ph));
            const float rowHeight = UiHelpers::frameSprite("happy_bar_bg.png")->getContentSize().height;
            CCLabelTTF* text = caption("T_GAME_TAB_TAXRATE");
            text->setAnchorPoint(CCPoint(0.5f, 0));
            text->setPosition(CCPoint(0, rowHeight / 2));
            // The caption is a child of the slider and shrinks with it, so its own scale offsets
            // most of that: at a slider scale of 0.8 the text gets 1.2 and appears at 0.96.
            text->setScale(2 - scale);
            slider->addChild(text, 1);
            page->addChild(slider, 2);
            slider->retain();
            CC_SAFE_RELEASE(taxSlider);
            taxSlider = slider;
        }
        chestFrameName = "mood_tax_goldchest_00.png";
        chest = UiHelpers::frameSprite(chestFrameName);
        chest->setAnchorPoint(CCPoint(0.5f, 0));
        chest->setPosition(CCPoint(0.5f * pw, -ph));
        page->addChild(chest, 1);
        if (taxSlider && game) {
            // The slider works in fiftieths of the tax rate: a rate of 1 puts it at 50, and
            // onTaxChanged divides by 50 to get the rate back. Both factors must change together.
            taxSlider->setValue(50 * game->getEconomy().getTaxRate());
        }
        // Called directly so that the chest and the two mood rows match the slider as soon as the
        // page appears. This also runs the "tax" action once with the rate just read.
        onTaxChanged();
        break;
    }
    case 1: {
        addSatisfactionRow(page, -0.15f, "food");
        addSatisfactionRow(page, -0.35f, "water");
        // The wishes level is capped at 1, so this row never goes above 100 percent.
        const float wishes = game ? std::min(1.0f, game->getEconomy().getWishesLevel()) : 0.0f;
        addRow(page, CCPoint(0.5f * pw, -0.55f * ph), false, "summary_wishes.png", "T_GAME_TAB_WISHES", "wishes",
               100 * wishes, static_cast<int>(100 * wishes), 2, nullptr);
        CCSprite* frame = UiHelpers::frameSprite("but_tax_mood.png");
        frame->setAnchorPoint(CCPoint(0.5f, 0));
        frame->setPosition(CCPoint(0.5f * pw, -0.95f * ph));
        page->addChild(frame, 3);
        break;
    }
    case 2: {
        const char* names[] = {"market", "decay", "religion", "entertainment"};
        for (int i = 0; i < 4; ++i) {
            // The four rows stand at 0.15, 0.35, 0.55 and 0.75 of the page height below its
            // origin.
            addSatisfactionRow(page, -0.15f - 0.2f * i, names[i]);
        }
        break;
    }
    // Only index 3 gets here, because the range check at the top has turned away everything
    // outside the four pages.
    default: {
        const char* names[] = {"tavern", "cloths", "jewelry", "deco"};
        for (int i = 0; i < 4; ++i) {
            addSatisfactionRow(page, -0.15f - 0.2f * i, names[i]);
        }
        break;
    }
    }
    return page;
}

std::string HappinessTab::chestFrame(float v)
{
    if (v >= 80) return "mood_tax_goldchest_04.png";
    if (v >= 60) return "mood_tax_goldchest_03.png";
    if (v >= 40) return "mood_tax_goldchest_02.png";
    if (v >= 20) return "mood_tax_goldchest_01.png";
    return "mood_tax_goldchest_00.png";
}

void HappinessTab::onTaxChanged(int)
{
    if (!taxSlider) {
        return;
    }
    // Example: a slider value of 50 sends the tax rate 1 and selects chest picture 02.
    const float v = taxSlider->getValue();
    if (game) {
        executeAction(*game, Action("tax", {actionNumber(v / 50)}));
        // The mood is read after the action has been run, so the rows can show the effect of the
        // new rate.
        showMood(game->getEconomy().getHappiness(), game->getEconomy().getComplainProbability());
    }
    chestFrameName = chestFrame(v);
    if (chest) {
        // If the frame is not in the cache the chest keeps its present picture, although
        // chestFrameName already holds the new name.
        if (CCSpriteFrame* frame =
                CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(chestFrameName.c_str())) {
            chest->setDisplayFrame(frame);
        }
    }
}

void HappinessTab::showMood(float happiness, float complainProbability)
{
    // A happiness of 2 is a full bar, while the number counts 1 as 100: a happiness of 1.5 fills
    // 75 percent and reads 150.
    const float h = std::max(0.0f, std::min(happiness, 2.0f));
    if (happinessBar) {
        happinessBar->setPercentage(50 * h);
    }
    if (happinessNumber) {
        happinessNumber->setString(percentText(static_cast<int>(100 * h)).c_str());
    }
    const float c = std::max(0.0f, complainProbability);
    if (complaintBar) {
        // The complaint bar is full at a probability of 0.5, but the number shows the plain
        // percentage: 0.3 fills 60 percent and reads 30.
        complaintBar->setPercentage(200 * c);
    }
    if (complaintNumber) {
        complaintNumber->setString(percentText(static_cast<int>(100 * c)).c_str());
    }
}

// Looks the tapped item up in rowNames and ignores senders that are not rows. The tooltip is
// centred on the screen horizontally, with half the window width converted to the tab's
// coordinates, and at the row's height vertically; it hides after two seconds.
void HappinessTab::onClickWish(CCObject* sender)
{
    auto* item = dynamic_cast<CCMenuItem*>(sender);
    auto it = item ? rowNames.find(item) : rowNames.end();
    if (it == rowNames.end()) {
        return;
    }
    const float x = CCDirector::sharedDirector()->getWinSize().width / 2 - leftPageRect().origin.x;
    const float y = item->getParent() ? item->getParent()->getPosition().y : 0;
    SimpleTooltip* tooltip =
        SimpleTooltip::create("T_GAME_TOOLTIP_NEED_" + zkutil::StrUtil::toUpper(it->second), this, CCPoint(x, y), 1);
    if (!tooltip) {
        return;
    }
    const CCSize size = tooltip->getContentSize();
    tooltip->show(CCPoint(x - size.width / 2, y + size.height / 2));
    tooltip->hideAfter(2.0f);
}

void HappinessTab::onTabShown()
{
    showNextHint();
}

void HappinessTab::onTabHidden()
{
    CCArray* children = getChildren();
    if (!children) {
        return;
    }
    // Runs from the last child to the first because removing a tooltip shifts the children behind
    // it to lower indices.
    for (int i = static_cast<int>(children->count()) - 1; i >= 0; --i) {
        if (auto* tooltip = dynamic_cast<SimpleTooltip*>(children->objectAtIndex(static_cast<unsigned>(i)))) {
            tooltip->removeFromParentAndCleanup(true);
        }
    }
}

void HappinessTab::showNextHint(int)
{
    // A zero delay, then the check: the hint comes up on the next frame.
    stopActionByTag(0x4841);
    CCAction* check =
        CCSequence::actionOneTwo(CCDelayTime::actionWithDuration(0),
                                 CCCallFunc::actionWithTarget(this, callfunc_selector(HappinessTab::runHintCheck)));
    // The tag lets a later call cancel a check that is still waiting, so repeated calls before the
    // next frame lead to one check.
    check->setTag(0x4841);
    runAction(check);
}

void HappinessTab::runHintCheck()
{
    checkHints(0);
}

// Shows at most one hint per call: the first in kHints that is still enabled. The rest follow when
// its OK callback leads back here through showNextHint.
void HappinessTab::checkHints(float)
{
    if (!game) {
        return;
    }
    for (auto const& hint : kHints) {
        if (!game->isHintEnabled(hint.first)) {
            continue;
        }
        // Disabled before it is shown, so the next check moves on to the following hint instead of
        // finding this one again.
        game->disableHint(hint.first);
        HintScreen* screen = makeTutorialHint(hint.second);
        if (!screen) {
            return;
        }
        // HintScreen calls back before it closes itself. The delay in showNextHint lets that
        // closing finish before the next hint is pushed.
        screen->setCallback(this, int_selector(HappinessTab::showNextHint), 0);
        BookMenu* book = getBookMenu();
        // The screen goes to whoever opened the book, or to the book's own stack when there is no
        // opener.
        UiStack* stack = book ? (book->getOpener() ? book->getOpener() : book->getUiStack()) : nullptr;
        if (stack) {
            stack->pushUiState(screen);
        }
        return;
    }
}

}  // namespace scenes
}  // namespace game
