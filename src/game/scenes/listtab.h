#pragma once
// A book tab listing entries a fixed number to a page: its pages are built in advance from the
// list, padded to whole spreads with the book's illustration, and rebuilt when the list
// changes. Also the lookups between the entries and their banner buttons.
#include <cstddef>
#include <functional>
#include <map>

#include "game/scenes/tab.h"

namespace cocos2d {
class CCMenuItem;
class CCObject;
}  // namespace cocos2d

namespace game {
namespace scenes {

class ListTab : public LegacyTab {
protected:
    // Drops the pages and the cached sites; a cached site leaves the tab.
    void dropPages();
    // Lays `count` entries out `perPage` to a page of the left page's size and tells each entry
    // (by index) its page; an empty list gets one empty page.
    void layOutPages(size_t count, int perPage, std::function<void(size_t index, cocos2d::CCLayer* page)> const& place);
    // An illustration page after an odd number of pages.
    void padToSpread();
    // Shows the site, or the last spread when the site lies past the pages (after a deletion).
    void showSiteWithin(int siteID);
    // The page of a site, null when there is none.
    cocos2d::CCLayer* pageOfSite(int siteID) const;
    // The book's illustration centred on the page (scaled down to its width).
    static void addIllustration(cocos2d::CCLayer* page, int z);

    // The banner of an entry, or null.
    template <class Entry>
    static cocos2d::CCMenuItem* buttonFor(std::map<Entry*, cocos2d::CCMenuItem*> const& buttons, Entry* entry)
    {
        auto it = buttons.find(entry);
        return it == buttons.end() ? nullptr : it->second;
    }
    // The entry a banner stands for, or null.
    template <class Entry>
    static Entry* entryFor(std::map<Entry*, cocos2d::CCMenuItem*> const& buttons, cocos2d::CCObject* sender)
    {
        for (auto const& entry : buttons) {
            if (entry.second == sender) {
                return entry.first;
            }
        }
        return nullptr;
    }
};

}  // namespace scenes
}  // namespace game
