/*
 * Turns quest XML into Quest objects and remembers the result for each database file.
 * QuestDB::load first asks a process-wide cache, which reads the source files again and compares
 * them; on a miss it parses and stores the quests along with the text of the files it read. The
 * parser is a state machine: a start tag pushes the current state and creates an object, the end
 * tag hands that object to its quest or list and pops the state. An included file gets a parser of
 * its own that appends to the same quest list. The objective kinds, reward kinds and file reader
 * are global, and changing one raises a generation number that makes earlier cached parses
 * unusable.
 */
#include "game/quests/questdb.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCSAXParser.h"
#include "game/quests/quest_elements.h"

namespace game {

namespace {

// A function-local static is built on first use, so a kind can be registered from another static
// initialiser without depending on the order of initialisation.
std::map<std::string, QuestDB_XmlParser::ObjectiveFactory>& objectiveKinds()
{
    static std::map<std::string, QuestDB_XmlParser::ObjectiveFactory> kinds = standardObjectiveKinds();
    return kinds;
}

std::map<std::string, QuestDB_XmlParser::RewardFactory>& rewardKinds()
{
    static std::map<std::string, QuestDB_XmlParser::RewardFactory> kinds = standardRewardKinds();
    return kinds;
}

bool readBundleFile(std::string const& name, std::string* contents)
{
    return cocos2d::CCFileUtils::getFileContents(cocos2d::CCFileUtils::fullPathFromRelativePath(name.c_str()),
                                                 *contents);
}

QuestDB_XmlParser::FileReader& fileReader()
{
    static QuestDB_XmlParser::FileReader reader = readBundleFile;
    return reader;
}

// Bumped whenever what a parse makes of the same files may change (kinds or the reader).
std::atomic<uint64_t> parseRulesGeneration{0};

// A file a parse read: its name, whether it could be read and its contents.
struct ReadFile {
    std::string name;
    // False is recorded too: a file that was absent during the parse and has appeared since must
    // count as a change.
    bool read;
    std::string contents;
};

// The files the parse on this thread read, when it keeps a list of them.
thread_local std::vector<ReadFile>* readFiles = nullptr;

// Both parseFile and include read through here, which gives load the complete list of files its
// result depends on. The cache check calls fileReader directly, so checking records nothing.
bool readQuestFile(std::string const& name, std::string* contents)
{
    const bool read = fileReader()(name, contents);
    if (readFiles) {
        readFiles->push_back(ReadFile{name, read, read ? *contents : std::string()});
    }
    return read;
}

// The match is exact: "True", "1" and the empty string all count as false.
bool isTrue(std::string const& value)
{
    return value == "true";
}

// Attributes of elements other than quest and group count only when non-empty.
bool given(QuestAttributes const& attributes, const char* name, std::string* value)
{
    QuestAttributes::const_iterator it = attributes.find(name);
    // On false, value keeps its old content, so the caller leaves the field at its default. An
    // attribute written as operator="" therefore acts as if it were absent.
    if (it == attributes.end() || it->second.empty()) {
        return false;
    }
    *value = it->second;
    return true;
}

// Text without a leading number leaves the field alone: "12.5s" stores 12.5, "soon" keeps the
// default.
void setFloat(std::string const& value, float* field)
{
    double number = 0.0;
    if (parseLeadingNumber(value, &number)) {
        *field = static_cast<float>(number);
    }
}

// The object the named kind makes, when its attributes are valid; null otherwise.
template <class T>
T* makeParsed(std::map<std::string, std::function<T*()>> const& kinds, std::string const& name,
              QuestAttributes const& attributes)
{
    auto it = kinds.find(name);
    if (it == kinds.end()) {
        return nullptr;
    }
    T* made = it->second();
    // A refused object is deleted here, so a non-null result is always a parsed object that the
    // caller owns.
    if (made && !made->parse(attributes)) {
        delete made;
        return nullptr;
    }
    return made;
}

}  // namespace

// Reads optional blanks, a sign, digits and a fraction, and ignores whatever follows. " -3.5x"
// gives -3.5, "1e5" gives 1 because exponents are not scanned, and "99999999999" is limited to
// 1e9. On false, out is untouched.
bool parseLeadingNumber(std::string const& value, double* out)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' || value[i] == '\r')) {
        ++i;
    }
    size_t const start = i;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        ++i;
    }
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while "." and "-" are
    // not.
    size_t digits = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < value.size() && value[i] == '.') {
        ++i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    // Only the scanned characters reach strtod, which would otherwise also accept exponents,
    // hexadecimal, "inf" and "nan".
    double number = std::strtod(value.substr(start, i - start).c_str(), nullptr);
    // Huge values stay finite so that callers may convert them.
    *out = std::max(-1e9, std::min(1e9, number));
    return true;
}

