#pragma once
// A content town with the quest handler at hand: wood, coins and planks in stock, a database
// read from a string, and a "wood-probe" reward that notes the wood in stock when applied.
#include <string>
#include <vector>

#include "game/eco/globalstock.h"
#include "game/quests/quest_handler.h"
#include "game/quests/quest_tracker.h"
#include "game/quests/questdb.h"
#include "town_fixture.h"

namespace questtown {

using contenttest::ContentTown;
using game::QuestState_Running;
using game::QuestState_Succeeded;
using game::QuestTracker;
namespace r = kelmora::resources;

// Notes the wood in stock whenever it is applied.
class WoodProbe : public game::Reward {
public:
    bool parse(game::QuestAttributes const&) override { return true; }
    bool apply(game::GameInstance* g) override
    {
        seen().push_back(g->getGlobalStock().getStockFor(&r::wood)->getAmount());
        return true;
    }
    static std::vector<float>& seen()
    {
        static std::vector<float> values;
        return values;
    }
};

class QuestTown : public ContentTown {
protected:
    QuestTown()
    {
        game::QuestDB_XmlParser::registerReward("wood-probe", [] { return new WoodProbe(); });
        WoodProbe::seen().clear();
        for (game::eco::Resource const* res : {&r::wood, &r::coins, &r::planks}) {
            game->getGlobalStock().createStock(res, 1000.0f);
        }
    }
    ~QuestTown() override
    {
        game::QuestDB_XmlParser::unregisterReward("wood-probe");
        game::QuestDB_XmlParser::setFileReader(nullptr);
    }

    game::QuestHandler& handler() { return game->getQuestHandler(); }

    // Loads the quests and starts every one of them.
    void run(std::string const& quests)
    {
        loadQuests(quests);
        for (game::Quest* q : handler().getQuestDB()->getQuests()) {
            handler().startNewQuest(q);
        }
    }

    void loadQuests(std::string const& quests)
    {
        xml = "<questdb>" + quests + "</questdb>";
        game::QuestDB_XmlParser::setFileReader([this](std::string const&, std::string* out) {
            *out = xml;
            return true;
        });
        ASSERT_TRUE(handler().loadQuestDB("quests.xml"));
    }

    QuestTracker* quest(std::string const& id) { return handler().findRunningQuest(id); }
    game::ObjectiveTracker* objective(std::string const& id, size_t i = 0)
    {
        QuestTracker* t = quest(id);
        return t ? t->getObjectives().at(i) : nullptr;
    }
    game::QuestState state(std::string const& id, size_t i = 0)
    {
        game::ObjectiveTracker* o = objective(id, i);
        return o ? o->getState() : game::QuestState_Waiting;
    }
    bool done(std::string const& id) { return handler().isQuestFinished(id) && !quest(id); }

    std::string xml;
};

}  // namespace questtown
