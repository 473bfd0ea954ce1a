#pragma once
// Pages by name, so that a page opens another without knowing its class. Each screen registers
// its maker in registerCommunityPages() (screens/qp_pages.cpp); the panel's tab roots are the
// pages "tab0" to "tab4".
#include <functional>
#include <string>

#include "vk/geometry.h"

namespace cocos2d {
class CCObject;
}

namespace qp {

class QPBaseView;

// What a page is opened with: a model (a user, a discussion, ...; the page retains what it
// keeps), an index in the opener's list (-1 when none) and where it was opened from (a
// thread: 1 the discussion list, 0 the main page).
struct QPPageArgs {
    cocos2d::CCObject* model = nullptr;
    int index = -1;
    int type = 0;
};

using QPPageMaker = std::function<QPBaseView*(vk::Rect frame, const QPPageArgs& args)>;

// A later maker under a name replaces the earlier one; an empty maker removes the name.
void registerPage(const std::string& name, QPPageMaker maker);
// The page made by the name's maker (autoreleased, like create()), or null for an unknown name.
QPBaseView* makePage(const std::string& name, vk::Rect frame, const QPPageArgs& args = {});
// The name's maker, empty when none (tests put it back after replacing it).
QPPageMaker pageMaker(const std::string& name);
// Registers every screen's pages; the first call does the work, later calls nothing.
void registerCommunityPages();

}  // namespace qp