// Quests parsed once, owned by every database that shares them.
struct QuestDB::Shared {
    // Databases copy these pointers into their own lists, but the objects are deleted only here,
    // when the last shared_ptr goes.
    QuestList quests;
    ~Shared()
    {
        for (Quest* quest : quests) {
            delete quest;
        }
    }
};

namespace {

// The last database parsed from each file, with what the parse read.
struct ParsedDB {
    // The value of parseRulesGeneration when the parse began, not when it ended.
    uint64_t generation;
    std::vector<ReadFile> files;
    std::shared_ptr<QuestDB::Shared const> quests;
};

// Holds at most one parse for each file name. The mutex guards the map only; the quests are handed
// out as shared pointers to const and outlive their entry while a database uses them.
class ParsedDBs {
public:
    // Never destroyed: games may be loaded while the statics go.
    static ParsedDBs& get()
    {
        static ParsedDBs* const parsed = new ParsedDBs();
        return *parsed;
    }

    // The quests parsed from the file, when every file that parse read still reads the same.
    std::shared_ptr<QuestDB::Shared const> find(std::string const& fileName)
    {
        // Works on a copy so that the files are read without holding the lock. The shared_ptr in
        // the copy also keeps the quests alive if another thread replaces the entry meanwhile.
        ParsedDB entry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_parsed.find(fileName);
            // Checked before any file is read. An outdated entry stays in the map until the next
            // successful load of the same name overwrites it.
            if (it == m_parsed.end() || it->second.generation != parseRulesGeneration.load()) {
                return nullptr;
            }
            entry = it->second;
        }
        std::string contents;
        for (ReadFile const& file : entry.files) {
            // Without this, a failed read could be compared against the text of the previous file
            // instead of the empty string recorded for it.
            contents.clear();
            // Outcome and text must both match. Even a hit reads every file again, includes among
            // them; only the XML parsing is saved.
            if (fileReader()(file.name, &contents) != file.read || contents != file.contents) {
                return nullptr;
            }
        }
        return entry.quests;
    }

    void keep(std::string const& fileName, ParsedDB entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parsed[fileName] = std::move(entry);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, ParsedDB> m_parsed;
};

}  // namespace

// With m_shared set, the quests belong to Shared and deleting them here would free them twice.
// Without it this object is the sole owner, as when load gives up on a database that already
// completed some quests.
QuestDB::~QuestDB()
{
    if (!m_shared) {
        for (Quest* quest : m_quests) {
            delete quest;
        }
    }
}

// The caller owns the returned database; null means that the file could not be read or parsed.
QuestDB* QuestDB::load(std::string const& fileName)
{
    QuestDB* db = new QuestDB();
    if (std::shared_ptr<Shared const> parsed = ParsedDBs::get().find(fileName)) {
        // The list must be copied before parsed is moved from on the next line.
        db->m_quests = parsed->quests;
        db->m_shared = std::move(parsed);
        return db;
    }
    ParsedDB entry;
    // Taken before parsing, so a kind or reader changed while the parse runs leaves the entry with
    // an old number and find rejects it.
    entry.generation = parseRulesGeneration.load();
    // A load started from within another parse on this thread collects its own list. The outer one
    // has to be put back before returning, because readFiles points into the local entry.
    std::vector<ReadFile>* const outer = readFiles;
    readFiles = &entry.files;
    const bool parsed = QuestDB_XmlParser::parseFile(fileName, db->m_quests);
    readFiles = outer;
    // Failures are not cached, so the next load tries again. m_shared is still null here, and
    // deleting the database therefore frees the quests that were completed.
    if (!parsed) {
        cocos2d::CCLog("quests: the quest database %s was not loaded", fileName.c_str());
        delete db;
        return nullptr;
    }
    // Ownership passes from the database to shared here; m_quests keeps the same pointers for
    // lookups.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    shared->quests = db->m_quests;
    db->m_shared = shared;
    entry.quests = std::move(shared);
    ParsedDBs::get().keep(fileName, std::move(entry));
    return db;
}

