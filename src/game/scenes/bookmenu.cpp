/*
 * Shows an open book as a modal screen: two pages pieced together from sprite frames, tabs at the
 * left, bookmarks with buttons at the right and page corners at the bottom. init lays out the
 * book, the owner then hands over its pages with addTab, and showTab puts one of them on the paper
 * and renews the tab buttons, the title and the corners from currentTab. Corners, swipes and the
 * back key end in calls to the current tab, while OK and Cancel notify each tab before the book
 * closes. onPushed, onCovered, onUncovered and onRemoved animate the book between places derived
 * from getRestingPosition.
 */
#include "game/scenes/bookmenu.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CCActionEase.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CCTouchDispatcher.h"
#include "CCTouchHandler.h"
#include "game/audio/gamesounds.h"
#include "game/scenes/popup.h"
#include "game/scenes/question.h"
#include "game/scenes/tab.h"
#include "game/scenes/uihelpers.h"
#include "util/ccscrolllayer.h"
#include "util/menuitemspriteext.h"
#include "util/touchtakeover.h"
#include "zklang/fonts.h"
#include "zklang/string_table.h"
#include "zkutil/engine/actions.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/social_gaming.h"

using namespace cocos2d;

namespace game {
namespace scenes {

namespace {

const ccColor3B kTextColour = {82, 42, 0};
const char* const kClickSound = "sfx_playeractions_button_click";
// The info page: the program's name, what it is, and its version.
const char* const kInfoText = "Kelmora\nA medieval town-building game\nv. 1.0.0\n";

CCSpriteFrame* frameOf(char const* name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name);
}

// The frame's untrimmed width or height in points, less the 3 pixels its border overlaps.
float innerWidth(char const* name)
{
    CCSpriteFrame* f = frameOf(name);
    float const sc = CCDirector::sharedDirector()->getContentScaleFactor();
    // The original size is in pixels and the layout in points: a frame 43 pixels wide gives 20
    // points at a content scale of 2. A missing frame counts as 0, so the layout still works out.
    return f ? (f->getOriginalSizeInPixels().width - 3) / sc : 0;
}

float innerHeight(char const* name)
{
    CCSpriteFrame* f = frameOf(name);
    float const sc = CCDirector::sharedDirector()->getContentScaleFactor();
    return f ? (f->getOriginalSizeInPixels().height - 3) / sc : 0;
}

// The anchor is the point that stays in place when the caller stretches the returned sprite
// afterwards.
CCSprite* piece(CCNode* parent, char const* name, CCPoint anchor, CCPoint position)
{
    CCSprite* sprite = UiHelpers::frameSprite(name);
    sprite->setAnchorPoint(anchor);
    sprite->setPosition(position);
    parent->addChild(sprite);
    return sprite;
}

// The scale that makes the sprite the given length: 300 points over a sprite 60 wide gives 5. A
// sprite without size keeps scale 1, which avoids a division by zero.
float stretch(float length, CCSprite* sprite, bool horizontal)
{
    float const size = horizontal ? sprite->getContentSize().width : sprite->getContentSize().height;
    return size > 0 ? length / size : 1.0f;
}

}  // namespace

// Watches the touches over the book before its buttons do, without taking them: a stroke
// sideways takes the touch from the buttons under the finger and turns the page when it ends,
// unless a control drags with it (a slider's knob).
class BookMenu::SwipeTracker : public CCObject, public CCTargetedTouchDelegate {
public:
    // The book is held as a plain pointer, without a retain, so the two do not keep each other
    // alive. The book has to stop the tracker before it goes.
    explicit SwipeTracker(BookMenu* owner) : book(owner) {}

    // The registered flag makes repeated calls of start and stop harmless, so the book may stop
    // the tracker from several places.
    void start()
    {
        if (!registered) {
            registered = true;
            // The dispatcher serves lower priority numbers first, hence the minus one; false means
            // that a claimed touch is not swallowed and still reaches the buttons.
            CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, ModalUiState::kTouchPriority - 1, false);
        }
    }
    void stop()
    {
        if (registered) {
            registered = false;
            CCTouchDispatcher::sharedDispatcher()->removeDelegate(this);
        }
    }

