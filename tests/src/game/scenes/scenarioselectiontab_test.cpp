// The scenario book's tabs: pages of three banners, the prestige lock, the tutorial question,
// and playing into a free slot (never a damaged one) or through the slot choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/savegames/scenario.h"
#include "game/scenes/bookmenu.h"
#include "game/scenes/hintscreen.h"
#include "game/scenes/question.h"
#include "game/scenes/scenarioselectiontab.h"
#include "savegame_test_support.h"
#include "ui_test_support.h"
#include "util/menuitemspriteext.h"
#include "zklang/zklang.h"

using namespace cocos2d;
using game::Scenario;
using game::scenes::BookMenu;
using game::scenes::Question;
using game::scenes::ScenarioSelectionTab;
using game::scenes::UiStack;

namespace {

// A scenario row: map file, price, number (1 and above: the scenario tab), category.
std::string row(const std::string& map, int price = 0, int number = 1, const std::string& category = "")
{
    // Nine fields, with the category sixth, the number seventh, the eighth left empty and the
    // price last: row("scenario_rich.tmm", 200) ends in ";;1;;200". The closing newline lets a
    // test join rows with +.
    return map + ";T_SCENARIO_MEADOW;T_SCENARIO_MEADOW_SUB;banner_meadow.png;T_SCENARIO_MEADOW_INFO;" + category + ";" +
           std::to_string(number) + ";;" + std::to_string(price) + "\n";
}

// Gives each test a temporary bundle, a savegame world and an empty UI stack. A test calls
// writeTable first and openTab after it, because the tab's list comes from the table.
class ScenarioTabTest : public testsupport::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        namespace fs = std::filesystem;
        // The generated bundle with a scenario table of the test's own.
        for (const auto& entry : fs::directory_iterator(KELMORA_BUNDLE_DIR)) {
            // "maps" is left out so that writeTable creates a real folder in the temporary bundle.
            // Were it linked like the rest, the write would go through the link and overwrite the
            // generated table.
            if (entry.path().filename() != "maps") {
                fs::create_directory_symlink(entry.path(), fs::path(bundle.path()) / entry.path().filename());
            }
        }
        // Set before the parser runs, since the parser gets only the relative name "l10n".
        CCFileUtils::setResourcePath(bundle.path() + "/");
        zkutil::LanguageParserOSXStrings parser;
        ASSERT_TRUE(parser.loadLanguage("l10n"));
        world = std::make_unique<savetest::World>();
        // The tests read and set the profile's prestige stock through this object, while the tab
        // uses its own lookup; the purchase test checks that both see the same 50.
        prestige = std::make_unique<game::eco::Resource>(30, "prestige", 0x0901, 1, 1, 1.0f);
        stack = UiStack::node();
        scene->addChild(stack);
    }
    void TearDown() override
    {
        // Both hooks are static and outlive the test, while the lambdas set in them capture the
        // test's locals by reference. Left in place, they would refer to dead variables in the
        // next test.
        ScenarioSelectionTab::setGameLoadingScene(nullptr);
        ScenarioSelectionTab::setSlotChoice(nullptr);
        // The UI goes first, and one more frame runs while the profile, the world and the strings
        // still exist, so anything the nodes do on leaving still finds them.
        stack->popAllUiStates();
        scene->removeAllChildrenWithCleanup(true);
        frame(0);
        // The profile goes before the resource, because its stock was asked for with that
        // resource's pointer.
        game::UserProfile::purgeInstance();
        prestige.reset();
        world.reset();
        zkutil::StringTable::purgeSharedTable();
        UiTest::TearDown();
    }

    void writeTable(const std::string& rows) { bundle.write("maps/maps.csv", rows); }
    // A book with the scenario tab (or the free-play tab), pushed on the stack.
    ScenarioSelectionTab* openTab(bool scenarios = true)
    {
        // Each call makes a new book and points the member at it. The returned tab belongs to the
        // book, so it must not be used after the stack is popped. The half second lets the push
        // settle before a test taps.
        book = BookMenu::node();
        ScenarioSelectionTab* tab = ScenarioSelectionTab::create(book, scenarios);
        book->addTab(tab);
        book->showTab(0, 0);
        stack->pushUiState(book);
        frame(0.5);
        return tab;
    }
    // Sets the amount and doesn't add to it: 150 followed by 250 leaves 250.
    void setPrestige(float amount) { game::UserProfile::getInstance()->getStockFor(prestige.get())->setAmount(amount); }
    Question* question(ScenarioSelectionTab* tab)
    {
        // Looks at the tab's direct children and returns the first question, or null if none is
        // open. A test that answers one question runs frames before it looks for the next, or it
        // could get the old one again.
        for (CCObject* child : tab->getChildren()->data()) {
            if (auto* q = dynamic_cast<Question*>(child)) {
                return q;
            }
        }
        return nullptr;
    }

    // Declared first and so destroyed last, after the members that may still use files in it.
    testsupport::TempDir bundle;
    std::unique_ptr<savetest::World> world;
    std::unique_ptr<game::eco::Resource> prestige;
    // The stack and the book are plain pointers to nodes that the scene graph keeps alive; the
    // fixture doesn't delete them.
    UiStack* stack = nullptr;
    BookMenu* book = nullptr;
};

}  // namespace

