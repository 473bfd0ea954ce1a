// The savegame tab: pages of three entries newest first, dates, thumbnails from loader threads
// (and none touching a closed tab), loading, long-press deletion with the site clamped, the
// slot choice of a new scenario that offers damaged savegames, and saving into a slot.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CCImage.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCPendingWork.h"
#include "book_tab_test_support.h"
#include "game/savegames/scenario.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/imageloader.h"
#include "game/scenes/question.h"
#include "game/scenes/savegametab.h"
#include "game/scenes/scenarioselectiontab.h"
#include "util/menuitemspriteext.h"

using namespace cocos2d;
using game::SaveGame;
using game::scenes::BookMenu;
using game::scenes::ImageInbox;
using game::scenes::Question;
using game::scenes::SavegameTab;
using game::scenes::ScenarioSelectionTab;

namespace {

// JPEG bytes of a w x h picture of one colour.
std::string jpeg(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    CCImage image;
    booktabtest::fillImage(image, w, h, r, g, b);
    std::vector<unsigned char> out;
    // The helper returns a value, so the fatal ASSERT form cannot be used; a failed encoding is
    // recorded as a test failure and the bytes written so far are still returned.
    EXPECT_TRUE(image.saveToMemory(out, CCImage::kFmtJpg));
    return std::string(out.begin(), out.end());
}

// Every test writes real savegame files into the test world's directory through save(), opens a
// tab on them and then compares what the tab lists, shows or passes to its callbacks. The world,
// the book, the UI stack and the touch helpers come from the base fixture.
class SavegameTabTest : public booktabtest::BookTabTest {
protected:
    SavegameTabTest() : BookTabTest("savegametab") {}

    void TearDown() override
    {
        // Both loading hooks are static, so they outlive a test, while the tests' lambdas capture
        // local vectors by reference. They are cleared here so that no later test can call into a
        // dead stack frame.
        SavegameTab::setGameLoadingScene(nullptr);
        ScenarioSelectionTab::setGameLoadingScene(nullptr);
        BookTabTest::TearDown();
    }