    bool ccTouchBegan(CCTouch* touch, CCEvent*) override
    {
        // Refusing the touch here means that no move or end of it arrives later, so a book under
        // another screen does not turn its pages.
        if (!book->isTopUiState()) {
            return false;
        }
        from = glPoint(touch);
        swiping = false;
        return true;
    }
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override
    {
        CCPoint const to = glPoint(touch);
        float const dx = to.x - from.x;
        float const dy = to.y - from.y;
        // The stroke must be long enough and at least twice as wide as it is high: 60 across and
        // 20 up passes the second test, 60 across and 40 up does not. When the takeover below is
        // refused, swiping stays false and the next move tries again.
        if (swiping || std::fabs(dx) < kSwipeDistance || std::fabs(dx) < 2 * std::fabs(dy)) {
            return;
        }
        // Every other handler lets go of the touch (unless a control drags with it); this one
        // keeps it for its end.
        swiping = util::takeOverTouch(this, touch, event, cancelling);
    }
    void ccTouchEnded(CCTouch* touch, CCEvent*) override
    {
        if (swiping) {
            // Cleared before the call, so the tracker is ready for the next touch whatever the
            // page turn sets off.
            swiping = false;
            book->onSwipe(from, glPoint(touch));
        }
    }
    void ccTouchCancelled(CCTouch*, CCEvent*) override
    {
        // A cancel that arrives while cancelling is set belongs to the tracker's own takeover and
        // must not end the swipe. This class never sets the flag itself; it is handed to
        // takeOverTouch for that.
        if (!cancelling) {
            swiping = false;
        }
    }

private:
    static CCPoint glPoint(CCTouch* touch)
    {
        return CCDirector::sharedDirector()->convertToGL(touch->locationInView());
    }

    BookMenu* book;
    CCPoint from;
    bool swiping = false;
    bool cancelling = false;
    bool registered = false;
};

BookMenu::BookMenu()
{
    setHidesHud(true);
}

// Gives back the references taken in addTab and createTurnButtons. The tracker is stopped before
// its release, because the dispatcher holds its delegates and would go on calling one whose book
// is gone.
BookMenu::~BookMenu()
{
    for (Tab* tab : tabs) {
        tab->release();
    }
    CC_SAFE_RELEASE(previousButton);
    CC_SAFE_RELEASE(nextButton);
    CC_SAFE_RELEASE(turnMenu);
    if (swipeTracker) {
        swipeTracker->stop();
        swipeTracker->release();
    }
}

// Returns an autoreleased book, or null when init fails; the caller has to retain it or add it to
// a parent to keep it.
BookMenu* BookMenu::node()
{
    auto* book = new BookMenu();
    if (!book->init()) {
        delete book;
        return nullptr;
    }
    book->autorelease();
    return book;
}

bool BookMenu::init()
{
    if (!ModalUiState::init()) {
        return false;
    }
    // Checked before buildBook, which takes the texture for the whole book from this frame without
    // testing it for null.
    if (!frameOf("book_page.png")) {
        CCLog("BookMenu: missing sprite frame book_page.png");
        return false;
    }
    // This order matters: buildBook sets bookRect and the page rectangles, which the bookmarks,
    // the content size and the resting position are computed from.
    buildBook();
    buildBookmarks();
    setContentSize(bookRect.size);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setPosition(getRestingPosition());
    return true;
}