// Searches in list order, so of several quests with the same id the first one is found. Returns
// null when there is none.
Quest* QuestDB::findQuest(std::string const& id) const
{
    for (Quest* quest : m_quests) {
        if (quest->id == id) {
            return quest;
        }
    }
    return nullptr;
}

// Replaces a kind already registered under the name, a standard one included. The generation rises
// after the change, so a parse that began before it is kept under an old number and not reused.
void QuestDB_XmlParser::registerObjective(std::string const& name, ObjectiveFactory factory)
{
    objectiveKinds()[name] = std::move(factory);
    ++parseRulesGeneration;
}

void QuestDB_XmlParser::registerReward(std::string const& name, RewardFactory factory)
{
    rewardKinds()[name] = std::move(factory);
    ++parseRulesGeneration;
}

// From then on an element of this name among the objectives fails its file instead of being
// skipped.
void QuestDB_XmlParser::unregisterObjective(std::string const& name)
{
    objectiveKinds().erase(name);
    ++parseRulesGeneration;
}

void QuestDB_XmlParser::unregisterReward(std::string const& name)
{
    rewardKinds().erase(name);
    ++parseRulesGeneration;
}

// An empty reader brings back reading from the bundle.
void QuestDB_XmlParser::setFileReader(FileReader reader)
{
    fileReader() = reader ? std::move(reader) : FileReader(readBundleFile);
    ++parseRulesGeneration;
}

QuestDB_XmlParser::QuestDB_XmlParser(QuestList& quests, std::string const& fileName,
                                     std::vector<std::string> const& includes)
    : m_quests(quests), m_state(ParserState_Undef), m_currentQuest(nullptr), m_currentObjective(nullptr),
      m_currentReward(nullptr), m_fileName(fileName), m_includes(includes), m_failed(false), m_ignoring(0)
{
    // The list is the chain of files now being read, outermost first. Adding this file's own name
    // lets include notice a file that includes itself.
    m_includes.push_back(fileName);
}

// These are non-null only if the parse stopped or failed before the matching end tag; endElement
// clears each pointer when it hands the object over.
QuestDB_XmlParser::~QuestDB_XmlParser()
{
    delete m_currentQuest;
    delete m_currentObjective;
    delete m_currentReward;
}

// Quests are appended to the list, and those completed before a failure stay in it even when this
// returns false.
bool QuestDB_XmlParser::parseFile(std::string const& fileName, QuestList& quests)
{
    std::string data;
    if (!readQuestFile(fileName, &data)) {
        cocos2d::CCLog("quests: %s cannot be read", fileName.c_str());
        return false;
    }
    return parseWith(fileName, data, quests, {});
}

// The name serves for messages and for detecting include cycles; it is not opened.
bool QuestDB_XmlParser::parseData(std::string const& name, std::string const& data, QuestList& quests)
{
    return parseWith(name, data, quests, {});
}

bool QuestDB_XmlParser::parseWith(std::string const& name, std::string const& data, QuestList& quests,
                                  std::vector<std::string> const& includes)
{
    // The parser takes the length as an unsigned int; the limit keeps the cast below from cutting
    // off a larger size.
    if (data.size() > INT_MAX) {
        return false;
    }
    QuestDB_XmlParser parser(quests, name, includes);
    cocos2d::CCSAXParser sax;
    sax.init("UTF-8");
    sax.setDelegator(&parser);
    if (!sax.parse(data.data(), static_cast<unsigned int>(data.size()))) {
        cocos2d::CCLog("quests: %s is not well-formed XML", name.c_str());
        return false;
    }
    // Well-formed XML can still break the rules for quests, which the handlers report through
    // m_failed.
    return !parser.m_failed;
}

// Only the first reason is logged. The flag is never cleared, and once it is set the handlers
// create and attach nothing more, so a quest still open is not added.
void QuestDB_XmlParser::fail(std::string const& element, std::string const& reason)
{
    if (!m_failed) {
        cocos2d::CCLog("quests: %s: element <%s>: %s", m_fileName.c_str(), element.c_str(), reason.c_str());
    }
    m_failed = true;
}

// Returns ok so that checks can be chained with &&; after the first failure the later ones are not
// evaluated.
bool QuestDB_XmlParser::expectState(bool ok, std::string const& element, const char* expectation)
{
    if (!ok) {
        fail(element, std::string("expected ") + expectation);
    }
    return ok;
}

