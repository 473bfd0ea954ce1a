/*
 * Keeps pages in a cache keyed by site number and attaches at most two of them to the tab at a
 * time. Page turning goes through showSite, which detaches the pages on show, fetches the new ones
 * with getSite and lets showSiteNode place and number them. The cache holds its own reference to
 * each page, so a page outlives being detached.
 */
#include "game/scenes/tab.h"

#include <algorithm>
#include <string>

#include "CCLabelAtlas.h"
#include "CCSprite.h"
#include "game/audio/gamesounds.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/uihelpers.h"

using namespace cocos2d;

namespace game {
namespace scenes {

Tab::Tab() = default;

HintScreen* Tab::makeTutorialHint(std::string const& textKey)
{
    HintScreen* hint = HintScreen::create(textKey);
    if (hint) {
        hint->setImage("quest_client_new.png");
        hint->setAnchorPoint(CCPoint(0, 0));
        // The negated position cancels the tab's own offset once the hint is its child: a tab at
        // (40, 30) puts the hint at (-40, -30).
        hint->setPosition(CCPoint(-getPosition().x, -getPosition().y));
    }
    return hint;
}

Tab::~Tab()
{
    for (auto& entry : siteCache) {
        entry.second->release();
    }
}

int Tab::getPageCount()
{
    return pageCount;
}

int Tab::getCurrentSite()
{
    return currentSite;
}

CCRect Tab::leftPageRect() const
{
    return bookMenu ? bookMenu->getLeftPageRect() : CCRect();
}

CCRect Tab::rightPageRect() const
{
    return bookMenu ? bookMenu->getRightPageRect() : CCRect();
}

CCLayer* Tab::getSite(int siteID)
{
    auto it = siteCache.find(siteID);
    if (it != siteCache.end()) {
        return it->second;
    }
    CCSize const size = (siteID % 2 == 1 ? rightPageRect() : leftPageRect()).size;
    CCLayer* page = createSite(siteID, size);
    // A null page is not cached, so createSite is asked again next time. The retain keeps the page
    // alive when showSite removes it from the tab.
    if (page) {
        page->retain();
        siteCache[siteID] = page;
    }
    return page;
}

void Tab::showSite(int siteID)
{
    CCAssert(siteID < getPageCount(), "siteID < allPagesSize");
    currentSite = siteID;
    if (!firstShown) {
        // Set before the hook runs, so a showSite call from inside onFirstShow does not run it
        // again.
        firstShown = true;
        onFirstShow();
    }
    // Pages that stay on show are detached too, as addChild needs a page without a parent. Passing
    // false keeps their actions and timers.
    for (auto& entry : siteCache) {
        if (entry.second->getParent() == this) {
            onSiteHidden(entry.first, entry.second);
            removeChild(entry.second, false);
        }
    }
    for (int s = siteID; s <= siteID + 1 && s < getPageCount(); ++s) {
        if (CCLayer* page = getSite(s)) {
            showSiteNode(s, page);
        }
    }
    if (bookMenu) {
        bookMenu->refreshTurnButtons();
    }
}

void Tab::showSiteNode(int siteID, CCLayer* page)
{
    onSiteShown(siteID);
    page->setAnchorPoint(CCPoint(0, 1));
    // Odd sites move right by the distance between the page rectangles: left at 20 and right at
    // 240 give 220.
    page->setPosition(siteID % 2 == 0 ? CCPoint(0, 0) : CCPoint(rightPageRect().origin.x - leftPageRect().origin.x, 0));
    if (!page->getChildByTag(kPageLabelTag)) {
        int const n = getPageCount() > 0 ? getPageCount() : 1;
        std::string const text = std::to_string(siteID + 1) + ":" + std::to_string(n);
        if (CCLabelAtlas* label = CCLabelAtlas::labelWithString(text.c_str(), "images/font_01.png", 7, 11, '0')) {
            CCSize size = page->getContentSize();
            if (size.width <= 0 || size.height <= 0) {
                size = (siteID % 2 == 1 ? rightPageRect() : leftPageRect()).size;
            }
            label->setAnchorPoint(CCPoint(0.5f, 0.5f));
            // Page content runs downwards from y 0, so a page 300 high with a label 11 high gives
            // -311.
            label->setPosition(CCPoint(size.width / 2, -(size.height + label->getContentSize().height)));
            page->addChild(label, 100, kPageLabelTag);
        }
    }
    addChild(page, kPageZOrder);
}

void Tab::turnPageForward()
{
    showSite(std::max(0, std::min(getCurrentSite() + 2, getPageCount() - 1)));
    audio::gameSounds.playUiSound("sfx_playeractions_paper_pickup", 1.0f);
}

void Tab::turnPageBack()
{
    showSite(std::max(0, getCurrentSite() - 2));
    audio::gameSounds.playUiSound("sfx_playeractions_paper_return", 1.0f);
}

CCLayer* Tab::createIllustrationSite(CCSize const& size)
{
    CCLayer* layer = CCLayer::node();
    layer->setContentSize(size);
    CCSprite* picture = UiHelpers::frameSprite("book_illustration.png");
    picture->setAnchorPoint(CCPoint(0.5f, 0.5f));
    picture->setPosition(CCPoint(size.width / 2, -size.height / 2));
    float const w = picture->getContentSize().width;
    // Only shrinks, and by width alone: 400 on a 300 wide page gives 0.75, while 200 stays at 1.
    picture->setScale(w > 0 ? std::min(size.width / w, 1.0f) : 1.0f);
    layer->addChild(picture, 1);
    return layer;
}

// ---- LegacyTab ----

LegacyTab::~LegacyTab()
{
    // Drops addPage's reference; the base destructor drops the one getSite took for pages that
    // were shown.
    for (CCLayer* page : pages) {
        page->release();
    }
}

int LegacyTab::getPageCount()
{
    return static_cast<int>(pages.size());
}

CCLayer* LegacyTab::createSite(int siteID, CCSize const&)
{
    if (siteID < 0 || siteID >= static_cast<int>(pages.size())) {
        return nullptr;
    }
    return pages[static_cast<size_t>(siteID)];
}

void LegacyTab::addPage(CCLayer* page)
{
    if (page) {
        page->retain();
        pages.push_back(page);
    }
}

}  // namespace scenes
}  // namespace game