void BookMenu::buildBook()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    CCSize const pageSize = UiHelpers::frameSprite("book_page.png")->getContentSize();
    // The book fills the window up to a limit of 5 page sprites across and 2.5 up. With a page
    // sprite of 200 by 160 in a window of 960 by 640 it becomes 960 by 400.
    float const aw = std::min(win.width, 5 * pageSize.width);
    float const ah = std::min(win.height, 2.5f * pageSize.height);
    bookRect = CCRect(0, 0, aw, ah);
    float const mw = innerWidth("book_m.png");
    // Each page is what its half of the book leaves after the outer edge and half the middle
    // piece. At a book width of 960, a middle of 40 and a left edge of 30, the left page runs from
    // 30 to 460 and the right one starts at 500.
    leftPage =
        CCRect(innerWidth("book_0_l.png"), innerHeight("book_0_u.png"), aw / 2 - mw / 2 - innerWidth("book_0_l.png"),
               ah - innerHeight("book_0_o.png") - innerHeight("book_0_u.png"));
    rightPage = CCRect(aw / 2 + mw / 2, innerHeight("book_1_u.png"), aw / 2 - mw / 2 - innerWidth("book_1_r.png"),
                       ah - innerHeight("book_1_o.png") - innerHeight("book_1_u.png"));

    // A batch node draws its children from a single texture, so each piece of the book has to lie
    // in the same texture as book_page.png.
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture(frameOf("book_page.png")->getTexture());
    addChild(batch, 0);
    piece(batch, "book_0_lo.png", CCPoint(0, 1), CCPoint(0, ah));
    piece(batch, "book_1_ro.png", CCPoint(1, 1), CCPoint(aw, ah));
    piece(batch, "book_0_lu.png", CCPoint(0, 0), CCPoint(0, 0));
    piece(batch, "book_1_ru.png", CCPoint(1, 0), CCPoint(aw, 0));
    piece(batch, "book_mo.png", CCPoint(0.5f, 1), CCPoint(aw / 2, ah));
    piece(batch, "book_mu.png", CCPoint(0.5f, 0), CCPoint(aw / 2, 0));
    // The middle piece starts 1 point inside the lower piece and is 2 points longer than the gap,
    // so it overlaps by 1 at both ends and leaves no seam. The borders and pages below use the
    // same -1 and +2.
    CCSprite* spine = piece(batch, "book_m.png", CCPoint(0.5f, 0), CCPoint(aw / 2, innerHeight("book_mu.png") - 1));
    spine->setScaleY(stretch(ah - innerHeight("book_mo.png") - innerHeight("book_mu.png") + 2, spine, false));

    // What differs between the two pages; the loop below builds both with the same steps.
    struct Side {
        CCRect page;
        char const* top;
        char const* bottom;
        char const* edge;
        CCPoint edgeAnchor;
        float edgeX;
    };
    Side const sides[] = {
        {leftPage, "book_0_o.png", "book_0_u.png", "book_0_l.png", CCPoint(0, 0), 0},
        {rightPage, "book_1_o.png", "book_1_u.png", "book_1_r.png", CCPoint(1, 0), aw},
    };
    for (Side const& side : sides) {
        CCRect const& p = side.page;
        CCSprite* top = piece(batch, side.top, CCPoint(0, 1), CCPoint(p.origin.x - 1, ah));
        top->setScaleX(stretch(p.size.width + 2, top, true));
        CCSprite* bottom = piece(batch, side.bottom, CCPoint(0, 0), CCPoint(p.origin.x - 1, 0));
        bottom->setScaleX(stretch(p.size.width + 2, bottom, true));
        // The edge is anchored at the outer side of the book, at x 0 on the left and at the full
        // width on the right, and is stretched in height only.
        CCSprite* edge = piece(batch, side.edge, side.edgeAnchor, CCPoint(side.edgeX, p.origin.y - 1));
        edge->setScaleY(stretch(p.size.height + 2, edge, false));
        // The line over the page is added first: the page is drawn over its lower half.
        CCSprite* line = piece(batch, "book_line.png", CCPoint(0.5f, 0),
                               CCPoint(p.origin.x - 1 + (p.size.width + 2) / 2, p.origin.y - 1 + p.size.height + 2));
        line->setScaleX(stretch(p.size.width + 2, line, true));
        CCSprite* page = piece(batch, "book_page.png", CCPoint(0, 0), CCPoint(p.origin.x - 1, p.origin.y - 1));
        page->setScaleX(stretch(p.size.width + 2, page, true));
        page->setScaleY(stretch(p.size.height + 2, page, false));
    }
}