void QuestDB_XmlParser::include(std::string const& file)
{
    // Looks at the chain only, not at every file read so far. If a includes b and b includes a,
    // the second a is skipped, but a file included twice side by side is read twice and adds its
    // quests twice.
    if (std::find(m_includes.begin(), m_includes.end(), file) != m_includes.end()) {
        cocos2d::CCLog("quests: %s includes %s, which is already being read; skipped", m_fileName.c_str(),
                       file.c_str());
        return;
    }
    // The outermost file makes the size 1, so files are read down to kMaxIncludeDepth levels below
    // it.
    if (static_cast<int>(m_includes.size()) > kMaxIncludeDepth) {
        cocos2d::CCLog("quests: %s: includes nest deeper than %d; %s skipped", m_fileName.c_str(), kMaxIncludeDepth,
                       file.c_str());
        return;
    }
    std::string data;
    // A missing include does not fail the including file, but the attempt is recorded, so the
    // cached database is parsed again once the file appears.
    if (!readQuestFile(file, &data)) {
        cocos2d::CCLog("quests: included file %s cannot be read", file.c_str());
        return;
    }
    // A failing include keeps what it completed; reading goes on here.
    parseWith(file, data, m_quests, m_includes);
}

// Returns -1 for anything else, which the caller turns into a failure of the file.
int QuestDB_XmlParser::parseOperator(std::string const& value)
{
    if (value == "and") return QuestOperator_And;
    if (value == "or") return QuestOperator_Or;
    if (value == "and_not") return QuestOperator_AndNot;
    if (value == "or_not") return QuestOperator_OrNot;
    return -1;
}

Objective* QuestDB_XmlParser::parseObjective(std::string const& name, QuestAttributes const& attributes)
{
    return makeParsed(objectiveKinds(), name, attributes);
}

Reward* QuestDB_XmlParser::parseReward(std::string const& name, QuestAttributes const& attributes)
{
    return makeParsed(rewardKinds(), name, attributes);
}

// Unlike in the child elements, empty values count here: avatar="" removes the avatar taken from
// the group. Unknown keys are ignored.
void QuestDB_XmlParser::applyQuestAttributes(QuestAttributes const& attributes)
{
    Quest* quest = m_currentQuest;
    for (auto const& attribute : attributes) {
        std::string const& key = attribute.first;
        std::string const& value = attribute.second;
        if (key == "id") {
            quest->id = value;
        } else if (key == "title") {
            quest->title = value;
        } else if (key == "description") {
            quest->description = value;
        } else if (key == "avatar") {
            quest->avatar = value;
        } else if (key == "start") {
            // An unknown value keeps the mode as it was, whereas finish below becomes false for
            // anything but "instant".
            if (value == "instant")
                quest->startMode = Quest::Start_Instant;
            else if (value == "random")
                quest->startMode = Quest::Start_Random;
            else if (value == "custom")
                quest->startMode = Quest::Start_Custom;
        } else if (key == "isKeyQuest") {
            quest->keyQuest = isTrue(value);
        } else if (key == "finish") {
            quest->finishInstantly = value == "instant";
        } else if (key == "repeatable") {
            if (value == "instant")
                quest->repeatMode = Quest::Repeat_Instant;
            else if (value == "custom" || value == "true")
                quest->repeatMode = Quest::Repeat_Custom;
            else if (value == "no" || value == "false")
                quest->repeatMode = Quest::Repeat_No;
        } else if (key == "visible") {
            quest->visible = isTrue(value);
        } else if (key == "ticket") {
            quest->ticket = isTrue(value);
        }
    }
}

// Here state is the one the element has just entered. Of the quest's child elements, requires and
// rewards use no attributes and leave through the second return.
void QuestDB_XmlParser::applyQuestChildAttributes(std::string const& element, ParserState state,
                                                  QuestAttributes const& attributes)
{
    Quest* quest = m_currentQuest;
    std::string value;
    if (state == ParserState_OnStarted || state == ParserState_OnSuccess || state == ParserState_OnFailed) {
        if (given(attributes, "notification", &value)) {
            std::string& target = state == ParserState_OnStarted   ? quest->startedNotification
                                  : state == ParserState_OnSuccess ? quest->successNotification
                                                                   : quest->failedNotification;
            target = value;
        }
        return;
    }
    if (state != ParserState_StartCondition && state != ParserState_Objectives && state != ParserState_FailCondition) {
        return;
    }
    QuestOperator& op = state == ParserState_StartCondition ? quest->startOperator
                        : state == ParserState_Objectives   ? quest->objectivesOperator
                                                            : quest->failOperator;
    float& timeout = state == ParserState_StartCondition ? quest->startTimeout
                     : state == ParserState_Objectives   ? quest->objectivesTimeout
                                                         : quest->failTimeout;
    if (given(attributes, "operator", &value)) {
        int parsed = parseOperator(value);
        // An unknown operator fails the whole file, while an unreadable timeout just keeps the
        // default.
        if (parsed < 0) {
            fail(element, "unknown operator \"" + value + "\"");
        } else {
            op = static_cast<QuestOperator>(parsed);
        }
    }
    if (given(attributes, "timeout", &value)) {
        setFloat(value, &timeout);
    }
}

