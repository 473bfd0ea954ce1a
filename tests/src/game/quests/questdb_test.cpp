/*
 * Checks the quest database reader by handing it XML held in memory and comparing the quests it
 * makes. The fixture installs a file reader that looks names up in its map, so a test fills the
 * map first and then calls load(), which answers null when the database is refused. The tests go
 * through attribute defaults and groups, refused input, skipped includes, and a second read that
 * may hand out the quests of an earlier one. The last test covers the number and operator parsing
 * and needs no files.
 */
#include "game/quests/questdb.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quest_test_kinds.h"
#include "test_support.h"

using namespace game;
using testsupport::LogCapture;

namespace {

// Files served to the parser from memory.
class QuestDbFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda looks at the map when it is called, not when it is installed, so a test can
        // change a file between two loads and the next load sees it.
        QuestDB_XmlParser::setFileReader([this](std::string const& name, std::string* out) {
            auto it = files.find(name);
            // A name that is not in the map counts as a file that cannot be read; this is how the
            // tests stand in for a missing file.
            if (it == files.end()) return false;
            *out = it->second;
            return true;
        });
    }

    std::unique_ptr<QuestDB> load(std::string const& name = "quests.xml")
    {
        return std::unique_ptr<QuestDB>(QuestDB::load(name));
    }

    questtest::TestKinds kinds;
    std::map<std::string, std::string> files;
};

// Nearly each odd value here has its expectation in the first test: a start mode nobody knows,
// TRUE in capitals, a misspelt group, a timeout with a unit, a doubled and an empty key, and two
// quests with one id.
const char* kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<questdb>
  <quest id="first" title="T_FIRST" start="bogus" repeatable="true" visible="TRUE"/>
  <group avatar="smith">
    <quest id="grouped" repeatable="yes" start="instant" ticket="false">
      <objectivs><flag/></objectivs>
      <objectives operator="or" timeout="30.5s">
        <flag count="0"/>
        <flag count="3"/>
        <flag/>
      </objectives>
      <requires><key key="a"/><key key="a"/><key key="b"/><key key=""/></requires>
      <onSuccess notification="T_DONE"><note text="yay"/><note text=""/></onSuccess>
      <rewards><note text="gold" finishes="1"/></rewards>
    </quest>
    <include file="more.xml"/>
    <quest id="own" avatar="baker" repeatable="instant" finish="instant"/>
  </group>
  <quest id="after" isKeyQuest="true"/>
  <quest id="first" title="T_SECOND"/>
  <group/>
  <quest id="nogroup"/>
</questdb>
)";

const char* kIncluded = R"(<questdb>
  <quest id="inc1"/>
  <group avatar="miller"><quest id="inc2"/></group>
</questdb>)";

// Keeps database order and repeated ids, so comparing the result checks order and count together.
std::vector<std::string> ids(QuestDB const& db)
{
    std::vector<std::string> out;
    for (Quest* quest : db.getQuests()) out.push_back(quest->id);
    return out;
}

TEST_F(QuestDbFiles, FixtureReadsAttributesGroupsAndIncludesInPlace)
{
    files["quests.xml"] = kFixture;
    files["more.xml"] = kIncluded;
    auto db = load();
    ASSERT_TRUE(db);
    // inc1 and inc2 stand between grouped and own because the include element stands there. The
    // second quest called first stays in the list although findQuest() does not reach it.
    EXPECT_EQ(ids(*db),
              (std::vector<std::string>{"first", "grouped", "inc1", "inc2", "own", "after", "first", "nogroup"}));

    Quest* first = db->findQuest("first");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, "T_FIRST");  // the first of two equal ids
    // An unknown start value does not fail the load; it selects the custom mode.
    EXPECT_EQ(first->startMode, Quest::Start_Custom);
    EXPECT_EQ(first->repeatMode, Quest::Repeat_Custom);
    // Only the exact lower-case word counts as true, so TRUE reads as false.
    EXPECT_FALSE(first->visible);
    EXPECT_TRUE(first->finishesInstantly());
    EXPECT_EQ(first->avatar, "");

    Quest* grouped = db->findQuest("grouped");
    EXPECT_EQ(grouped->avatar, "smith");
    // The value yes is neither true nor instant and leaves the quest not repeatable, where true
    // gave Repeat_Custom above.
    EXPECT_EQ(grouped->repeatMode, Quest::Repeat_No);
    EXPECT_EQ(grouped->startMode, Quest::Start_Instant);
    EXPECT_FALSE(grouped->ticket);
    EXPECT_EQ(grouped->objectivesOperator, QuestOperator_Or);
    // The timeout is written 30.5s; reading stops at the unit and keeps 30.5.
    EXPECT_FLOAT_EQ(grouped->objectivesTimeout, 30.5f);
    // count 0 dropped, the misspelt group ignored with its child
    ASSERT_EQ(grouped->objectives.size(), 2u);
    // The flag with count 3 was second in the XML and moves to index 0 because the one with count
    // 0 is gone.
    EXPECT_FLOAT_EQ(grouped->objectives[0]->getTargetValue(), 3.0f);
    // Four keys are listed: the second a adds nothing to the set and the empty one is left out.
    EXPECT_EQ(grouped->requiredKeys, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(grouped->successNotification, "T_DONE");
    // Of the two notes, the one with empty text makes no action.
    EXPECT_EQ(grouped->successActions.size(), 1u);
    EXPECT_TRUE(grouped->finishesInstantly());

    // included files start without a group avatar and keep their own
    EXPECT_EQ(db->findQuest("inc1")->avatar, "");
    EXPECT_EQ(db->findQuest("inc2")->avatar, "miller");
    EXPECT_EQ(db->findQuest("own")->avatar, "baker");
    EXPECT_EQ(db->findQuest("own")->repeatMode, Quest::Repeat_Instant);
    EXPECT_TRUE(db->findQuest("own")->finishInstantly);
    // the group's end does not clear its avatar; the next group does
    EXPECT_EQ(db->findQuest("after")->avatar, "smith");
    EXPECT_TRUE(db->findQuest("after")->keyQuest);
    EXPECT_EQ(db->findQuest("nogroup")->avatar, "");
    EXPECT_EQ(db->findQuest("missing"), nullptr);
}

