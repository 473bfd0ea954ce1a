// The quest actions in a town of the content catalogue: what each reward does to the game,
// the profile and the highlight registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/buttonhandler.h"
#include "game/eco/merchant.h"
#include "game/game_hooks.h"
#include "game/map/resourceslot.h"
#include "game/quests/rewards.h"
#include "game/userprofile.h"
#include "quest_town.h"

namespace {

using game::QuestState_Running;
using game::QuestState_Succeeded;
using game::map::Building;
namespace b = kelmora::buildings;
namespace r = kelmora::resources;

// Makes single rewards by running short elements through the real database parser and applies them
// to the town's game directly. Most tests can thus check one reward without having to play a quest
// to its end.
class QuestRewards : public questtown::QuestTown {
protected:
    ~QuestRewards() override
    {
        // The button handler is a global that outlives the fixture, so highlights left by one test
        // would show up in the next.
        game::buttonHandler.clearHighlights();
        game::buttonHandler.clearPersistentHighlights();
    }

    // The reward made from one element, applied to the game; its answer.
    bool apply(std::string const& element)
    {
        std::unique_ptr<game::Reward> reward(parsed(element));
        // A dropped element is recorded as a failure here. A test that expects a false answer
        // therefore cannot pass merely because its element was invalid.
        EXPECT_TRUE(reward) << element;
        return reward && reward->apply(game.get());
    }