void QuestDB_XmlParser::startElement(void*, const char* rawName, const char** atts)
{
    // Pushed before any early return, even for ignored or failed elements, because endElement pops
    // once for every end tag.
    m_stack.push_back(m_state);
    // Counts the depth inside an ignored element: for <a><b/></a> with a unknown it goes 1, 2, 1,
    // 0.
    if (m_ignoring > 0) {
        ++m_ignoring;
        return;
    }
    if (m_failed) {
        m_state = ParserState_Undef;
        return;
    }
    QuestAttributes attributes;
    for (const char** a = atts; a && a[0]; a += 2) {
        attributes[a[0]] = a[1] ? a[1] : "";
    }
    // Attributes in document order, for the quest element.
    std::vector<std::pair<std::string, std::string>> ordered;
    for (const char** a = atts; a && a[0]; a += 2) {
        ordered.emplace_back(a[0], a[1] ? a[1] : "");
    }
    std::string const name = rawName ? rawName : "";
    ParserState const state = m_state;
    std::string value;

    if (name == "questdb") {
        // The push above has already counted this element, so a size of 1 means it is the root.
        if (expectState(state == ParserState_Undef && m_stack.size() == 1, name, "state == ParserState_Undef")) {
            m_state = ParserState_QuestDB;
        }
    } else if (name == "group") {
        if (expectState(state == ParserState_QuestDB, name, "state == ParserState_QuestDB")) {
            m_state = ParserState_Group;
            QuestAttributes::const_iterator it = attributes.find("avatar");
            // A group without an avatar clears the value, so the previous group's avatar does not
            // carry over to it.
            m_groupAvatar = it != attributes.end() ? it->second : "";
        }
    } else if (name == "include") {
        if (expectState(state == ParserState_QuestDB || state == ParserState_Group, name,
                        "state == ParserState_QuestDB || state == ParserState_Group") &&
            expectState(m_currentQuest == nullptr, name, "current_quest == NULL")) {
            m_state = ParserState_Include;
            if (given(attributes, "file", &value)) {
                // The included file is parsed completely within this call, so its quests land
                // between those before and after the include element.
                include(value);
            }
        }
    } else if (name == "quest") {
        if (expectState(state == ParserState_QuestDB || state == ParserState_Group, name,
                        "state == ParserState_QuestDB || state == ParserState_Group") &&
            expectState(m_currentQuest == nullptr, name, "current_quest == NULL")) {
            m_state = ParserState_Quest;
            m_currentQuest = new Quest();
            // Set before the attributes are applied, so that the quest's own avatar wins over the
            // group's.
            m_currentQuest->avatar = m_groupAvatar;
            for (auto const& attribute : ordered) {
                QuestAttributes one;
                one[attribute.first] = attribute.second;
                applyQuestAttributes(one);
            }
        }
    } else if (name == "onStarted" || name == "onSuccess" || name == "onFailed" || name == "requires" ||
               name == "start_condition" || name == "objectives" || name == "fail_condition" || name == "rewards") {
        if (expectState(state == ParserState_Quest && m_currentQuest, name, "state == ParserState_Quest")) {
            m_state = name == "onStarted"         ? ParserState_OnStarted
                      : name == "onSuccess"       ? ParserState_OnSuccess
                      : name == "onFailed"        ? ParserState_OnFailed
                      : name == "requires"        ? ParserState_Requirements
                      : name == "start_condition" ? ParserState_StartCondition
                      : name == "objectives"      ? ParserState_Objectives
                      : name == "fail_condition"  ? ParserState_FailCondition
                                                  : ParserState_Rewards;
            applyQuestChildAttributes(name, m_state, attributes);
        }
    } else if (name == "key") {
        if (expectState(state == ParserState_Requirements && m_currentQuest, name,
                        "state == ParserState_Requirements")) {
            m_state = ParserState_Key;
            if (given(attributes, "key", &value)) {
                m_currentQuest->requiredKeys.insert(value);
            }
        }
    } else if (state == ParserState_StartCondition || state == ParserState_Objectives ||
               state == ParserState_FailCondition) {
        if (expectState(m_currentObjective == nullptr, name, "current_objective == NULL")) {
            m_state = state == ParserState_StartCondition ? ParserState_StartConditionObjective
                      : state == ParserState_Objectives   ? ParserState_Objective
                                                          : ParserState_FailConditionObjective;
            // Checked separately because parseObjective returns null in two cases: an unknown kind
            // fails the file, while refused attributes merely leave this objective out.
            if (objectiveKinds().count(name) == 0) {
                fail(name, "not an objective");
            } else {
                m_currentObjective = parseObjective(name, attributes);
            }
        }
    } else if (state == ParserState_OnStarted || state == ParserState_OnSuccess || state == ParserState_OnFailed ||
               state == ParserState_Rewards) {
        if (expectState(m_currentReward == nullptr, name, "current_reward == NULL")) {
            m_state = state == ParserState_OnStarted   ? ParserState_OnStartedReward
                      : state == ParserState_OnSuccess ? ParserState_OnSuccessReward
                      : state == ParserState_OnFailed  ? ParserState_OnFailedReward
                                                       : ParserState_Reward;
            // The same distinction as for objectives: an unknown kind is an error, a reward with
            // refused attributes is dropped.
            if (rewardKinds().count(name) == 0) {
                fail(name, "not a reward");
            } else {
                m_currentReward = parseReward(name, attributes);
            }
        }
    } else {
        // Unknown here: the element and everything inside it are ignored.
        m_state = ParserState_Undef;
        // Starts at 1 for this element itself; its own end tag brings the count back to 0.
        m_ignoring = 1;
    }
    if (m_failed) {
        m_state = ParserState_Undef;
    }
}