TEST_F(QuestDbFiles, BadInputGivesNullAndALogLine)
{
    // The logged text must appear in the log beside the file name, so that a refusal names the
    // culprit and not just the file.
    struct Case {
        const char* what;
        const char* xml;
        const char* logged;
    } const cases[] = {
        {"malformed", "<questdb><quest id='a'></questdb>", "quests.xml"},
        {"unknown objective", "<questdb><quest><objectives><flagg/></objectives></quest></questdb>", "<flagg>"},
        {"unknown reward", "<questdb><quest><rewards><gold/></rewards></quest></questdb>", "<gold>"},
        {"unknown operator", "<questdb><quest><objectives operator='xor'/></quest></questdb>", "xor"},
        {"nested quest", "<questdb><quest><quest/></quest></questdb>", "<quest>"},
        {"quest outside questdb", "<quest/>", "<quest>"},
        {"questdb inside questdb", "<questdb><questdb/></questdb>", "<questdb>"},
        {"group in group", "<questdb><group><group/></group></questdb>", "<group>"},
        {"key outside requires", "<questdb><quest><key key='a'/></quest></questdb>", "<key>"},
        {"objectives outside quest", "<questdb><objectives/></questdb>", "<objectives>"},
        {"include in quest", "<questdb><quest><include file='x'/></quest></questdb>", "<include>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        files["quests.xml"] = c.xml;
        // A new capture for each case keeps a line logged for an earlier case from satisfying this
        // one.
        LogCapture log;
        EXPECT_EQ(load(), nullptr);
        EXPECT_TRUE(log.contains("quests.xml")) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
    }
    LogCapture log;
    EXPECT_EQ(load("absent.xml"), nullptr);
    EXPECT_TRUE(log.contains("absent.xml"));
}

TEST_F(QuestDbFiles, BadIncludesAreSkippedAndReadingGoesOn)
{
    // The includes here fail in different ways: the file itself, a loop of two files, broken XML,
    // a missing file, a chain that is too deep and no file name. Quest z comes last to show that
    // reading got past them all.
    files["quests.xml"] =
        "<questdb><quest id='a'/><include file='quests.xml'/><include file='loop1.xml'/>"
        "<include file='broken.xml'/><include file='missing.xml'/><include file='deep0.xml'/>"
        "<include/><quest id='z'/></questdb>";
    files["loop1.xml"] = "<questdb><quest id='l1'/><include file='loop2.xml'/></questdb>";
    files["loop2.xml"] = "<questdb><quest id='l2'/><include file='loop1.xml'/></questdb>";
    files["broken.xml"] = "<questdb><quest id='b1'/><quest id='b2'></questdb>";
    // Each file holds one quest and includes the next, so deep0.xml gives d0 and leads to
    // deep1.xml. With 20 files, kMaxIncludeDepth must stay at 20 or below for the expected ids to
    // exist.
    for (int i = 0; i < 20; ++i) {
        files["deep" + std::to_string(i) + ".xml"] = "<questdb><quest id='d" + std::to_string(i) +
                                                     "'/><include file='deep" + std::to_string(i + 1) +
                                                     ".xml'/></questdb>";
    }
    LogCapture log;
    auto db = load();
    ASSERT_TRUE(db);
    std::vector<std::string> got = ids(*db);
    // l2 is followed by b1 because loop1.xml is not entered a second time. From broken.xml the
    // quest completed before the error stays, and b2, which is never closed, does not.
    std::vector<std::string> want{"a", "l1", "l2", "b1"};
    for (int i = 0; i < QuestDB_XmlParser::kMaxIncludeDepth; ++i) want.push_back("d" + std::to_string(i));
    want.push_back("z");
    EXPECT_EQ(got, want);
    EXPECT_TRUE(log.contains("already being read"));
    EXPECT_TRUE(log.contains("deeper"));
    EXPECT_TRUE(log.contains("missing.xml"));
}

// A database read again shares the quests parsed before only while every file that parse
// read (the database and its includes) still reads the same and the kinds are the same.
TEST_F(QuestDbFiles, ReadingAgainSharesTheQuestsUntilAFileOrKindChanges)
{
    // The change is made between two loads; shared says whether both then hand out the same quest
    // objects, and ids is what the second load must list.
    struct Case {
        const char* what;
        std::function<void(std::map<std::string, std::string>&)> change;
        bool shared;
        std::vector<std::string> ids;
    } const cases[] = {
        {"nothing changed", [](std::map<std::string, std::string>&) {}, true, {"a", "inc", "z"}},
        {"the database changed",
         [](std::map<std::string, std::string>& f) { f["quests.xml"] = "<questdb><quest id='new'/></questdb>"; },
         false,
         {"new"}},
        {"an include changed",
         [](std::map<std::string, std::string>& f) { f["more.xml"] = "<questdb><quest id='inc2'/></questdb>"; },
         false,
         {"a", "inc2", "z"}},
        {"an include went missing",
         [](std::map<std::string, std::string>& f) { f.erase("more.xml"); },
         false,
         {"a", "z"}},
        {"a missing include appeared",
         [](std::map<std::string, std::string>& f) { f["gone.xml"] = "<questdb><quest id='back'/></questdb>"; },
         false,
         {"a", "inc", "back", "z"}},
        {"a kind was registered",
         [](std::map<std::string, std::string>&) {
             // Registering and unregistering leaves the same kinds as before, yet sharing must
             // end: the act of registering counts, not the resulting set.
             QuestDB_XmlParser::registerObjective("extra", [] { return new questtest::FlagObjective(); });
             QuestDB_XmlParser::unregisterObjective("extra");
         },
         false,
         {"a", "inc", "z"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case put in, such as gone.xml.
        files.clear();
        // gone.xml is included but absent at first, so a file that could not be read must be
        // remembered too; otherwise its later appearance would go unnoticed.
        files["quests.xml"] =
            "<questdb><quest id='a'/><include file='more.xml'/><include file='gone.xml'/><quest id='z'/></questdb>";
        files["more.xml"] = "<questdb><quest id='inc'/></questdb>";
        auto first = load();
        ASSERT_TRUE(first);
        EXPECT_EQ(ids(*first), (std::vector<std::string>{"a", "inc", "z"}));
        c.change(files);
        auto again = load();
        ASSERT_TRUE(again);
        // Quest pointers are compared, and both databases are still alive, so equal means the very
        // same objects and not a reused address.
        EXPECT_EQ(c.shared, again->getQuests() == first->getQuests());
        // Each database keeps its quests alive on its own, in either order of release.
        first.reset();
        EXPECT_EQ(ids(*again), c.ids);
        auto third = load();
        ASSERT_TRUE(third);
        again.reset();
        EXPECT_EQ(ids(*third), c.ids);
    }
}

// A failed read leaves nothing behind to be shared: the next read parses (and logs) again.
TEST_F(QuestDbFiles, AFailedReadIsNotShared)
{
    files["quests.xml"] = "<questdb><quest id='a'></questdb>";
    // The second round must log again; a remembered failure would answer null silently.
    for (int i = 0; i < 2; ++i) {
        LogCapture log;
        EXPECT_EQ(load(), nullptr);
        EXPECT_TRUE(log.contains("not well-formed"));
    }
    files["quests.xml"] = "<questdb><quest id='a'/></questdb>";
    auto db = load();
    ASSERT_TRUE(db);
    EXPECT_EQ(ids(*db), std::vector<std::string>{"a"});
}

// Reading takes the longest plain decimal start: 0x10 gives 0 because it stops at the x, and 1e3
// gives 1 because exponents are not read. Twenty nines are held at 1e9.
TEST(QuestDbNumbers, LeadingNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"12", true, 12},   {"12abc", true, 12},
        {"1.5", true, 1.5}, {"-3", true, -3},
        {" 7", true, 7},    {".5", true, 0.5},
        {"abc", false, 0},  {"", false, 0},
        {"-", false, 0},    {"nan", false, 0},
        {"inf", false, 0},  {"0x10", true, 0},
        {"1e3", true, 1},   {"99999999999999999999", true, 1e9},
    };
    for (Case const& c : cases) {
        // No case expects -1, so a call that answers true without storing a value is caught.
        double v = -1;
        EXPECT_EQ(parseLeadingNumber(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(QuestDB_XmlParser::parseOperator("and"), QuestOperator_And);
    EXPECT_EQ(QuestDB_XmlParser::parseOperator("or_not"), QuestOperator_OrNot);
    // Operator names are case-sensitive, and -1 marks an unknown one.
    EXPECT_EQ(QuestDB_XmlParser::parseOperator("AND"), -1);
}

}  // namespace