void BookMenu::buildBookmarks()
{
    // k is the height of the mark in steps of one bookmark. button and bookmark point at the
    // members that receive the new nodes; a mark without a bookmark member, here OK, stays
    // visible, and the others start hidden until their show method is called.
    struct Mark {
        int k;
        char const* image;
        char const* id;
        SEL_MenuHandler action;
        util::MenuItemSpriteExt** button;
        CCSprite** bookmark;
    };
    // Cancel and info both use step 3 and so lie on the same spot: the owner should show one of
    // them at a time.
    Mark const marks[] = {
        {2, "but_ok.png", "BTN_BOOK_OK", menu_selector(BookMenu::onOk), &okButton, nullptr},
        {3, "but_cancel.png", "BTN_BOOK_CANCEL", menu_selector(BookMenu::onCancel), &cancelButton, &cancelBookmark},
        {3, "but_info_2.png", "BTN_BOOK_CANCEL", menu_selector(BookMenu::onInfo), &infoButton, &infoBookmark},
        {5, "but_achieve_tab.png", "BTN_BOOK_CANCEL", menu_selector(BookMenu::onAchievements), &achievementsButton,
         &achievementsBookmark},
    };
    CCMenu* menu = CCMenu::node();
    menu->setPosition(CCPoint(0, 0));
    for (Mark const& m : marks) {
        CCSprite* mark = UiHelpers::frameSprite("book_close_bookmark_right.png");
        CCSize const bs = mark->getContentSize();
        mark->setAnchorPoint(CCPoint(0, 0));
        // With a bookmark 50 points high, steps 2, 3 and 5 put the lower edges at 100, 150 and
        // 250.
        mark->setPosition(
            CCPoint(rightPage.origin.x + rightPage.size.width + 0.9f * bs.width, static_cast<float>(m.k) * bs.height));
        addChild(mark, 0);
        util::MenuItemSpriteExt* button = util::MenuItemSpriteExt::create(UiHelpers::frameSprite(m.image), nullptr,
                                                                          this, m.action, "", true, false, false, m.id);
        button->setPosition(CCPoint(mark->getPosition().x + bs.width / 2, mark->getPosition().y + bs.height / 2));
        menu->addChild(button);
        *m.button = button;
        if (m.bookmark) {
            *m.bookmark = mark;
            mark->setIsVisible(false);
            UiHelpers::showItem(button, false);
        }
    }
    // Above the bookmark sprites, which are children of the book at order 0 and not of the menu.
    addChild(menu, 1);
}

// Centred across the window and sunk by a third of the corner's height: a book 900 wide in a
// window of 960, with a corner 100 high, rests at (30, -33). The animations, the page corners and
// getCoveredRect all start from this point.
CCPoint BookMenu::getRestingPosition() const
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    return CCPoint((win.width - bookRect.size.width) / 2,
                   -0.33f * UiHelpers::frameSprite("book_1_ru.png")->getContentSize().height);
}

// The book keeps its own reference, since showTab takes hidden tabs off the node tree and they
// would otherwise be freed. The order of the calls gives the tab numbers that showTab expects;
// null is ignored.
void BookMenu::addTab(Tab* tab)
{
    if (!tab) {
        return;
    }
    tab->retain();
    tabs.push_back(tab);
}

// Null while currentTab does not name an existing tab, so callers have to check.
Tab* BookMenu::getCurrentTab() const
{
    return currentTab >= 0 && currentTab < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(currentTab)]
                                                                         : nullptr;
}

// The button is valid only until the next rebuildTabButtons, which throws the whole menu away; do
// not keep it across showTab.
CCMenuItem* BookMenu::getTabButton(Tab* tab) const
{
    auto it = tabButtons.find(tab);
    return it == tabButtons.end() ? nullptr : it->second;
}

// Needs at least one tab added before. siteID is passed on to the tab, which picks the page to
// open.
void BookMenu::showTab(int tabID, int siteID)
{
    CCAssert(tabID >= 0 && tabID < static_cast<int>(tabs.size()), "tabID < allTabsSize");
    for (Tab* tab : tabs) {
        // Each tab gets this call, including ones that were not showing and the one about to be
        // shown, so onTabHidden must cope with that.
        tab->onTabHidden();
        if (tab->getParent() == this) {
            // Without cleanup, so the tab's actions and timers survive for the next time it is
            // shown.
            removeChild(tab, false);
        }
    }
    currentTab = tabID;
    Tab* tab = tabs[static_cast<size_t>(tabID)];
    tab->setAnchorPoint(CCPoint(0, 1));
    tab->setPosition(CCPoint(leftPage.origin.x, leftPage.origin.y + leftPage.size.height));
    tab->onTabShown();
    tab->showSite(siteID);
    addChild(tab, kTabZOrder);
    // These three read currentTab, and the corners also read the tab's site and page count, so
    // they have to follow showSite.
    rebuildTabButtons();
    rebuildTitle();
    refreshTurnButtons();
}

