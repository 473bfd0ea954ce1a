// The notification bubble's line in every bundled language: the ticket texts a player meets
// stand whole inside the bubble when they fit it (a little shrunk at most), a text too long
// for one line stands whole on two lines broken between words, and a text too long for two
// is cut with "..." and still ends inside the bubble.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CCLabelTTF.h"
#include "game/scenes/mapscene/notification.h"
#include "game/ticket.h"
#include "mapscene_test_support.h"
#include "zklang/language_parser.h"
#include "zklang/locale.h"
#include "zklang/string_table.h"

using game::scenes::Notification;

namespace maptest {
namespace {

class TextTicket : public game::Ticket {
public:
    TextTicket(std::string line, bool withTimer)
        : Ticket(game::TicketType_QuestNew), text(std::move(line)), timed(withTimer)
    {
    }
    game::ITicketSender* getSender() const override { return nullptr; }
    const void* getData() const override { return this; }
    std::string getText() const override { return text; }
    bool hasTimer() const override { return timed; }
    float getTimerLength() const override { return timed ? 600.0f : 0.0f; }
    int getTimeLeft() const override { return timed ? 599 : 0; }
    int getTimerType() const override { return timed ? 1 : 0; }
    std::string getIcon() const override { return "notification_quest.png"; }

    std::string text;
    bool timed;
};

class NotificationTextTest : public MapSceneTest {
protected:
    void TearDown() override
    {
        zkutil::StringTable::sharedTable().clear();
        zkutil::Locale::reset();
        MapSceneTest::TearDown();
    }
    void useLanguage(std::string const& language)
    {
        zkutil::StringTable::sharedTable().clear();
        zkutil::Locale::setDeviceLocale(language, "");
        zkutil::LanguageParserOSXStrings parser;
        ASSERT_TRUE(parser.loadLanguage(std::string(KELMORA_BUNDLE_DIR) + "/l10n"));
    }
};

// A ticket's text with its placeholders filled by names of the language.
std::string ticketText(std::string const& key)
{
    return zkutil::localizeWithParams(key, {{"BUILDINGNAME", zkutil::localize("T_GAME_BUILDING_TAXCOLLECTOR")},
                                            {"RESSOURCE", zkutil::localize("T_GAME_RESSOURCE_GOLD")},
                                            {"NEED", zkutil::localize("T_GAME_NEED_NAME_FOOD")}});
}

TEST_F(NotificationTextTest, TicketTextsStandInsideTheBubbleWholeWhenTheyFit)
{
    show(newGame());
    // Texts a bubble shows whole on one line in both languages, the texts too long for one
    // line that two hold, and a text too long for two (lines 0: cut).
    const struct {
        const char* key;
        bool timed;
        int lines;
    } cases[] = {
        {"T_GAME_QUEST_NEW", false, 1},
        {"T_GAME_QUEST_SUCCESS", false, 1},
        {"T_GAME_HINT_QUESTFAILED", false, 1},
        {"T_GAME_TICKET_GLOBALSTOCKFULL", false, 1},
        {"T_GAME_TICKET_HAPPYNESSDOWN", false, 1},
        {"T_GAME_TICKET_HOMELESS", false, 1},
        {"T_GAME_TICKET_UNITNOPATH", false, 1},
        {"T_GAME_TICKET_NOWORKER", false, 1},
        {"T_GAME_TICKET_NEEDUNSATISFIED", false, 1},
        {"T_GAME_TICKET_BUILDINGDOWN", false, 2},
        {"T_GAME_TICKET_TOWNHOUSEDOWN", false, 2},
        {"T_GAME_TICKET_GLOBALSTOCKFULL_LOCKED", false, 2},
        {"T_GAME_QUEST_SUCCESS", true, 1},
        {"T_SCENARIO_TOURNAMENT_INFO", false, 0},
    };
    // The bubbles are let go with the frame's pool, before their tickets.
    std::vector<std::unique_ptr<TextTicket>> tickets;
    for (const char* language : {"en", "de"}) {
        useLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.key + (c.timed ? " timed" : ""));
            tickets.push_back(std::make_unique<TextTicket>(ticketText(c.key), c.timed));
            TextTicket* ticket = tickets.back().get();
            Notification* n = Notification::create(ticket, nullptr);
            ASSERT_NE(nullptr, n);
            cocos2d::CCLabelTTF* label = n->getTextLabel();
            const std::string shown = label->getString();
            const size_t lineBreak = shown.find('\n');
            if (c.lines == 1) {
                EXPECT_EQ(ticket->text, shown);
            } else if (c.lines == 2) {
                // Whole, broken at a space, on exactly two lines.
                ASSERT_NE(std::string::npos, lineBreak) << shown;
                EXPECT_EQ(ticket->text, shown.substr(0, lineBreak) + " " + shown.substr(lineBreak + 1));
                EXPECT_EQ(std::string::npos, shown.find('\n', lineBreak + 1));
            } else {
                EXPECT_EQ(std::string::npos, lineBreak);
                EXPECT_EQ("...", shown.substr(shown.size() - 3));
            }
            // Readable, and inside the bubble: right of the icon, left of its edge or the time.
            EXPECT_GE(label->getScale(), Notification::kMinTextScale);
            const float left = label->getPosition().x;
            const float right = left + label->getContentSize().width * label->getScale();
            float end = n->getBackgroundSize().width - 4;
            if (c.timed) {
                ASSERT_NE(nullptr, n->getTimeLabel());
                cocos2d::CCLabelTTF* time = n->getTimeLabel();
                end = time->getPosition().x - time->getContentSize().width - 2;
            }
            EXPECT_GT(left, 20.0f);
            EXPECT_LE(right, end) << shown << " is " << label->getContentSize().width << " wide";
            // Within the bubble's height, centred on it.
            const float height = label->getContentSize().height * label->getScale();
            EXPECT_LE(height, n->getBackgroundSize().height) << shown;
            EXPECT_FLOAT_EQ(n->getBackgroundSize().height / 2, label->getPosition().y);
        }
    }
    frame(0);
}

}  // namespace
}  // namespace maptest
