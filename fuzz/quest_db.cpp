// Quest databases: the input up to the first NUL byte is "main.xml", the rest "more.xml",
// which the main file may include (so may "more.xml" itself).
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "game/savegames/datachunk.h"

namespace {

std::string g_main;
std::string g_more;

// Needs a positive "count" when given, like the counting objectives.
class CountObjective : public game::Objective {
public:
    bool parse(game::QuestAttributes const& attributes) override
    {
        auto it = attributes.find("count");
        if (it == attributes.end()) return true;
        double n = 0;
        return game::parseLeadingNumber(it->second, &n) && n >= 1;
    }
    game::ObjectiveTracker* createTracker(game::QuestTracker* tracker) const override
    {
        return new game::ObjectiveTracker(tracker, this);
    }
};

class KeyReward : public game::Reward {
public:
    bool parse(game::QuestAttributes const& attributes) override { return attributes.count("key") > 0; }
    bool apply(game::GameInstance*) override { return true; }
};

void setUp()
{
    game::QuestDB_XmlParser::registerObjective("building", [] { return new CountObjective(); });
    game::QuestDB_XmlParser::registerReward("unlock", [] { return new KeyReward(); });
    game::QuestDB_XmlParser::setFileReader([](std::string const& name, std::string* out) {
        if (name == "main.xml")
            *out = g_main;
        else if (name == "more.xml")
            *out = g_more;
        else
            return false;
        return true;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (setUp(), true);
    (void)ready;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    g_main = input.substr(0, nul);
    g_more = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    game::QuestDB* db = game::QuestDB::load("main.xml");
    if (db) {
        // Every quest read can be tracked and saved.
        for (game::Quest* quest : db->getQuests()) {
            game::QuestTracker tracker(quest);
            tracker.start(nullptr);
            tracker.update(1.0f);
            delete tracker.serialize();
        }
        delete db;
    }
    return 0;
}