TEST_F(ScenarioTabTest, ThreeBannersAPageAndAnEvenNumberOfPages)
{
    struct Case {
        int scenarios;
        int freePlay;
        size_t pages;
    };
    // Three to a page, rounded up to full spreads of two: 4 scenarios need 2 pages, 7 need 3 and
    // get 4, 3 need 1 and get 2, and an empty list still gets 2. The free-play rows must not add
    // to the count of scenarios.
    const Case cases[] = {{0, 2, 2}, {4, 1, 2}, {7, 0, 4}, {3, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenarios);
        // Number 1 would place this row among the scenarios, so its category "test" alone must
        // keep it out; otherwise the list would be one longer than c.scenarios.
        std::string rows = row("scenario_test.tmm", 0, 1, "test");
        for (int i = 0; i < c.scenarios; ++i) rows += row("scenario_" + std::to_string(i) + ".tmm");
        for (int i = 0; i < c.freePlay; ++i) rows += row("sandbox_" + std::to_string(i) + ".tmm", 0, 0);
        writeTable(rows);
        ScenarioSelectionTab* tab = openTab();
        EXPECT_EQ(static_cast<size_t>(c.scenarios), tab->getScenarios().size());
        EXPECT_EQ(c.pages, tab->getPages().size());
        // Empties the stack so that the next case opens its book alone, with the table written for
        // it.
        stack->popAllUiStates();
        frame(0);
    }
}

// The new marker reaches up into the title's line: a long title of a new scenario stands left of
// it, whole; a played scenario's title, without the marker, stays in the middle.
TEST_F(ScenarioTabTest, ANewScenariosTitleEndsWhereItsMarkerBegins)
{
    std::string const tournament =
        "scenario_long.tmm;T_SCENARIO_TOURNAMENT;T_SCENARIO_MEADOW_SUB;banner_meadow.png;"
        "T_SCENARIO_MEADOW_INFO;;1;;0\n";
    writeTable(tournament +
               "scenario_played.tmm;T_SCENARIO_TOURNAMENT;T_SCENARIO_MEADOW_SUB;banner_meadow.png;"
               "T_SCENARIO_MEADOW_INFO;;2;;0\n");
    // Done before the tab opens, so that the page is built with one new and one played scenario.
    game::UserProfile::getInstance()->setPlayed("scenario_played.tmm");
    ScenarioSelectionTab* tab = openTab();
    ASSERT_EQ(2u, tab->getScenarios().size());
    CCLayer* page = tab->getPages().at(0);
    // Collects the labels that are direct children of the page. The count of two below makes sure
    // that only the titles were caught; their order is taken to be that of the scenarios.
    std::vector<CCLabelTTF*> titles;
    for (CCObject* child : page->getChildren()->data()) {
        if (auto* label = dynamic_cast<CCLabelTTF*>(child)) titles.push_back(label);
    }
    ASSERT_EQ(2u, titles.size());
    float const pageWidth = page->getContentSize().width;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CCLabelTTF* title = titles[i];
        CCMenuItem* button = tab->getButton(tab->getScenarios()[i]);
        ASSERT_NE(nullptr, button);
        // The content size ignores the node's own scale, so it is multiplied in: a title 300 wide
        // at scale 0.8 reaches 120 to each side of its position.
        float const halfTitle = title->getContentSize().width * title->getScale() / 2;
        CCNode* marker = nullptr;
        for (CCObject* child : button->getChildren()->data()) {
            auto* node = static_cast<CCNode*>(child);
            // The marker has no tag to look for, so it is known by its z-order of 100 among the
            // button's children.
            if (node->getZOrder() == 100) marker = node;
        }
        if (i == 1) {
            EXPECT_EQ(nullptr, marker) << "played";
            EXPECT_FLOAT_EQ(pageWidth / 2, title->getPosition().x);
            continue;
        }
        ASSERT_NE(nullptr, marker);
        // The left edge is the position less the anchor's share of the width: at x 200, anchor 0.5
        // and width 40 it is 180. Marker and title have different parents, so both edges are
        // turned into world coordinates before they are compared.
        CCPoint const markerLeft = button->convertToWorldSpace(
            CCPoint(marker->getPosition().x - marker->getAnchorPoint().x * marker->getContentSize().width, 0));
        CCPoint const titleRight = page->convertToWorldSpace(CCPoint(title->getPosition().x + halfTitle, 0));
        EXPECT_LE(titleRight.x, markerLeft.x + 0.01f);
        EXPECT_GE(title->getPosition().x - halfTitle, -0.01f) << "inside the page";
    }
}

