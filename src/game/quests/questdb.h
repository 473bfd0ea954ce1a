#pragma once
// The quest database of a scenario: an XML file (root "questdb") read into a list of quests.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCSAXParser.h"
#include "game/quests/quest.h"

namespace game {

typedef std::vector<Quest*> QuestList;

class QuestDB {
public:
    ~QuestDB();
    QuestDB(const QuestDB&) = delete;
    QuestDB& operator=(const QuestDB&) = delete;

    // Null, with a log line, when the file cannot be read or is not a valid database. Files
    // read before with the same contents (and the same objective and reward kinds) give a
    // database that shares the quests parsed then: a game loaded again does not parse them
    // again. Quests are never changed once parsed.
    static QuestDB* load(std::string const& fileName);
    QuestList const& getQuests() const { return m_quests; }
    // The first quest with the id, or null.
    Quest* findQuest(std::string const& id) const;

    struct Shared;

private:
    QuestDB() {}
    QuestList m_quests;
    // The owner of the quests when they are shared; null when this database owns them.
    std::shared_ptr<Shared const> m_shared;
};

enum ParserState {
    ParserState_Undef = 0,
    ParserState_QuestDB = 1,
    ParserState_Include = 2,
    ParserState_Group = 3,
    ParserState_Quest = 4,
    ParserState_OnStarted = 5,
    ParserState_OnSuccess = 6,
    ParserState_OnFailed = 7,
    ParserState_Requirements = 8,
    ParserState_Key = 9,
    ParserState_StartCondition = 10,
    ParserState_StartConditionObjective = 11,
    ParserState_OnStartedReward = 12,
    ParserState_OnSuccessReward = 13,
    ParserState_OnFailedReward = 14,
    ParserState_Objectives = 15,
    ParserState_FailCondition = 16,
    ParserState_Objective = 17,
    ParserState_FailConditionObjective = 18,
    ParserState_Rewards = 19,
    ParserState_Reward = 20,
};

class QuestDB_XmlParser : public cocos2d::CCSAXDelegator {
public:
    typedef std::function<Objective*()> ObjectiveFactory;
    typedef std::function<Reward*()> RewardFactory;
    // Reads a named file into the string; false when it cannot be read.
    typedef std::function<bool(std::string const& name, std::string* contents)> FileReader;

    // Includes nested deeper than this are skipped.
    static const int kMaxIncludeDepth = 8;

    // The element names of objectives and rewards; a later registration of a name replaces it.
    static void registerObjective(std::string const& name, ObjectiveFactory factory);
    static void registerReward(std::string const& name, RewardFactory factory);
    static void unregisterObjective(std::string const& name);
    static void unregisterReward(std::string const& name);
    // Where files come from (default: the bundle); null restores the default.
    static void setFileReader(FileReader reader);

    // Parses the file into the list. False when it cannot be read, is not well-formed or is
    // not a valid database; quests completed before the error stay in the list.
    static bool parseFile(std::string const& fileName, QuestList& quests);
    // The same for a document held in memory; `name` is used for log lines and includes.
    static bool parseData(std::string const& name, std::string const& data, QuestList& quests);

    ~QuestDB_XmlParser() override;
    QuestDB_XmlParser(const QuestDB_XmlParser&) = delete;
    QuestDB_XmlParser& operator=(const QuestDB_XmlParser&) = delete;

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, int len) override;

    // -1 for a value that is not an operator.
    static int parseOperator(std::string const& value);
    static Objective* parseObjective(std::string const& name, QuestAttributes const& attributes);
    static Reward* parseReward(std::string const& name, QuestAttributes const& attributes);

private:
    QuestDB_XmlParser(QuestList& quests, std::string const& fileName, std::vector<std::string> const& includes);
    static bool parseWith(std::string const& name, std::string const& data, QuestList& quests,
                          std::vector<std::string> const& includes);
    // Refuses the file: later elements are ignored and the parse answers false.
    void fail(std::string const& element, std::string const& reason);
    void include(std::string const& file);
    void applyQuestAttributes(QuestAttributes const& attributes);
    void applyQuestChildAttributes(std::string const& element, ParserState state, QuestAttributes const& attributes);
    bool expectState(bool ok, std::string const& element, const char* expectation);

    QuestList& m_quests;
    std::deque<ParserState> m_stack;
    ParserState m_state;
    Quest* m_currentQuest;
    Objective* m_currentObjective;
    Reward* m_currentReward;
    std::string m_groupAvatar;
    std::string m_fileName;
    // The files being read, outermost first, this one last.
    std::vector<std::string> m_includes;
    bool m_failed;
    // Depth inside an element that is ignored with its content.
    int m_ignoring;
};

// The leading decimal number of a value ("12abc" is 12, "1.5" is 1.5); false when the value
// does not start with one.
bool parseLeadingNumber(std::string const& value, double* out);

}  // namespace game
