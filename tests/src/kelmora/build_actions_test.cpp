// Unlocking a building class of the build menu with prestige: refused without unlock costs,
// when bought already or when the prestige is short; otherwise paid once, recorded in the
// profile for every game, and the way to the class and its unlock group highlighted.
#include <gtest/gtest.h>

#include <limits>

#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/eco/stock.h"
#include "kelmora/build_actions.h"
#include "town_fixture.h"

namespace {

namespace r = kelmora::resources;
using game::ActionResult;
using game::map::BuildingClass;

// Starts a test with 50 prestige and no highlights. The button handler is global, so it is cleared
// on the way in and out; leftovers would break the check for an empty highlight list.
class UnlockBuilding : public contenttest::ContentTown {
protected:
    UnlockBuilding()
    {
        game->getGlobalStock().createStock(&r::prestige, 1000.0f);
        setPrestige(50);
        game::buttonHandler.clearHighlights();
    }
    ~UnlockBuilding() override { game::buttonHandler.clearHighlights(); }
    void setPrestige(float amount) { game->getGlobalStock().getStockFor(&r::prestige)->setAmount(amount); }
    float prestige() { return game->getGlobalStock().getStockFor(&r::prestige)->getAmount(); }
};

TEST_F(UnlockBuilding, PaysOnceRecordsTheProfileAndHighlightsTheGroup)
{
    BuildingClass tower("test_unlock_tower", 2, 2, 0);
    BuildingClass towerTwin("test_unlock_tower_2", 2, 2, 0);
    BuildingClass other("test_unlock_other", 2, 2, 0);
    // Tower and twin share a group and a price, while the third class stays outside the group as a
    // control.
    for (BuildingClass* c : {&tower, &towerTwin}) {
        c->setUnlockGroup("test_towers");
        c->addUnlockCost(&r::prestige, 30);
    }
    ActionResult result = kelmora::unlockBuilding(*game, tower);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(20.0f, prestige());
    EXPECT_TRUE(game::UserProfile::getInstance()->hasBoughtBuilding(&tower));
    EXPECT_TRUE(game::UserProfile::getInstance()->hasBoughtBuilding(&towerTwin)) << "one unlock name for the group";
    // Dropping the profile in memory forces the next getInstance() to build it again, so the
    // purchase must come from what was saved.
    game::UserProfile::purgeInstance();
    EXPECT_TRUE(game::UserProfile::getInstance()->hasBoughtBuilding(&tower)) << "saved for every game";
    // Both group members are highlighted under their key and under the key with BTN_ in front,
    // along with the button that leads to the build menu.
    for (char const* id : {"test_unlock_tower", "BTN_test_unlock_tower", "test_unlock_tower_2",
                           "BTN_test_unlock_tower_2", "BTN_HUD_BUILD"}) {
        EXPECT_TRUE(game::buttonHandler.isHighlighted(id)) << id;
    }
    EXPECT_FALSE(game::buttonHandler.isHighlighted("test_unlock_other"));

    // After paying 30 of 50 only 20 was left. Refilling rules out a shortage, so the refusal must
    // come from the earlier purchase.
    setPrestige(50);
    EXPECT_EQ(ActionResult::NotAllowed, kelmora::unlockBuilding(*game, tower).code) << "bought already";
    EXPECT_EQ(50.0f, prestige());
}

TEST_F(UnlockBuilding, ShortPrestigeOrNoUnlockCostsChangeNothing)
{
    BuildingClass locked("test_unlock_locked", 2, 2, 0);
    locked.addUnlockCost(&r::prestige, 30);
    BuildingClass free("test_unlock_free", 2, 2, 0);
    setPrestige(29);
    EXPECT_EQ(ActionResult::CannotAfford, kelmora::unlockBuilding(*game, locked).code);
    EXPECT_EQ(29.0f, prestige());
    EXPECT_FALSE(game::UserProfile::getInstance()->hasBoughtBuilding(&locked));
    EXPECT_TRUE(game::buttonHandler.getHighlights().empty());
    EXPECT_EQ(ActionResult::NotAllowed, kelmora::unlockBuilding(*game, free).code);
    // The price check includes equality: 29 was refused with the balance untouched, 30 passes and
    // leaves 0.
    setPrestige(30);
    EXPECT_TRUE(kelmora::unlockBuilding(*game, locked).ok()) << "exactly the price";
    EXPECT_EQ(0.0f, prestige());
}

}  // namespace