void BookMenu::rebuildTabButtons()
{
    if (tabMenu) {
        removeChild(tabMenu, true);
        tabMenu = nullptr;
    }
    // The map points at buttons of the menu just removed, so it must be emptied along with it.
    tabButtons.clear();
    tabMenu = CCMenu::node();
    tabMenu->setPosition(CCPoint(0, 0));
    for (size_t i = 0; i < tabs.size(); ++i) {
        Tab* tab = tabs[i];
        bool const current = static_cast<int>(i) == currentTab;
        util::MenuItemSpriteExt* button = util::MenuItemSpriteExt::create(
            UiHelpers::frameSprite(current ? "book_tab_1.png" : "book_tab_0.png"), nullptr, this,
            menu_selector(BookMenu::onTabButton), kClickSound, false, false, false, tab->getButtonId());
        CCSize const size = button->getContentSize();
        button->setAnchorPoint(CCPoint(1, 0.5f));
        // Buttons are stacked downwards from near the top of the page at three quarters of their
        // height: at a height of 80 they stand 60 apart and overlap by 20.
        button->setPosition(CCPoint(leftPage.origin.x, leftPage.origin.y + 0.95f * leftPage.size.height -
                                                           static_cast<float>(i) * 0.75f * size.height));
        // The tag carries the tab's number to onTabButton.
        button->setTag(static_cast<int>(i));
        CCSprite* icon = UiHelpers::frameSprite(tab->getIconFrame());
        icon->setAnchorPoint(CCPoint(0.5f, 0.5f));
        icon->setPosition(CCPoint((current ? 0.52f : 0.45f) * size.width, size.height / 2));
        icon->setScale(current ? 1.0f : 0.75f);
        button->addChild(icon, 1);
        tabMenu->addChild(button);
        tabButtons[tab] = button;
    }
    // With a single tab there is nothing to choose. The menu is built all the same, so
    // getTabButton still finds its entry.
    if (tabs.size() < 2) {
        tabMenu->setIsTouchEnabled(false);
        tabMenu->setIsVisible(false);
    }
    addChild(tabMenu, 1);
}

void BookMenu::rebuildTitle()
{
    if (titleLabel) {
        removeChild(titleLabel, true);
        titleLabel = nullptr;
    }
    Tab* tab = getCurrentTab();
    if (!tab) {
        return;
    }
    // A tab says whether its title is finished text or a key that has to be looked up in the
    // string table.
    const std::string title = tab->isTitleText() ? tab->getTitle() : zkutil::localize(tab->getTitle());
    titleLabel = CCLabelTTF::labelWithString(title.c_str(), getFontName(1), static_cast<float>(getFontSize(1)));
    if (!titleLabel) {
        return;
    }
    titleLabel->setColor(kTextColour);
    titleLabel->setAnchorPoint(CCPoint(0, 0.5f));
    CCSize const size = titleLabel->getContentSize();
    titleLabel->setPosition(CCPoint(leftPage.origin.x, leftPage.origin.y + leftPage.size.height + 0.8f * size.height));
    if (size.width > 0) {
        // Shrinks a title wider than 1.1 times the page and never enlarges a short one: on a page
        // 400 wide, a title of 550 gets the scale 440 / 550 = 0.8.
        titleLabel->setScale(std::min(1.0f, 1.1f * leftPage.size.width / size.width));
    }
    addChild(titleLabel, 1);
}