    // The reward of a database element, or null when the element is dropped.
    game::Reward* parsed(std::string const& element)
    {
        // The parser only reads whole databases, so the element is wrapped in a quest that exists
        // just to hold it.
        game::QuestList list;
        EXPECT_TRUE(game::QuestDB_XmlParser::parseData(
            "reward.xml", "<questdb><quest id='holder'><rewards>" + element + "</rewards></quest></questdb>", list));
        game::Reward* reward = nullptr;
        for (game::Quest* holder : list) {
            if (!holder->rewards.empty()) {
                reward = holder->rewards[0];
                // The reward is taken out of the list before its quest is deleted, so that it
                // survives. From here on the caller owns it.
                holder->rewards.erase(holder->rewards.begin());
            }
            delete holder;
        }
        return reward;
    }
};

TEST_F(QuestRewards, ResourcesAreCreditedInFullAndPrestigeGoesToTheProfile)
{
    game::eco::Stock* wood = game->getGlobalStock().getStockFor(&r::wood);
    // Close to the limit on purpose: 990 + 50 = 1040 must arrive in full, without being cut to the
    // capacity.
    wood->setAmount(990.0f);
    EXPECT_TRUE(apply("<resource resource='wood' amount='50'/>"));
    EXPECT_FLOAT_EQ(1040.0f, wood->getAmount()) << "beyond the stock's capacity";

    // The profile may already hold prestige, so the test compares the difference and not an
    // absolute amount.
    float const before = game::UserProfile::getInstance()->getStockFor(&r::prestige)->getAmount();
    std::vector<game::eco::ResourceAmount> reported;
    content->onResourceRewarded = [&reported](game::eco::ResourceAmount const& a) { reported.push_back(a); };
    EXPECT_TRUE(apply("<resource resource='prestige' amount='50'/>"));
    // The callback holds a reference to a local vector and must be gone before the test ends.
    content->onResourceRewarded = nullptr;
    EXPECT_EQ(std::vector<game::eco::ResourceAmount>{game::eco::ResourceAmount(&r::prestige, 50.0f)}, reported)
        << "the achievements hear of it";
    EXPECT_FALSE(game->getGlobalStock().getGlobalStockFor(&r::prestige)) << "no stock of the game";
    // Dropping the instance forces the next access to build the profile anew, so the amount read
    // below comes from storage and not from memory.
    game::UserProfile::purgeInstance();
    EXPECT_FLOAT_EQ(before + 50.0f, game::UserProfile::getInstance()->getStockFor(&r::prestige)->getAmount())
        << "stored in the profile file, so it outlives the game";

    std::unique_ptr<game::Reward> gold(parsed("<resource resource='gold' amount='50'/>"));
    // Whole amounts are written without decimals, while 2.5 keeps its fraction.
    EXPECT_EQ("50x gold", gold->getText());
    std::unique_ptr<game::Reward> fraction(parsed("<resource resource='coins' amount='2.5'/>"));
    EXPECT_EQ("2.5x coins", fraction->getText());

    game::eco::ResourceAmount granted;
    ASSERT_TRUE(fraction->grantsResource(&granted)) << "the quest screen shows it as a plate";
    EXPECT_EQ(game::eco::ResourceAmount(&r::coins, 2.5f), granted);
    std::unique_ptr<game::Reward> start(parsed("<start-quest id='SOMETHING'/>"));
    EXPECT_FALSE(start && start->grantsResource(&granted));
}

TEST_F(QuestRewards, InvalidElementsAreDropped)
{
    // The list covers missing attributes, unknown names and amounts or counts of zero. The helper
    // also expects the parse itself to succeed, so a bad element must cost only itself and not the
    // whole database.
    for (const char* element :
         {"<resource resource='wood'/>", "<resource resource='nothing' amount='5'/>",
          "<resource resource='wood' amount='0'/>", "<destruct-building/>",
          "<destruct-building type='building_sawmill' count='0'/>", "<set-durability type='building_sawmill'/>",
          "<set-resource value='5' resource='nothing'/>", "<set-modifier name='mod_taxes'/>",
          "<set-merchant state='away'/>", "<set-season season='monsoon'/>", "<switch-theme theme='spooky'/>",
          "<start-quest/>", "<unlock/>", "<highlight/>", "<highlight-building building='building_nothing'/>",
          "<enable-hint/>"}) {
        std::unique_ptr<game::Reward> reward(parsed(element));
        EXPECT_EQ(nullptr, reward) << element;
    }
}

TEST_F(QuestRewards, DestructionPicksAmongTheClassUntilNoneIsLeft)
{
    ASSERT_NE(nullptr, place(b::sawmill, 14, 14));
    ASSERT_NE(nullptr, place(b::sawmill, 22, 22));
    ASSERT_NE(nullptr, place(b::well, 18, 26));
    // Three are asked for but only two stand: both are destroyed, and the answer is false because
    // the third could not be found. The well shows that other classes are left alone.
    EXPECT_FALSE(apply("<destruct-building type='building_sawmill' count='3'/>"));
    EXPECT_TRUE(buildingsOf(&b::sawmill).empty());
    EXPECT_EQ(1u, buildingsOf(&b::well).size());
    // Without a count one building is destroyed, and the answer is true because that one was
    // there.
    EXPECT_TRUE(apply("<destruct-building type='building_well'/>"));
    endFrame();
}

TEST_F(QuestRewards, DurabilityIsRepairedOrDecayedToTheValue)
{
    Building* saw = place(b::sawmill, 14, 14);
    Building* bakery = place(b::bakery, 22, 22);
    Building* well = place(b::well, 18, 26);
    ASSERT_TRUE(saw && bakery && well);
    // Worn down first, so that the reward below has something to repair.
    saw->decay(0.6f);
    // The quest must be running before the reward is applied, since it counts the repair as it
    // happens.
    run("<quest id='repairs'><objectives><repair type='building_sawmill'/></objectives></quest>");
    EXPECT_TRUE(apply("<set-durability value='100' type='building_sawmill'/>"));
    EXPECT_FLOAT_EQ(1.0f, saw->getDurability());
    EXPECT_EQ(QuestState_Succeeded, state("repairs")) << "a repair to full counts";
    // Values are percentages, and without a type the reward reaches every building that can decay:
    // 0 empties the sawmill and the bakery alike.
    EXPECT_TRUE(apply("<set-durability value='0'/>"));
    EXPECT_FLOAT_EQ(0.0f, saw->getDurability());
    EXPECT_FLOAT_EQ(0.0f, bakery->getDurability());
    EXPECT_FLOAT_EQ(1.0f, well->getDurability()) << "a well never decays";
    // A value of 250 would be 2.5, but durability stops at 1.0.
    EXPECT_TRUE(apply("<set-durability value='250'/>"));
    EXPECT_FLOAT_EQ(1.0f, bakery->getDurability()) << "limited to full";
}

TEST_F(QuestRewards, StartQuestKeepsEveryCheckOfAStart)
{
    // Three quests for three outcomes: one that can run only once, one whose key is never unlocked
    // here, and one that may be started again.
    run("<quest id='done'><objectives><street count='1'/></objectives></quest>"
        "<quest id='keyed'><requires><key key='k'/></requires><objectives><street count='1'/></objectives></quest>"
        "<quest id='again' repeatable='custom'><objectives><street count='1'/></objectives></quest>");
    // Both are finished directly through the handler, without a street being built, so that only
    // their finished state matters for the starts below.
    handler().finishQuest(quest("done"));
    handler().finishQuest(quest("again"));
    std::unique_ptr<game::Reward> startDone(parsed("<start-quest id='done'/>"));
    EXPECT_FALSE(startDone->apply(game.get())) << "finished, not repeatable";
    std::unique_ptr<game::Reward> startKeyed(parsed("<start-quest id='keyed'/>"));
    EXPECT_FALSE(startKeyed->apply(game.get())) << "its key is locked";
    std::unique_ptr<game::Reward> startAgain(parsed("<start-quest id='again'/>"));
    EXPECT_TRUE(startAgain->apply(game.get()));
    EXPECT_NE(nullptr, quest("again"));
    // The same reward succeeds the first time and fails the second, because being repeatable does
    // not allow a quest to run twice at once.
    EXPECT_FALSE(startAgain->apply(game.get())) << "running";
    std::unique_ptr<game::Reward> startNothing(parsed("<start-quest id='nothing'/>"));
    EXPECT_FALSE(startNothing->apply(game.get()));
    // The refused starts must leave nothing behind: neither quest may be found among the running
    // ones.
    EXPECT_EQ(nullptr, quest("done"));
    EXPECT_EQ(nullptr, quest("keyed"));
}

TEST_F(QuestRewards, KeysHintsAndHighlights)
{
    EXPECT_TRUE(apply("<enable-hint hint='taxes'/>"));
    EXPECT_TRUE(game->isHintEnabled(game::GameInstance::Hint_Taxes));
    // The hint is checked by name and by number, which ties the name to id 3.
    EXPECT_TRUE(game->isHintEnabled(3));
    // An unknown hint name passes the parser and is refused only when the reward is applied,
    // unlike the empty element, which is dropped while parsing.
    EXPECT_FALSE(apply("<enable-hint hint='fireworks'/>"));
    // Exactly one of the 32 ids may be on. This shows that the refused hint did not switch on
    // another one.
    for (unsigned id = 0; id < 32; ++id) {
        EXPECT_EQ(id == 3, game->isHintEnabled(id)) << id;
    }

    EXPECT_TRUE(apply("<unlock key='building_bakery'/>"));
    EXPECT_TRUE(game->isKeyUnlocked("building_bakery"));
    EXPECT_TRUE(apply("<disallow key='BTN_CONTEXTMENU_ERASE'/>"));
    EXPECT_TRUE(game->isKeyDisallowed("BTN_CONTEXTMENU_ERASE"));
    EXPECT_TRUE(apply("<allow key='BTN_CONTEXTMENU_ERASE'/>"));
    EXPECT_TRUE(game->isKeyAllowed("BTN_CONTEXTMENU_ERASE"));

    game::ButtonHandler& buttons = game::buttonHandler;
    EXPECT_TRUE(apply("<highlight key='BTN_HUD_QUESTS' mode='normal'/>"));
    // Without a mode the highlight is persistent; only mode='normal' makes one that a press ends.
    EXPECT_TRUE(apply("<highlight key='BTN_HUD_BUILD'/>"));
    EXPECT_EQ(1u, buttons.getHighlights().count("BTN_HUD_QUESTS"));
    EXPECT_EQ(1u, buttons.getPersistentHighlights().count("BTN_HUD_BUILD"));
    // A press ends a normal highlight; the persistent one stays until a reward ends it.
    buttons.removeHighlight("BTN_HUD_QUESTS");
    buttons.removeHighlight("BTN_HUD_BUILD");
    EXPECT_FALSE(buttons.isHighlighted("BTN_HUD_QUESTS"));
    EXPECT_TRUE(buttons.isHighlighted("BTN_HUD_BUILD"));
    // The attribute highlight='false' turns the same element into the one that ends a highlight,
    // the persistent kind included.
    EXPECT_TRUE(apply("<highlight key='BTN_HUD_BUILD' highlight='false'/>"));
    EXPECT_FALSE(buttons.isHighlighted("BTN_HUD_BUILD"));
}

TEST_F(QuestRewards, GameSettings)
{
    Building* saw = place(b::sawmill, 14, 14);
    EXPECT_TRUE(apply("<set-resource value='7' building='building_sawmill' resource='planks'/>"));
    // The building may have several slots; just the planks slot may receive the 7, and the others
    // must still be empty.
    for (game::map::ResourceSlot* slot : saw->getResourceSlots()) {
        float const expected = slot->getStock()->getResource() == &r::planks ? 7.0f : 0.0f;
        EXPECT_FLOAT_EQ(expected, slot->getStock()->getAmount()) << slot->getStock()->getResource()->getName();
    }
    EXPECT_TRUE(apply("<set-modifier name='mod_effort' value='80'/>"));
    // The modifier is given in percent and kept as a factor, so 80 becomes 0.8.
    EXPECT_FLOAT_EQ(0.8f, game->modEffort);
    EXPECT_TRUE(apply("<set-merchant state='available' timeout='90'/>"));
    EXPECT_EQ(game::eco::MerchantState_Available, game->getMerchant().getState());
    EXPECT_FLOAT_EQ(90.0f, game->getMerchant().getDuration());
    EXPECT_TRUE(apply("<set-season season='winter'/>"));
    EXPECT_EQ(&kelmora::seasons::winter, game->getSeason());
    EXPECT_TRUE(apply("<set-season season='none'/>"));
    // Here none is a valid value that takes the season away, whereas an unknown name makes the
    // parser drop the element.
    EXPECT_EQ(nullptr, game->getSeason());
    EXPECT_TRUE(apply("<switch-theme theme='" + kelmora::seasons::winter.getTheme()->getId() + "'/>"));
    EXPECT_EQ(kelmora::seasons::winter.getTheme(), game->getTheme());
    EXPECT_TRUE(apply("<highlight-building building='building_sawmill'/>"));
    EXPECT_NE(nullptr, saw->peekDrawable());
}

TEST_F(QuestRewards, ScenarioAndTutorialEnds)
{
    struct Scenario : game::ScenarioListener {
        void onCenterToCastle() override { heard.push_back("castle"); }
        void onScenarioFinished() override { heard.push_back("finished"); }
        std::vector<std::string> heard;
    } listener;
    game->addListener(&listener);
    run("<quest id='end'><objectives><street count='1'/></objectives>"
        "<rewards><center-to-castle/><tutorial-finished/><scenario-finished/></rewards></quest>");
    // The flag must be off at the start, or the check at the end would prove nothing.
    EXPECT_FALSE(game::UserProfile::getInstance()->hasFinishedTutorial());
    // An empty path is enough, because the objective counts the notice. This call meets the goal,
    // finishes the quest and applies its rewards in one go, with no call to finishQuest.
    game->notifyStreetConstructed(game::map::Path(), &kelmora::streets::dirt);
    EXPECT_TRUE(done("end")) << "a scenario-finished reward finishes its quest at once";
    // The rewards run in the order they are written. The tutorial reward between the two reaches
    // only the profile, so the listener hears two events.
    EXPECT_EQ((std::vector<std::string>{"castle", "finished"}), listener.heard);
    game::UserProfile::purgeInstance();
    EXPECT_TRUE(game::UserProfile::getInstance()->hasFinishedTutorial()) << "saved";
    // The listener lives on the stack, so the game must forget it before the test returns.
    game->removeListener(&listener);
}

}  // namespace
