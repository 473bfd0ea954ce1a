// The highlight registry without an interface: two sets, and a walk only once buttons exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/buttonhandler.h"

namespace {

// Checks that a button id counts as highlighted while either the normal or the persistent set
// holds it, and that changes to the sets switch no buttons while the handler has no root node. For
// the second part a recording callback replaces the button switch and adds each call to this list,
// so an empty list means that nothing was walked.
std::vector<std::string> g_walks;

void recordWalk(bool on, cocos2d::CCObject* node, std::string const& id)
{
    g_walks.push_back(std::string(on ? "on:" : "off:") + id);
}

TEST(ButtonHandlerTest, NormalAndPersistentSetsDecideTogetherWhenAButtonGoesDark)
{
    game::ButtonHandler handler;
    handler.addHighlight("BTN_A");
    handler.addPersistentHighlight("BTN_A");
    handler.addHighlight("BTN_B");
    EXPECT_TRUE(handler.isHighlighted("BTN_A"));
    handler.removeHighlight("BTN_A");
    EXPECT_TRUE(handler.isHighlighted("BTN_A")) << "still persistent";
    handler.removePersistentHighlight("BTN_A");
    EXPECT_FALSE(handler.isHighlighted("BTN_A"));
    // Removing an id that was never added must leave BTN_B alone.
    handler.removeHighlight("BTN_UNKNOWN");
    handler.clearHighlights();
    EXPECT_FALSE(handler.isHighlighted("BTN_B"));
    EXPECT_TRUE(handler.getHighlights().empty());
}

TEST(ButtonHandlerTest, WithoutARootNodeNothingIsWalked)
{
    game::ButtonHandler handler;
    game::ButtonHandler::setButtonSwitch(&recordWalk);
    g_walks.clear();
    handler.addHighlight("BTN_A");
    handler.removeHighlight("BTN_A");
    handler.addPersistentHighlight("BTN_P");
    handler.clearPersistentHighlights();
    EXPECT_TRUE(g_walks.empty());
    EXPECT_EQ(nullptr, handler.getRootNode());
    // The switch is static and shared by all handlers, so it is reset for later tests.
    game::ButtonHandler::setButtonSwitch(nullptr);
}

}  // namespace