// Runs once, on the first refreshTurnButtons; later calls just show or hide the two corners.
void BookMenu::createTurnButtons()
{
    auto corner = [this](char const* id, SEL_MenuHandler action) {
        // Falls back to the still first frame when the animation cannot be loaded.
        CCSprite* image = zkutil::loadAnimatedSprite("book_1_ru_turn", 0.05f, 1);
        if (!image) {
            image = UiHelpers::frameSprite("book_1_ru_turn.0.png");
        }
        util::MenuItemSpriteExt* button =
            util::MenuItemSpriteExt::create(image, nullptr, this, action, "", false, false, false, id);
        // Retained for the members previousButton and nextButton, which thus stay valid whatever
        // happens to the menu; the destructor releases them.
        button->retain();
        return button;
    };
    previousButton = corner("BTN_BOOK_TURN_LEFT", menu_selector(BookMenu::onPreviousPage));
    nextButton = corner("BTN_BOOK_TURN_RIGHT", menu_selector(BookMenu::onNextPage));
    // The book rests with part of its lower border below the screen: the corners stand on
    // the screen's edge, whole.
    float const bottom = bookRect.origin.y + std::max(0.0f, -getRestingPosition().y);
    previousButton->setAnchorPoint(CCPoint(0.5f, 0));
    previousButton->setPosition(CCPoint(bookRect.origin.x + previousButton->getContentSize().width / 2, bottom));
    // The left corner is the same picture mirrored by a negative scale. Its anchor lies in the
    // middle, so it flips in place; with an anchor at the side it would swing out of the book.
    previousButton->setScaleX(-previousButton->getScaleX());
    nextButton->setAnchorPoint(CCPoint(1, 0));
    nextButton->setPosition(CCPoint(bookRect.origin.x + bookRect.size.width, bottom));
    turnMenu = CCMenu::menuWithItems(previousButton, nextButton, nullptr);
    // Keeps the menu alive after onExit has removed it from the book.
    turnMenu->retain();
    turnMenu->setPosition(CCPoint(0, 0));
    addChild(turnMenu, 1);
}

// Works from the tab's state at the time of the call, so it has to be called again whenever the
// tab's site or page count changes.
void BookMenu::refreshTurnButtons()
{
    if (!turnMenu) {
        createTurnButtons();
    }
    Tab* tab = getCurrentTab();
    bool previous = false;
    bool next = false;
    if (tab) {
        int const s = tab->getCurrentSite();
        int const n = tab->getPageCount();
        // An open pair starts at an even site s and covers s and s + 1. Turning on needs a page s
        // + 2: with 5 pages, sites 0 and 2 can go on and 4 cannot; with 4 pages, 2 is already the
        // last pair. An odd site shows neither corner.
        previous = s % 2 == 0 && s > 0;
        next = s % 2 == 0 && s + 1 < n - 1;
    }
    UiHelpers::showItem(previousButton, previous);
    UiHelpers::showItem(nextButton, next);
}

// The button and the bookmark behind it are separate nodes with different parents, so both have to
// be switched together.
void BookMenu::showCancelButton(bool show)
{
    UiHelpers::showItem(cancelButton, show);
    cancelBookmark->setIsVisible(show);
}

void BookMenu::showInfoButton(bool show)
{
    UiHelpers::showItem(infoButton, show);
    infoBookmark->setIsVisible(show);
}

void BookMenu::showAchievementsButton(bool show)
{
    // Connection state 1 is the condition for any change here; in another state the button stays
    // as it was, which is hidden after buildBookmarks.
    if (zkutil::SocialGamingManager::sharedInstance()->getConnectionState() != 1) {
        return;
    }
    UiHelpers::showItem(achievementsButton, show);
    achievementsBookmark->setIsVisible(show);
}

void BookMenu::onTabButton(CCObject* sender)
{
    int const index = static_cast<CCNode*>(sender)->getTag();
    // Keeps a tag outside the list from reaching the assertion and the array access in showTab.
    if (index >= 0 && index < static_cast<int>(tabs.size())) {
        // The menu being touched is replaced: it lives on until the frame ends.
        if (tabMenu) {
            tabMenu->retain();
            tabMenu->autorelease();
        }
        showTab(index, 0);
    }
}

// The tab does the turning itself. onSwipe calls this and onNextPage with a null sender, so
// neither may use its argument.
void BookMenu::onPreviousPage(CCObject*)
{
    if (Tab* tab = getCurrentTab()) {
        tab->turnPageBack();
    }
}

void BookMenu::onNextPage(CCObject*)
{
    if (Tab* tab = getCurrentTab()) {
        tab->turnPageForward();
    }
}

// Measures the whole stroke again from start to end, so a finger that goes out and comes back
// turns nothing. A stroke to the left, say from x 300 to 180, goes forward.
void BookMenu::onSwipe(CCPoint const& from, CCPoint const& to)
{
    if (!isTopUiState() || std::fabs(to.x - from.x) < kSwipeDistance) {
        return;
    }
    // The corners show where the tab can turn to.
    bool const forward = to.x < from.x;
    util::MenuItemSpriteExt* corner = forward ? nextButton : previousButton;
    // The corners do not exist before the first showTab, hence the null check. A hidden corner
    // means that there is no page in that direction.
    if (!corner || !corner->getIsVisible()) {
        return;
    }
    if (forward) {
        onNextPage(nullptr);
    } else {
        onPreviousPage(nullptr);
    }
}

