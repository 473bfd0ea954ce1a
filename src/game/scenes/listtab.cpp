/*
 * Builds the pages of a listing tab, finds them again and tears them down. layOutPages() deals the
 * entries out and padToSpread() follows it, as it looks at the final number of pages. A site ID is
 * used as an index into the pages.
 */
#include "game/scenes/listtab.h"

#include <algorithm>

#include "CCSprite.h"
#include "game/scenes/uihelpers.h"

using namespace cocos2d;

namespace game {
namespace scenes {

void ListTab::dropPages()
{
    // The list holds a reference to each page, given back here after the page has left its parent.
    for (CCLayer* page : pages) {
        page->removeAllChildrenWithCleanup(true);
        page->removeFromParentAndCleanup(true);
        page->release();
    }
    pages.clear();
    for (auto& entry : siteCache) {
        entry.second->removeFromParentAndCleanup(true);
        entry.second->release();
    }
    siteCache.clear();
}

void ListTab::layOutPages(size_t count, int perPage, std::function<void(size_t index, CCLayer* page)> const& place)
{
    const CCSize size = leftPageRect().size;
    CCLayer* page = CCLayer::node();
    page->setContentSize(size);
    int onPage = 0;
    for (size_t i = 0; i < count; ++i) {
        place(i, page);
        if (++onPage == perPage) {
            addPage(page);
            page = CCLayer::node();
            page->setContentSize(size);
            onPage = 0;
        }
    }
    // Adds the last, partly filled page. Seven entries at three to a page give pages of 3, 3 and
    // 1; with six, the fresh page left over is empty and is not added.
    if (onPage > 0 || count == 0) {
        addPage(page);
    }
}

void ListTab::padToSpread()
{
    if (pages.size() % 2 == 1) {
        addPage(createIllustrationSite(leftPageRect().size));
    }
}

void ListTab::showSiteWithin(int siteID)
{
    // The left page of the last spread, an even index: 5 or 6 pages both give 4, and no pages give
    // 0.
    const int last = std::max(0, getPageCount() - 1) / 2 * 2;
    Tab::showSite(std::max(0, std::min(siteID, last)));
}

CCLayer* ListTab::pageOfSite(int siteID) const
{
    if (siteID < 0 || siteID >= static_cast<int>(pages.size())) {
        return nullptr;
    }
    return pages[static_cast<size_t>(siteID)];
}

void ListTab::addIllustration(CCLayer* page, int z)
{
    const CCSize size = page->getContentSize();
    CCSprite* picture = UiHelpers::frameSprite("book_illustration.png");
    picture->setAnchorPoint(CCPoint(0.5f, 0.5f));
    // The centre has a negative y because the page's content extends downwards from its origin.
    picture->setPosition(CCPoint(size.width / 2, -size.height / 2));
    const float w = picture->getContentSize().width;
    // Only ever shrinks: a 400 wide picture on a 300 wide page gets 0.75, a 200 wide one stays at
    // 1. A zero width skips the division.
    picture->setScale(w > 0 ? std::min(size.width / w, 1.0f) : 1.0f);
    page->addChild(picture, z);
}

}  // namespace scenes
}  // namespace game
