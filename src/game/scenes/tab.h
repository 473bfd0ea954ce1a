#pragma once
// The tabs of the book menu. A Tab owns its pages ("sites") and shows two side by side: an
// even site on the left page and the next one on the right page, each numbered "n:m". It
// turns two sites at a time with paper sounds and offers the book a set of hooks. Pages made
// by createSite are cached; a LegacyTab's pages are built in advance as a list of layers.
#include <map>
#include <string>
#include <vector>

#include "CCLayer.h"

namespace game {
namespace scenes {

class BookMenu;
class HintScreen;

class Tab : public cocos2d::CCLayer {
public:
    // Tag of a page's number label.
    static constexpr int kPageLabelTag = 300;
    // Z order of the pages in the tab.
    static constexpr int kPageZOrder = 200;

    Tab();
    ~Tab() override;

    // Set by whoever builds the tab, before it goes into the book; not retained.
    void setBookMenu(BookMenu* book) { bookMenu = book; }
    BookMenu* getBookMenu() const { return bookMenu; }
    std::string const& getIconFrame() const { return iconFrame; }
    std::string const& getTitle() const { return title; }
    // The title is shown as it is (a name), not looked up as a text key.
    bool isTitleText() const { return titleIsText; }
    std::string const& getButtonId() const { return buttonId; }

    virtual int getPageCount();
    virtual int getCurrentSite();
    // Shows the site on the left page and the next one on the right page; asserts that the
    // site exists.
    virtual void showSite(int siteID);
    // Two sites on (clamped to the last site) with "sfx_playeractions_paper_pickup".
    virtual void turnPageForward();
    // Two sites back (clamped to 0) with "sfx_playeractions_paper_return".
    virtual void turnPageBack();
    // The cached page, else the one createSite makes (cached); null when there is none.
    virtual cocos2d::CCLayer* getSite(int siteID);
    virtual void onFirstShow() {}
    virtual void onSiteShown(int siteID) {}
    virtual void onSiteHidden(int siteID, cocos2d::CCLayer* layer) {}
    virtual void onTabShown() {}
    virtual void onTabHidden() {}
    // True when the tab used the back key; false lets the book close.
    virtual bool handleBackKey() { return false; }
    // The book closes with its ok button.
    virtual void onCloseButton() {}
    // The book closes by cancel or the back key.
    virtual void onBookCancelled() {}
    // A new page for the site, of the page's size; none here.
    virtual cocos2d::CCLayer* createSite(int siteID, cocos2d::CCSize const& size) { return nullptr; }
    // A page holding the book's illustration, for a right page without content.
    virtual cocos2d::CCLayer* createIllustrationSite(cocos2d::CCSize const& size);

    // The page rectangles of the book (empty without a book).
    cocos2d::CCRect leftPageRect() const;
    cocos2d::CCRect rightPageRect() const;

protected:
    void setIconFrame(std::string const& frame) { iconFrame = frame; }
    void setTitle(std::string const& key)
    {
        title = key;
        titleIsText = false;
    }
    void setTitleText(std::string const& text)
    {
        title = text;
        titleIsText = true;
    }
    void setButtonId(std::string const& id) { buttonId = id; }
    void setPageCount(int count) { pageCount = count; }
    // A tutorial hint for the text key with the quest giver's picture, placed over the whole
    // screen from this tab; autoreleased, null when it cannot be built.
    HintScreen* makeTutorialHint(std::string const& textKey);

    std::map<int, cocos2d::CCLayer*> siteCache;

private:
    void showSiteNode(int siteID, cocos2d::CCLayer* page);

    BookMenu* bookMenu = nullptr;
    std::string iconFrame;
    std::string title;
    bool titleIsText = false;
    std::string buttonId;
    int pageCount = 0;
    bool firstShown = false;
    int currentSite = 0;
};

// A tab whose pages are layers built in advance, in site order.
class LegacyTab : public Tab {
public:
    ~LegacyTab() override;

    int getPageCount() override;
    cocos2d::CCLayer* createSite(int siteID, cocos2d::CCSize const& size) override;

    // Appends a page (retained).
    void addPage(cocos2d::CCLayer* page);
    std::vector<cocos2d::CCLayer*> const& getPages() const { return pages; }

protected:
    std::vector<cocos2d::CCLayer*> pages;
};

}  // namespace scenes
}  // namespace game