void BookMenu::onOk(CCObject*)
{
    if (!isTopUiState()) {
        return;
    }
    // Each tab is told, not just the visible one, because pages left earlier may hold changes too.
    // This happens before close, while the book is still complete.
    for (Tab* tab : tabs) {
        tab->onCloseButton();
    }
    audio::gameSounds.playUiSound(kClickSound, 1.0f);
    close();
}

// The counterpart of onOk: tabs get onBookCancelled instead of onCloseButton. The back key ends
// here as well.
void BookMenu::onCancel(CCObject*)
{
    if (!isTopUiState()) {
        return;
    }
    for (Tab* tab : tabs) {
        tab->onBookCancelled();
    }
    audio::gameSounds.playUiSound(kClickSound, 1.0f);
    close();
}

void BookMenu::keyBackClicked()
{
    // Every open screen hears the key: only the top one answers, and the info page closes
    // on its own.
    if (!isTopUiState() || getChildByTag(kInfoPopupTag)) {
        return;
    }
    // A question asked over the pages hears the key too and cancels itself: the book stays.
    if (Question::isAskedWithin(this)) {
        return;
    }
    // The current tab gets the key before the book does; when it reports the key as used, the book
    // stays open.
    Tab* tab = getCurrentTab();
    if (tab && tab->handleBackKey()) {
        return;
    }
    onCancel(nullptr);
}

// The menu key stands in for the info button and so works only while that button is shown. onInfo
// makes the remaining checks.
void BookMenu::keyMenuClicked()
{
    if (!infoButton || !infoButton->getIsVisible() || Question::isAskedWithin(this)) {
        return;
    }
    onInfo(nullptr);
}

void BookMenu::onInfo(CCObject*)
{
    // One info page at a time.
    if (!isTopUiState() || getChildByTag(kInfoPopupTag)) {
        return;
    }
    audio::gameSounds.playUiSound(kClickSound, 1.0f);
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    CCLabelTTF* label = CCLabelTTF::labelWithString(kInfoText, CCSize(0.65f * win.width, 0), CCTextAlignmentLeft,
                                                    getFontName(1), static_cast<float>(getFontSize(6)));
    label->setColor(kTextColour);
    label->setPosition(CCPoint(label->getContentSize().width / 2, 0));
    // The text keeps a margin of 2.5 % of its width on either side of the view.
    float const lw = label->getContentSize().width;
    util::CCScrollLayer* scroll = util::CCScrollLayer::create(
        1.05f * lw, 0.5f * win.height, util::CCScrollLayer::kVertical, true, 0, {label}, CCPoint(0.025f * lw, 0));
    scroll->setAnchorPoint(CCPoint(0, 0));
    scroll->setPosition(CCPoint(0, 0));
    Popup* popup = Popup::create(scroll);
    if (!popup) {
        return;
    }
    popup->setAnchorPoint(CCPoint(0, 0));
    // The popup is a child of the book, so the book's offset is taken away again to line it up
    // with the window: with the book at (30, -33) it goes to (-30, 33).
    popup->setPosition(CCPoint(-getPosition().x, -getPosition().y));
    popup->showOkButton(true);
    popup->showCancelButton(false);
    // The tag is how the check above and keyBackClicked notice that the page is open.
    addChild(popup, kInfoPopupZOrder, kInfoPopupTag);
}

// Asks for the state again, since the connection may have changed after the button was shown.
void BookMenu::onAchievements(CCObject*)
{
    zkutil::SocialGamingManager* manager = zkutil::SocialGamingManager::sharedInstance();
    if (manager->getConnectionState() == 1) {
        manager->showLeaderboards();
    }
}

// Also called before the first showTab, when the tab menu and the corners may still be null. The
// tracker is made on first use and kept when switched off, to be started again later.
void BookMenu::setMenusTouchEnabled(bool on)
{
    setIsTouchEnabled(on);
    if (on) {
        if (!swipeTracker) {
            swipeTracker = new SwipeTracker(this);
        }
        swipeTracker->start();
    } else if (swipeTracker) {
        swipeTracker->stop();
    }
    if (tabMenu) {
        // A lone tab's menu stays off even when the rest is switched on, as rebuildTabButtons left
        // it.
        tabMenu->setIsTouchEnabled(on && tabs.size() >= 2);
    }
    if (turnMenu) {
        turnMenu->setIsTouchEnabled(on);
    }
}