void QuestDB_XmlParser::endElement(void*, const char* rawName)
{
    std::string const name = rawName ? rawName : "";
    if (m_ignoring > 0) {
        --m_ignoring;
    } else if (!m_failed) {
        switch (m_state) {
        case ParserState_Quest:
            if (name != "quest") {
                fail(name, "end tag does not match <quest>");
            } else if (m_currentQuest) {
                // A quest joins the list only at its end tag, so the list never holds a half-read
                // one.
                m_quests.push_back(m_currentQuest);
                m_currentQuest = nullptr;
            }
            break;
        case ParserState_StartConditionObjective:
        case ParserState_Objective:
        case ParserState_FailConditionObjective:
            // The objective is null when its attributes were refused; nothing is appended then.
            if (m_currentObjective && m_currentQuest) {
                std::vector<Objective*>& list = m_state == ParserState_StartConditionObjective
                                                    ? m_currentQuest->startConditions
                                                : m_state == ParserState_Objective ? m_currentQuest->objectives
                                                                                   : m_currentQuest->failConditions;
                list.push_back(m_currentObjective);
                // The quest holds the object now. Clearing the pointer keeps the destructor from
                // deleting it and lets the next objective pass the check in startElement.
                m_currentObjective = nullptr;
            }
            break;
        case ParserState_OnStartedReward:
        case ParserState_OnSuccessReward:
        case ParserState_OnFailedReward:
        case ParserState_Reward:
            if (m_currentReward && m_currentQuest) {
                std::vector<Reward*>& list = m_state == ParserState_OnStartedReward   ? m_currentQuest->startedActions
                                             : m_state == ParserState_OnSuccessReward ? m_currentQuest->successActions
                                             : m_state == ParserState_OnFailedReward  ? m_currentQuest->failedActions
                                                                                      : m_currentQuest->rewards;
                list.push_back(m_currentReward);
                m_currentReward = nullptr;
            }
            break;
        default: break;
        }
    }
    // Calling back or pop_back on an empty vector is undefined, so an end tag without a pushed
    // state stops here.
    if (m_stack.empty()) {
        m_state = ParserState_Undef;
        return;
    }
    // Returns to the state of the enclosing element, for ignored and failed elements as well.
    m_state = m_stack.back();
    m_stack.pop_back();
}

// Text between tags is dropped; everything the parser uses comes from element names and
// attributes.
void QuestDB_XmlParser::textHandler(void*, const char*, int)
{
}

}  // namespace game