TEST_F(ScenarioTabTest, ALockedScenarioIsBoughtWithPrestige)
{
    writeTable(row("scenario_rich.tmm", 200));
    setPrestige(150);
    ScenarioSelectionTab* tab = openTab();
    ASSERT_EQ(1u, tab->getScenarios().size());
    Scenario* rich = tab->getScenarios()[0];
    CCMenuItem* button = tab->getButton(rich);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->getChildByTag(ScenarioSelectionTab::kLockTag), nullptr);

    // Too little prestige: the question offers only cancel.
    button->activate();
    Question* q = question(tab);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->getOkButton()->getIsVisible());
    EXPECT_TRUE(q->getCancelButton()->getIsVisible());
    // Refusing must cost nothing: the stock is still 150 afterwards. The half second lets the
    // question leave, so that the next search finds the new one.
    q->onCancelPressed(nullptr);
    frame(0.5);
    EXPECT_EQ(150.f, game::UserProfile::getInstance()->getStockFor(prestige.get())->getAmount());

    // The tab isn't reopened, so the price of 200 has to be checked against the stock at the tap
    // and not when the banner was built.
    setPrestige(250);
    button->activate();
    q = question(tab);
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(q->getOkButton()->getIsVisible());
    q->onOkPressed(nullptr);
    frame(0.5);
    // The same button loses its lock without the page being rebuilt, and 250 - 200 leaves 50.
    EXPECT_EQ(nullptr, button->getChildByTag(ScenarioSelectionTab::kLockTag));
    EXPECT_EQ(50, ScenarioSelectionTab::availablePrestige());
    // Saved: a fresh profile knows it.
    game::UserProfile::purgeInstance();
    EXPECT_TRUE(game::UserProfile::getInstance()->hasBoughtScenario("scenario_rich.tmm"));
    EXPECT_EQ(50.f, game::UserProfile::getInstance()->getStockFor(prestige.get())->getAmount());
    // The banner now opens the information window.
    button->activate();
    EXPECT_NE(tab->getInfoScreen(), nullptr);
    EXPECT_EQ(tab->getNextScenario(), rich);
}

TEST_F(ScenarioTabTest, BeforeTheTutorialAScenarioAsksToSkipIt)
{
    writeTable(row("Tutorial.tmm", 0, 1) + row("scenario_a.tmm"));
    ScenarioSelectionTab* tab = openTab();
    ASSERT_EQ(2u, tab->getScenarios().size());
    Scenario* chosen = tab->getScenarios()[1];
    struct Case {
        bool ok;
        std::string expectedMap;
    };
    // OK leads to the tutorial in place of the chosen scenario and leaves the tutorial unfinished.
    // Cancel goes on to the chosen scenario and marks the tutorial as finished, which is why each
    // round resets that flag first.
    for (const Case& c : {Case{true, "Tutorial.tmm"}, Case{false, "scenario_a.tmm"}}) {
        SCOPED_TRACE(c.ok);
        game::UserProfile::getInstance()->setFinishedTutorial(false);
        tab->getButton(chosen)->activate();
        Question* q = question(tab);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ("T_GAME_QUESTION_SKIPTUTORIAL", q->getText());
        if (c.ok) {
            q->onOkPressed(nullptr);
        } else {
            q->onCancelPressed(nullptr);
        }
        frame(0.5);
        ASSERT_NE(tab->getInfoScreen(), nullptr);
        ASSERT_NE(tab->getNextScenario(), nullptr);
        EXPECT_EQ(c.expectedMap, tab->getNextScenario()->getMapFile());
        EXPECT_EQ(!c.ok, game::UserProfile::getInstance()->hasFinishedTutorial());
        tab->closeInfoScreen();
        frame(0.5);
    }
}