void BookMenu::onPushed()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    CCPoint const p = getRestingPosition();
    // Position and scale are set before the actions run, because both actions start from the
    // current values: the book rises by one window height and grows from 0.75 to full size in 0.4
    // seconds.
    setPosition(CCPoint(p.x, p.y - win.height));
    setScale(0.75f);
    setMenusTouchEnabled(true);
    runAction(CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.4f, p),
                                    CCEaseBackIn::actionWithAction(CCScaleTo::actionWithDuration(0.4f, 1.0f))));
}

void BookMenu::onRemoved()
{
    // Input goes off first, so the leaving book does not react to touches, and running actions are
    // stopped so that an unfinished entry or cover animation does not pull against the exit.
    setMenusTouchEnabled(false);
    stopAllActions();
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    CCFiniteTimeAction* leave;
    // A covered book is already small and simply shrinks away in 0.1 seconds; an open one slides
    // out below the window.
    if (isCovered()) {
        leave = CCEaseSineOut::actionWithAction(CCScaleTo::actionWithDuration(0.1f, 0.0f));
    } else {
        CCPoint const c((win.width - bookRect.size.width) / 2, (win.height - bookRect.size.height) / 2);
        leave = CCSpawn::actionOneTwo(CCMoveTo::actionWithDuration(0.4f, CCPoint(c.x, c.y - win.height)),
                                      CCEaseBackOut::actionWithAction(CCScaleTo::actionWithDuration(0.4f, 0.75f)));
    }
    // The suicide action is second in the sequence, so the node stays in place until the exit
    // animation has finished.
    runAction(CCSequence::actionOneTwo(leave, zkutil::CCActionSuicide<CCNode>::action()));
}

namespace {
// A covered book shrinks to this scale about its middle and drops by this share of the window.
const float kCoveredScale = 0.4f;
// Used by onCovered and getCoveredRect alike, so the rectangle matches the place where the
// animation ends.
const float kCoveredDrop = 0.125f;
}  // namespace

void BookMenu::onCovered()
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    CCPoint const p = getRestingPosition();
    runAction(CCEaseSineOut::actionWithAction(
        CCSpawn::actionOneTwo(CCScaleTo::actionWithDuration(0.2f, kCoveredScale),
                              CCMoveTo::actionWithDuration(0.2f, CCPoint(p.x, p.y - kCoveredDrop * win.height)))));
}

// Gives the place where the covered book comes to rest, even while it is still moving. For a
// window 640 high and a book of 900 by 400 resting at (30, -33), the middle is (480, 87) and the
// result is 360 by 160 at (300, 7).
CCRect BookMenu::getCoveredRect() const
{
    CCSize const win = CCDirector::sharedDirector()->getWinSize();
    CCPoint const p = getRestingPosition();
    CCSize const size = bookRect.size;
    // The book scales about its middle; its position is its lower left corner.
    CCPoint const middle(p.x + size.width / 2, p.y - kCoveredDrop * win.height + size.height / 2);
    return CCRect(middle.x - kCoveredScale * size.width / 2, middle.y - kCoveredScale * size.height / 2,
                  kCoveredScale * size.width, kCoveredScale * size.height);
}

// Returns to the same place and scale that onPushed ends with, undoing onCovered.
void BookMenu::onUncovered()
{
    runAction(CCEaseSineOut::actionWithAction(CCSpawn::actionOneTwo(
        CCScaleTo::actionWithDuration(0.2f, 1.0f), CCMoveTo::actionWithDuration(0.2f, getRestingPosition()))));
}

// Also covers a book that leaves the stage without onRemoved; stopping the tracker a second time
// does nothing. Without the stop the dispatcher would keep sending touches to a book that is no
// longer shown.
void BookMenu::onExit()
{
    if (turnMenu && turnMenu->getParent() == this) {
        removeChild(turnMenu, true);
    }
    if (swipeTracker) {
        swipeTracker->stop();
    }
    setIsTouchEnabled(false);
    ModalUiState::onExit();
}

}  // namespace scenes
}  // namespace game