    // Saves a town into the place at the given save time.
    void save(const std::string& town, int type, int slot, uint32_t time, const std::string& thumbnail = "")
    {
        // The clock stays installed after this call returns, so the time is captured by value.
        game::SaveGame::setClock([time] { return time; });
        std::unique_ptr<game::GameInstance> g = savetest::makeBareGame(town, 8);
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // with one savegame fewer.
        ASSERT_TRUE(savetest::saveTo(*g, type, slot, thumbnail));
    }
    SavegameTab* openTab(int mode, game::scenes::MapSceneLink const* link = nullptr)
    {
        // The tab needs its book when it is created, so openInBook takes a factory that is handed
        // the book instead of a finished tab.
        return openInBook([&](BookMenu* b) { return SavegameTab::create(mode, b, link); });
    }
    // Turns the tab's list into names in list order, so that one comparison checks both content
    // and sorting. A null entry becomes "empty"; a damaged savegame becomes "damaged" without its
    // town name being read.
    std::vector<std::string> towns(SavegameTab* tab)
    {
        std::vector<std::string> names;
        for (SaveGame* s : tab->getSaveGames()) {
            names.push_back(s ? (s->isCorrupt() ? "damaged" : s->getTownName()) : "empty");
        }
        return names;
    }
    // Looks at the fixture's current book only. A test that works in a second book has to assign
    // it to book first, otherwise the question on that second book is not found.
    Question* question() { return questionOn(book); }
    // Returns the first savegame with this town name or null, skipping the null entry of save
    // mode. Look the entry up again after the tab has rebuilt its list.
    SaveGame* find(SavegameTab* tab, const std::string& town)
    {
        for (SaveGame* s : tab->getSaveGames()) {
            if (s && s->getTownName() == town) {
                return s;
            }
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(SavegameTabTest, ThreeEntriesAPageNewestFirstAndAnEvenNumberOfPages)
{
    struct Case {
        int slots;
        int mode;
        // Three entries fill a page and the count is rounded up to an even number, with at least
        // 2. Seven entries need 3 pages and so get 4; no entries still get 2.
        size_t pages;
        // Counts the empty entry too: 2 savegames in save mode give 3 entries, while 12 savegames
        // give 12 because no empty entry is added.
        size_t entries;
    };
    // Mode 1 adds the empty entry while at most 11 savegames are listed.
    const Case cases[] = {
        {0, game::scenes::SaveGameTabMode_Load, 2, 0},  {3, game::scenes::SaveGameTabMode_Load, 2, 3},
        {4, game::scenes::SaveGameTabMode_Load, 2, 4},  {7, game::scenes::SaveGameTabMode_Load, 4, 7},
        {2, game::scenes::SaveGameTabMode_Save, 2, 3},  {11, game::scenes::SaveGameTabMode_Save, 4, 12},
        {12, game::scenes::SaveGameTabMode_Save, 4, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " in mode " + std::to_string(c.mode));
        // The cases share one world. Without this, the case with 2 savegames would still list five
        // towns left by the case with 7 before it.
        std::filesystem::remove_all(world->dir.path() + "/savegames");
        for (int i = 0; i < c.slots; ++i) {
            // Each slot is saved one minute after the slot before it, so newest first is exactly
            // the reverse of the slot order.
            save("Town" + std::to_string(i), game::SaveGameType_Slot, i, 1600000000u + static_cast<uint32_t>(i) * 60);
        }
        SavegameTab* tab = openTab(c.mode);
        EXPECT_EQ(tab->getPages().size(), c.pages);
        // Fatal, because the checks below index into this list.
        ASSERT_EQ(tab->getSaveGames().size(), c.entries);
        // Both of the two newest entries are read, so the case without savegames has to be left
        // out.
        if (c.slots >= 2) {
            // Newest first: the last saved town leads.
            EXPECT_EQ(tab->getSaveGames()[0]->getTownName(), "Town" + std::to_string(c.slots - 1));
            EXPECT_EQ(tab->getSaveGames()[1]->getTownName(), "Town" + std::to_string(c.slots - 2));
        }
        // More entries than savegames means that the empty entry is listed; it is a null pointer
        // and stands last, after the oldest savegame.
        if (c.entries > static_cast<size_t>(c.slots)) {
            EXPECT_EQ(tab->getSaveGames().back(), nullptr);
        }
        // The book is taken off the stack before the next case deletes the savegame files and
        // opens a book of its own.
        stack->popAllUiStates();
        frame(1.0);
    }
}

TEST_F(SavegameTabTest, AnEntryShowsItsNameAndTheDateAboveTheTime)
{
    struct tm when = {};
    // The year counts from 1900 and the month from 0, so month 2 is March.
    when.tm_year = 2013 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    // Leaves it to mktime to find out whether daylight saving time applies. The fields are local
    // time, so the expected text does not depend on the machine's time zone.
    when.tm_isdst = -1;
    const uint32_t time = static_cast<uint32_t>(mktime(&when));
    EXPECT_EQ(SavegameTab::formatSaveTime(time), "2013-03-07\n09:05");

    save("Ashford", game::SaveGameType_Slot, 3, time);
    // An autosave without a town name is shown as "Autosave". It is one minute older, so it comes
    // second on the page.
    save("", game::SaveGameType_Autosave, 0, time - 60);
    SavegameTab* tab = openTab(game::scenes::SaveGameTabMode_Load);
    ASSERT_EQ(tab->getSaveGames().size(), 2u);
    std::vector<std::string> texts;
    // The names are labels directly on the page. The date is not among them, since it belongs to
    // the image of the entry's button, which is searched further down.
    for (CCObject* child : tab->getPages()[0]->getChildren()->data()) {
        if (auto* label = dynamic_cast<CCLabelTTF*>(child)) {
            texts.push_back(label->getString());
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Ashford", "Autosave"}));
    CCMenuItem* button = tab->getButton(tab->getSaveGames()[0]);
    ASSERT_NE(button, nullptr);
    bool dated = false;
    // The date label hangs in the banner image, so it moves with the button and has to be looked
    // for there.
    for (CCObject* child : static_cast<util::MenuItemSpriteExt*>(button)->getNormalImage()->getChildren()->data()) {
        if (auto* label = dynamic_cast<CCLabelTTF*>(child)) {
            dated = dated || std::string(label->getString()) == "2013-03-07\n09:05";
        }
    }
    EXPECT_TRUE(dated);
}

TEST_F(SavegameTabTest, ThumbnailsArriveFromLoaderThreadsOnTheirBanners)
{
    // Red for Ashford and blue for Brimley: if the threads' results were put on each other's
    // banners, the colour probe at the end would fail although both child counts were right.
    save("Ashford", game::SaveGameType_Slot, 0, 1600000000u, jpeg(64, 48, 200, 40, 40));
    save("Brimley", game::SaveGameType_Slot, 1, 1600000100u, jpeg(64, 48, 40, 40, 200));
    save("Corwen", game::SaveGameType_Slot, 2, 1600000200u);  // no thumbnail: the placeholder stays
    SavegameTab* tab = openTab(game::scenes::SaveGameTabMode_Load);
    settleLoaders(20);
    auto thumbnails = [&](const std::string& town) {
        auto* button = static_cast<util::MenuItemSpriteExt*>(tab->getButton(find(tab, town)));
        CCNode* placeholder = button->getNormalImage()->getChildByTag(SavegameTab::kPlaceholderTag);
        // A thumbnail is added as a child of the placeholder, so the child count tells whether it
        // arrived. 99 stands for a missing placeholder and matches neither expected count.
        return placeholder ? placeholder->getChildrenCount() : 99u;
    };
    EXPECT_EQ(thumbnails("Ashford"), 1u);
    EXPECT_EQ(thumbnails("Brimley"), 1u);
    EXPECT_EQ(thumbnails("Corwen"), 0u);
    // The savegame without a thumbnail must not leave a request behind in the queue either.
    EXPECT_EQ(tab->getQueuedThumbnailCount(), 0u);
    keepCapture("load");
    // The red thumbnail of Ashford shows on the book: a probe at its centre.
    auto* button = static_cast<util::MenuItemSpriteExt*>(tab->getButton(find(tab, "Ashford")));
    CCNode* picture = static_cast<CCNode*>(
        button->getNormalImage()->getChildByTag(SavegameTab::kPlaceholderTag)->getChildren()->objectAtIndex(0));
    const CCSize size = picture->getContentSize();
    // The centre is taken in the picture's own coordinates and then converted, so the position and
    // scale of all its parents are accounted for.
    const CCPoint centre = picture->convertToWorldSpace(CCPoint(size.width / 2, size.height / 2));
    const testsupport::Rgba px = at(centre.x, centre.y);
    // The picture was written as 200, 40, 40, but JPEG and scaling change the values a little, so
    // the limits leave a wide margin.
    EXPECT_GT(px.r, 150);
    EXPECT_LT(px.b, 90);
}

TEST_F(SavegameTabTest, ClosingTheBookWhileThumbnailsLoadDropsTheLateResults)
{
    save("Ashford", game::SaveGameType_Slot, 0, 1600000000u, jpeg(32, 24, 10, 200, 10));
    // Hold the loader thread until the tab is gone; meanwhile it is work a script's settle waits for.
    const int before = CCPendingWork::outstanding();
    // The gate must exist before the tab is opened, since opening it starts the loader that is to
    // be held.
    booktabtest::LoaderGate gate;
    openTab(game::scenes::SaveGameTabMode_Load);
    // Without this wait the book could close before a loader was running, and no late result would
    // ever come about.
    gate.waitForALoader();
    // Compared with the count taken at the start, not with zero, so that other pending work does
    // not matter.
    EXPECT_GT(CCPendingWork::outstanding(), before);
    book->onCancel(nullptr);
    advance(1.0);
    // Together with the cancel and the second of running time before it, this makes sure the tab
    // is out of the scene while its loader is still held.
    scene->removeAllChildrenWithCleanup(true);
    frame(0);
    gate.open();
    // The threads have to end before the counts are read; once they have, both counters must be
    // back where they started.
    ImageInbox::waitForLoaders();
    EXPECT_EQ(ImageInbox::runningLoaders(), 0);
    EXPECT_EQ(CCPendingWork::outstanding(), before);
    // One more frame gives a late result the chance to be handed out, which must not reach the
    // closed tab.
    frame(1.0 / 60);
}

TEST_F(SavegameTabTest, TapLoadsThroughTheLoadingSceneAndLongPressAsksToDelete)
{
    save("Ashford", game::SaveGameType_Slot, 4, 1600000000u);
    std::vector<std::string> loads;
    SavegameTab::setGameLoadingScene([&](SaveGame* s, int type, int slot) {
        loads.push_back(s->getTownName() + ":" + std::to_string(type) + ":" + std::to_string(slot));
        delete s;
        return static_cast<CCScene*>(nullptr);
    });
    SavegameTab* tab = openTab(game::scenes::SaveGameTabMode_Load);
    CCMenuItem* button = tab->getButton(find(tab, "Ashford"));
    ASSERT_NE(button, nullptr);

    // Held down: the delete question instead of loading; cancel keeps the savegame.
    touchDown(button);
    // The touch is held for a second before it is released, which makes it a long press and not a
    // tap.
    advance(1.0, 0.05);
    touchUp();
    frame(1.0 / 60);
    // Releasing the button after the question has appeared must not count as a tap as well.
    EXPECT_TRUE(loads.empty());
    Question* q = question();
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q->getText().find("Ashford"), std::string::npos);
    q->onCancelPressed(nullptr);
    frame(1.0);
    EXPECT_NE(savetest::listed(game::SaveGameType_Slot, 4), nullptr);

    tap(tab->getButton(find(tab, "Ashford")));
    frame(1.0 / 60);
    // Town, type and slot in that order; 2 is the number of SaveGameType_Slot. A single element
    // also shows that the earlier long press loaded nothing.
    EXPECT_EQ(loads, std::vector<std::string>{"Ashford:2:4"});
}

TEST_F(SavegameTabTest, DeletingTheOnlyEntryOfTheLastSpreadShowsThePreviousSpread)
{
    // Seven towns take three pages, rounded up to four: Town6 to Town4, Town3 to Town1, Town0
    // alone, and an empty page.
    for (int i = 0; i < 7; ++i) {
        save("Town" + std::to_string(i), game::SaveGameType_Slot, i, 1600000000u + static_cast<uint32_t>(i) * 60);
    }
    SavegameTab* tab = openTab(game::scenes::SaveGameTabMode_Load);
    ASSERT_EQ(tab->getPageCount(), 4);
    tab->turnPageForward();
    // Turning moves by a whole spread of two pages, so the site goes from 0 to 2.
    EXPECT_EQ(tab->getCurrentSite(), 2);
    // Site 2 holds only the oldest town.
    SaveGame* oldest = find(tab, "Town0");
    ASSERT_NE(tab->getButton(oldest), nullptr);
    tab->askDelete(tab->getButton(oldest));
    ASSERT_NE(question(), nullptr);
    question()->onOkPressed(nullptr);
    frame(1.0);
    // The savegame must be gone from the stored ones, not just from the tab's own list.
    EXPECT_EQ(savetest::listed(game::SaveGameType_Slot, 0), nullptr);
    // Six towns fit on two pages, so site 2 no longer exists and the tab has to fall back to site
    // 0.
    EXPECT_EQ(tab->getPageCount(), 2);
    EXPECT_EQ(tab->getCurrentSite(), 0);
    EXPECT_EQ(towns(tab), (std::vector<std::string>{"Town6", "Town5", "Town4", "Town3", "Town2", "Town1"}));
    // The shown pages are the rebuilt ones, with their banners.
    size_t shown = 0;
    for (CCObject* child : tab->getChildren()->data()) {
        for (CCLayer* page : tab->getPages()) {
            // Counts only children that are in the tab's current page list. An old page left on
            // display would not count, and the sum would stay below 2.
            shown += child == page ? 1 : 0;
        }
    }
    EXPECT_EQ(shown, 2u);
    EXPECT_NE(tab->getButton(find(tab, "Town6")), nullptr);
    EXPECT_NE(tab->getButton(find(tab, "Town1")), nullptr);
}

TEST_F(SavegameTabTest, WithEverySlotUsedTheSlotBookOffersDamagedSlotsAndOverwritesTheChosenOne)
{
    game::UserProfile::getInstance()->setFinishedTutorial(true);
    for (int slot = 0; slot < ScenarioSelectionTab::kSlotCount; ++slot) {
        // Slot 5 is kept free of a good savegame because it gets a damaged one below. All slots
        // are then occupied, and a new scenario cannot simply take a free one.
        if (slot != 5) {
            save("Town" + std::to_string(slot), game::SaveGameType_Slot, slot, 1600000000u + slot);
        }
    }
    world->dir.write("savegames/save05/save", "not a savegame");
    std::vector<std::string> loads;
    ScenarioSelectionTab::setGameLoadingScene([&](game::Scenario* s, int type, int slot) {
        loads.push_back(std::to_string(type) + ":" + std::to_string(slot));
        delete s;
        return static_cast<CCScene*>(nullptr);
    });
    book = BookMenu::node();
    ScenarioSelectionTab* scenarios = ScenarioSelectionTab::create(book, true);
    book->addTab(scenarios);
    book->showTab(0, 0);
    stack->pushUiState(book);
    frame(0.5);
    ASSERT_FALSE(scenarios->getScenarios().empty());
    CCMenuItem* banner = scenarios->getButton(scenarios->getScenarios()[0]);
    ASSERT_NE(banner, nullptr);
    banner->activate();
    ASSERT_NE(scenarios->getInfoScreen(), nullptr);
    // With no free slot this must open the slot choice instead of loading, which the empty list of
    // loads confirms.
    scenarios->loadScenario();
    frame(0.5);
    EXPECT_TRUE(loads.empty());

    // The slot book is on top, listing the damaged slot too.
    auto* slotBook = dynamic_cast<BookMenu*>(stack->getUiStates().back());
    ASSERT_NE(slotBook, nullptr);
    auto* choice = dynamic_cast<SavegameTab*>(slotBook->getCurrentTab());
    // The scenario book is a BookMenu as well; only the kind of its current tab proves that the
    // book on top is the slot choice.
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->getMode(), game::scenes::SaveGameTabMode_ChooseSlot);
    ASSERT_EQ(choice->getSaveGames().size(), 12u);
    SaveGame* damaged = nullptr;
    for (SaveGame* s : choice->getSaveGames()) {
        // No null check is needed here: the twelve entries are all savegames, as every slot is in
        // use and no empty entry is listed.
        if (s->isCorrupt()) damaged = s;
    }
    ASSERT_NE(damaged, nullptr);
    // A damaged savegame still has to know its slot, because that number decides where the new
    // game goes.
    EXPECT_EQ(damaged->getSlot(), 5);
    // An entry has a button only while its spread is shown, so the pages are turned until the
    // damaged one appears, wherever it is sorted.
    while (!choice->getButton(damaged)) {
        choice->turnPageForward();
    }
    // Choosing asks first; cancel leaves everything as it was.
    book = slotBook;
    choice->getButton(damaged)->activate();
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->getText(), "T_GAME_QUESTION_OVERRIDE");
    question()->onCancelPressed(nullptr);
    frame(0.5);
    EXPECT_TRUE(loads.empty());
    // The cancelled question must leave the entry usable, so the same one is chosen again.
    choice->getButton(damaged)->activate();
    question()->onOkPressed(nullptr);
    frame(1.0);
    // One load in all, with the type for slots and the damaged savegame's slot 5.
    EXPECT_EQ(loads, std::vector<std::string>{"2:5"});
}

TEST_F(SavegameTabTest, SaveModeSavesOverAnEntryOrIntoTheFirstSlotWithoutFiles)
{
    save("Ashford", game::SaveGameType_Slot, 1, 1600000000u);
    save("", game::SaveGameType_Autosave, 0, 1600000100u);
    // Slot 0 holds a damaged savegame: the empty entry must not take it.
    world->dir.write("savegames/save00/save", "not a savegame");
    std::vector<std::string> saves;
    game::scenes::MapSceneLink link;
    link.save = [&](int type, int slot) {
        saves.push_back(std::to_string(type) + ":" + std::to_string(slot));
        // The link only records the call and reports success. No file is written, so the second
        // tab below lists the same savegames as the first.
        return true;
    };
    SavegameTab* tab = openTab(game::scenes::SaveGameTabMode_Save, &link);
    ASSERT_EQ(tab->getSaveGames().back(), nullptr);
    // The autosave cannot be overwritten from here.
    SaveGame* autosave = nullptr;
    for (SaveGame* s : tab->getSaveGames()) {
        // The null check is needed because the last entry in save mode is the empty one.
        if (s && s->getType() == game::SaveGameType_Autosave) autosave = s;
    }
    ASSERT_NE(autosave, nullptr);
    EXPECT_FALSE(tab->getButton(autosave)->getIsEnabled());

    tab->saveToSlot(nullptr);
    // Null stands for the empty entry. Slot 0 has damaged files and slot 1 holds Ashford, so slot
    // 2 is the first without files.
    EXPECT_EQ(saves, std::vector<std::string>{"2:2"});
    keepCapture("save");

    SavegameTab* again = openTab(game::scenes::SaveGameTabMode_Save, &link);
    again->getButton(find(again, "Ashford"))->activate();
    ASSERT_NE(question(), nullptr);
    question()->onOkPressed(nullptr);
    // After the question is confirmed, the save goes to Ashford's own slot 1, not to a free one.
    EXPECT_EQ(saves, (std::vector<std::string>{"2:2", "2:1"}));
}

namespace {

using SavegameTabScreenTest = testsupport::OnTestScreen<SavegameTabTest>;

// The thumbnail sits inside its banner's frame on every screen: nothing of it shows below or
// above the banner's pieces.
TEST_P(SavegameTabScreenTest, TheThumbnailSitsInsideItsBanner)
{
    // A wide red picture, as the map's thumbnails are.
    save("Ashford", game::SaveGameType_Slot, 0, 1600000000u, jpeg(96, 64, 220, 30, 30));
    SavegameTab* tab = openTab(game::scenes::SaveGameTabMode_Load);
    settleLoaders(20);
    auto* button = static_cast<util::MenuItemSpriteExt*>(tab->getButton(find(tab, "Ashford")));
    ASSERT_NE(button, nullptr);
    CCNode* banner = button->getNormalImage();
    CCNode* placeholder = banner->getChildByTag(SavegameTab::kPlaceholderTag);
    ASSERT_NE(placeholder, nullptr);
    // Fatal, because the first child is taken right after this.
    ASSERT_EQ(placeholder->getChildrenCount(), 1u);
    auto* picture = static_cast<CCNode*>(placeholder->getChildren()->objectAtIndex(0));
    // The screen's name keeps the captures of the two runs apart.
    keepCapture(std::string("thumbnail-") + GetParam().name);

    // The banner's pieces stand 2 points up in the banner node, as high as the node.
    const float bannerHeight = banner->getContentSize().height;
    const CCPoint bannerBottom = banner->convertToWorldSpace(CCPoint(0, 2));
    const CCPoint bannerTop = banner->convertToWorldSpace(CCPoint(0, 2 + bannerHeight));
    const CCSize size = picture->getContentSize();
    // Both corners are converted to world coordinates like the banner's edges, so the comparisons
    // hold at any screen scale.
    const CCPoint low = picture->convertToWorldSpace(CCPoint(0, 0));
    const CCPoint high = picture->convertToWorldSpace(CCPoint(size.width, size.height));
    EXPECT_GE(low.y, bannerBottom.y + 1) << "above the banner's lower border";
    EXPECT_LE(high.y, bannerTop.y - 1) << "below its upper border";
    // Keeps the two border checks from passing with a tiny picture: in a banner 50 points high the
    // thumbnail must be more than 40 high.
    EXPECT_GT(high.y - low.y, 0.8f * (bannerTop.y - bannerBottom.y)) << "nearly as high as the banner";

    // On the screen: red just inside the picture's lower edge, none just below the banner.
    const float x = (low.x + high.x) / 2;
    // Two points above the edge, so that blending along the border does not affect the colour.
    const testsupport::Rgba inside = at(x, low.y + 2);
    EXPECT_GT(inside.r, 150);
    EXPECT_LT(inside.g, 90);
    for (float below = 1; below <= 4; ++below) {
        const testsupport::Rgba px = at(x, bannerBottom.y - below);
        // The picture is 220, 30, 30. All three channels are tested, so a bright background, whose
        // green and blue are high too, is not taken for red.
        EXPECT_FALSE(px.r > 150 && px.g < 90 && px.b < 90) << below << " points below the banner";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SavegameTabScreenTest,
                         testing::Values(testsupport::kPhoneScreen, testsupport::kTabletScreen),
                         testsupport::testScreenName);

}  // namespace