TEST_F(ScenarioTabTest, PlayTakesAFreeSlotNeverADamagedOne)
{
    writeTable(row("scenario_a.tmm"));
    // With the tutorial finished no question comes between the banner and the information window.
    game::UserProfile::getInstance()->setFinishedTutorial(true);
    // Slot 0 holds a damaged savegame, slot 1 a good one.
    world->dir.write("savegames/save00/save", "not a savegame");
    std::unique_ptr<game::GameInstance> g = savetest::makeBareGame("Ashford", 8);
    ASSERT_TRUE(savetest::saveTo(*g, game::SaveGameType_Slot, 1));

    std::vector<std::string> loads;
    // Stands in for the loading scene and notes each call as map:type:slot. It receives the
    // scenario as its own and so deletes it; the null scene means there is nothing to switch to.
    ScenarioSelectionTab::setGameLoadingScene([&](Scenario* s, int type, int slot) {
        loads.push_back(s->getMapFile() + ":" + std::to_string(type) + ":" + std::to_string(slot));
        delete s;
        return static_cast<CCScene*>(nullptr);
    });
    ScenarioSelectionTab* tab = openTab();
    Scenario* a = tab->getScenarios()[0];
    EXPECT_FALSE(game::UserProfile::getInstance()->hasPlayed("scenario_a.tmm"));
    tab->getButton(a)->activate();
    ASSERT_NE(tab->getInfoScreen(), nullptr);
    tab->loadScenario();
    // Slot 0 is damaged and slot 1 is taken, so the first free one is 2, the last number of the
    // entry. Had the damaged slot counted as free, the entry would end in 0.
    EXPECT_EQ(loads, std::vector<std::string>{"scenario_a.tmm:2:2"});
    EXPECT_TRUE(game::UserProfile::getInstance()->hasPlayed("scenario_a.tmm"));
}

TEST_F(ScenarioTabTest, WithEverySlotUsedPlayOpensTheSlotChoice)
{
    writeTable(row("scenario_a.tmm"));
    game::UserProfile::getInstance()->setFinishedTutorial(true);
    std::unique_ptr<game::GameInstance> g = savetest::makeBareGame("Ashford", 8);
    // Fills every slot, so the search for a free one must fail.
    for (int slot = 0; slot < ScenarioSelectionTab::kSlotCount; ++slot) {
        ASSERT_TRUE(savetest::saveTo(*g, game::SaveGameType_Slot, slot));
    }
    int loads = 0, choices = 0;
    ScenarioSelectionTab::setGameLoadingScene([&](Scenario* s, int, int) {
        ++loads;
        delete s;
        return static_cast<CCScene*>(nullptr);
    });
    ScenarioSelectionTab::setSlotChoice([&](ScenarioSelectionTab*) { ++choices; });
    ScenarioSelectionTab* tab = openTab();
    tab->getButton(tab->getScenarios()[0])->activate();
    tab->loadScenario();
    // loadScenario stops at the choice: it calls the slot hook once and starts no load until a
    // slot is named.
    EXPECT_EQ(0, loads);
    EXPECT_EQ(1, choices);
    // The chosen slot loads the scenario into it.
    tab->loadScenarioForSlot(game::SaveGameType_Slot, 7);
    EXPECT_EQ(1, loads);
}

namespace {

using ScenarioInfoTest = testsupport::OnTestScreen<ScenarioTabTest>;

// The screen box of what a node and its children draw (their content boxes).
CCRect drawnBox(CCNode* node)
{
    // Tells whether the box holds anything yet. Joining the first rectangle to the empty box at
    // 0,0 would stretch the result to the screen's corner.
    bool any = false;
    CCRect box;
    std::function<void(CCNode*)> walk = [&](CCNode* n) {
        // A hidden node hides its whole branch, so its children aren't visited either.
        if (!n->getIsVisible()) return;
        // Only sprites and labels count. A layer or menu can have a content size as large as the
        // screen and draw nothing, which would make the box too big.
        if (dynamic_cast<CCSprite*>(n) || dynamic_cast<CCLabelTTF*>(n)) {
            const CCSize s = n->getContentSize();
            // Taking the minimum and the absolute difference keeps the rectangle valid if a
            // negative scale swaps the corners.
            const CCPoint a = n->convertToWorldSpace(CCPoint(0, 0));
            const CCPoint b = n->convertToWorldSpace(CCPoint(s.width, s.height));
            const CCRect r(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
            if (r.size.width > 0 && r.size.height > 0) {
                if (!any) {
                    box = r;
                } else {
                    // Joins by the outermost edges: a box from 10 to 50 and a rectangle from 30 to
                    // 90 give 10 with a width of 80.
                    const float x0 = std::min(box.origin.x, r.origin.x), y0 = std::min(box.origin.y, r.origin.y);
                    const float x1 = std::max(CCRect::CCRectGetMaxX(box), CCRect::CCRectGetMaxX(r));
                    const float y1 = std::max(CCRect::CCRectGetMaxY(box), CCRect::CCRectGetMaxY(r));
                    box = CCRect(x0, y0, x1 - x0, y1 - y0);
                }
                any = true;
            }
        }
        CCArray* children = n->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i)
            walk(static_cast<CCNode*>(children->objectAtIndex(i)));
    };
    walk(node);
    return box;
}

}  // namespace

// A scenario's information window hides the book that shrinks behind it: no strip of its pages
// (their numbers, "1/2 2/2") shows under the window, on the phone and the tablet.
TEST_P(ScenarioInfoTest, TheInformationWindowHidesTheShrunkBookWhole)
{
    // Four scenarios fill two pages, so both page numbers are there to show.
    writeTable(row("Tutorial.tmm", 0, 1) + row("scenario_a.tmm") + row("scenario_b.tmm") + row("scenario_c.tmm"));
    ScenarioSelectionTab* tab = openTab();
    advance(1.0);  // the book comes in
    game::UserProfile::getInstance()->setFinishedTutorial(true);
    tab->getButton(tab->getScenarios()[0])->activate();
    advance(1.0);  // and shrinks behind the window
    ASSERT_NE(nullptr, tab->getInfoScreen());
    const CCSize s = tab->getInfoScreen()->getContentSize();
    const CCPoint a = tab->getInfoScreen()->convertToWorldSpace(CCPoint(0, 0));
    const CCRect window(a.x, a.y, s.width, s.height);
    // Writes a picture for a person to look at only when the variable is set; the checks below
    // don't depend on it.
    if (const char* dir = std::getenv("KELMORA_CAPTURE_DIR")) {
        std::vector<unsigned char> px = testsupport::captureFrame();
        cocos2d::ccWritePNG(std::string(dir) + "/scenario-info-" + GetParam().name + ".png",
                            cocos2d::CCHeadlessGL::width(), cocos2d::CCHeadlessGL::height(), px.data());
    }
    const CCRect shrunk = drawnBox(book);

    // The origin is the lower left corner, as y counts upwards. Each of the four edges may stick
    // out by half a point, for rounding.
    EXPECT_GE(shrunk.origin.y, window.origin.y - 0.5f)
        << "the book shows " << window.origin.y - shrunk.origin.y << " points under the window";
    EXPECT_LE(CCRect::CCRectGetMaxY(shrunk), CCRect::CCRectGetMaxY(window) + 0.5f);
    EXPECT_GE(shrunk.origin.x, window.origin.x - 0.5f);
    EXPECT_LE(CCRect::CCRectGetMaxX(shrunk), CCRect::CCRectGetMaxX(window) + 0.5f);
    // Drawn: under the window's middle, below its frame's border, the same as beside the
    // window, the empty screen.
    const float y = window.origin.y - 12;
    // A window that reached the screen's lower edge would put the sample points outside the
    // picture.
    ASSERT_GT(y, 0) << "room under the window";
    const testsupport::Rgba under = at(window.origin.x + window.size.width / 2, y);
    const testsupport::Rgba beside = at(2, y);
    // The three channel differences are added up, so 12 allows for instance 4 in each.
    EXPECT_LE(std::abs(under.r - beside.r) + std::abs(under.g - beside.g) + std::abs(under.b - beside.b), 12)
        << under << " under the window, " << beside << " beside it";
    tab->closeInfoScreen();
    frame(0.5);
}

// Runs the test once for each screen; the screen's name also keeps the two captures apart.
INSTANTIATE_TEST_SUITE_P(Screens, ScenarioInfoTest,
                         testing::Values(testsupport::kPhoneScreen, testsupport::kTabletScreen),
                         testsupport::testScreenName);
