/*
 * Keeps the community lists and the signed-in member in memory, and mirrors the member, the first
 * pages and the liveness lists in storage. A reply goes from a public parse method to an inner
 * one, which may cache the raw JSON, then through modelsOf to receivePage or replaceList. The
 * constructor sends cached replies down the same inner methods with `fresh` false, so they fill
 * the lists without being written back. For the paged lists the page index decides whether a page
 * replaces or appends, so pages must arrive in order. m_dataLock guards changes to the lists
 * themselves, not the index or the reply times.
 */
#include "qp/qp_data_center.h"

#include <algorithm>
#include <climits>

#include "CCCommon.h"
#include "community-protocol/calls.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/platform.h"
#include "qp/qp_shared_instance.h"
#include "qp/qp_utils.h"

namespace qp {

using community_protocol::CallId;

// The save and load methods below share these keys, so a changed key leaves an already stored list
// unfound. Each constant holds the table's pointer and not a copy of the text, so that text must
// live as long as this module.
const char* const kDiscussionListCacheKey = community_protocol::call(CallId::DiscussionList).key;
const char* const kPicListCacheKey = community_protocol::call(CallId::GamePicList).key;
const char* const kPlayerListCacheKey = community_protocol::call(CallId::GamePlayerList).key;
const char* const kLivenessDiscussionListCacheKey = community_protocol::call(CallId::LivenessDiscussionList).key;
const char* const kLivenessPicListCacheKey = community_protocol::call(CallId::LivenessGamePicList).key;
const char* const kLivenessPlayerListCacheKey = community_protocol::call(CallId::LivenessGamePlayList).key;

namespace {

SharedInstance<QPDataCenter> s_store;

using convert::valueOf;

// A model per object of the reply's list; a list key that holds no list gives none.
template <class Model>
QPList<Model> modelsOf(const Json::Value& reply, const char* listKey)
{
    // Each way out returns a list, so callers need no error check: a missing key, a null and a
    // wrong type all look like an empty page.
    QPList<Model> models;
    const Json::Value& list = valueOf(reply, listKey);
    if (!list.isArray()) {
        return models;
    }
    for (const Json::Value& entry : list) {
        // Entries that are not objects are dropped, so the list can be shorter than the JSON
        // array.
        if (entry.isObject()) {
            models.push_back(Model::parseDict(entry));
        }
    }
    return models;
}

// A page of a paged list: page 1 replaces, later pages append; the index rises after the lock.
template <class Model>
void receivePage(std::mutex& lock, QPList<Model>& list, int& indexPage, const QPList<Model>& models)
{
    // An empty page changes neither the list nor the index, so the same page number stays current
    // and a cached first page is not wiped.
    if (models.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // With 20 models a page, index 1 gives a list of 20 and index 2; the next page makes it 40
        // and index 3. Setting the index back to 1 is therefore what makes the next page start the
        // list afresh.
        if (indexPage == 1) {
            list.clear();
        }
        list.insert(list.end(), models.begin(), models.end());
    }
    // Raising the index past INT_MAX would be signed overflow, which is undefined in C++, so it
    // stops there.
    if (indexPage < INT_MAX) {
        ++indexPage;
    }
}

// A whole list replaced; `keepOnEmpty` leaves it as it was when there are no models.
template <class Model>
void replaceList(std::mutex& lock, QPList<Model>& list, const QPList<Model>& models, bool keepOnEmpty)
{
    if (models.empty() && keepOnEmpty) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    list = models;
}

}  // namespace

QPDataCenter* QPDataCenter::shareDataCenter()
{
    return s_store.get([] { return new QPDataCenter(); });
}

void QPDataCenter::destoryDataCenter()
{
    // Pointers obtained earlier from shareDataCenter must not be used after this. Deleting null
    // does nothing, so the call needs no check when there is no instance.
    delete s_store.take();
}

QPDataCenter::QPDataCenter()
{
    // The reserved sizes only spare early reallocations; they do not limit how many models a list
    // may hold.
    m_livenessDiscussions.reserve(10);
    m_gameSearchDiscussions.reserve(10);
    m_gameLivenessImages.reserve(10);
    m_gameLivenessPlayer.reserve(10);
    m_gamePlayer.reserve(10);
    m_gameDiscussions.reserve(10);
    m_gameImages.reserve(40);
    m_currentUser = loadCurrentUser();
    m_playerIndexPage = 1;
    m_isDownload = loadIsDownload();
    // The loaders come last because they run the normal parse path, which fills the lists reserved
    // above. The three for paged lists also leave their page index at 1.
    loadPicListData();
    loadDiscussionListData();
    loadPlayerListData();
    loadLivenessDiscussionListData();
    loadLivenessPicListData();
    loadLivenessPlayerListData();
}

QPDataCenter::~QPDataCenter()
{
    cocos2d::CCLog("dealloc DataCenter");
}

// ---- The signed-in member ----

void QPDataCenter::saveCurrentUser(const QPCurrentUser* user)
{
    // A null user leaves the stored member as it is; removing it is the work of clearCurrentUser.
    if (!user) {
        return;
    }
    platform::IUserDefaults& defaults = platform::userDefaults();
    defaults.setJson(kCurrentUserKey, nubo4::writeJson(user->encodeWithCoder()));
    defaults.synchronize();
}

QPRef<QPCurrentUser> QPDataCenter::loadCurrentUser()
{
    platform::IUserDefaults& defaults = platform::userDefaults();
    std::string text;
    // Nothing stored is the ordinary signed-out case, so it returns an empty reference without
    // logging or touching the defaults.
    if (!defaults.jsonForKey(kCurrentUserKey, &text)) {
        return {};
    }
    Json::Value archive;
    QPRef<QPCurrentUser> user;
    if (nubo4::parseJson(text, &archive)) {
        user = QPCurrentUser::initWithCoder(archive);
    }
    // Text that is not JSON and JSON that is not an object both end here. The entry is removed so
    // that the next start finds no member instead of failing on the same text again.
    if (!user) {
        cocos2d::CCLog("QPDataCenter: the stored member does not read; signed out");
        defaults.removeKey(kCurrentUserKey);
        defaults.synchronize();
    }
    return user;
}

void QPDataCenter::clearCurrentUser()
{
    // Memory and storage are cleared together, or the member would come back at the next start.
    // The cached lists and m_reported stay.
    m_currentUser = QPRef<QPCurrentUser>();
    platform::IUserDefaults& defaults = platform::userDefaults();
    defaults.removeKey(kCurrentUserKey);
    defaults.synchronize();
}

void QPDataCenter::markReported(int type, long long id)
{
    // The member's id is part of the entry, so members who sign in one after another do not see
    // each other's reports. With nobody signed in, nothing is recorded.
    if (m_currentUser) m_reported.insert({m_currentUser->userId, type, id});
}

bool QPDataCenter::isReported(int type, long long id) const
{
    return m_currentUser && m_reported.count({m_currentUser->userId, type, id}) > 0;
}

bool QPDataCenter::loadIsDownload()
{
    platform::IUserDefaults& defaults = platform::userDefaults();
    // A missing key counts as true: the value is false only when false was stored.
    return !defaults.hasKey(kNetStateKey) || defaults.boolForKey(kNetStateKey);
}

// ---- Sign-in and profile ----

bool QPDataCenter::parseSignIn(const Json::Value& reply)
{
    // The token is tested on the raw reply because QPCurrentUser::parseDict turns a missing one
    // into the text "(null)", which would pass as non-empty. A refused reply leaves the present
    // member and the stored one untouched.
    const Json::Value& token = valueOf(reply, "token");
    if (!token.isString() || token.asString().empty()) {
        return false;
    }
    m_currentUser = QPCurrentUser::parseDict(reply);
    saveCurrentUser(m_currentUser.get());
    return true;
}

bool QPDataCenter::parseRegister(const Json::Value& reply)
{
    return parseSignIn(reply);
}

bool QPDataCenter::parseLogin(const Json::Value& reply)
{
    return parseSignIn(reply);
}

bool QPDataCenter::parseSnsLog(const Json::Value& reply)
{
    return parseSignIn(reply);
}

void QPDataCenter::parseUpdateProfile(const Json::Value& reply)
{
    if (!m_currentUser) {
        return;
    }
    // The member is changed in place, so its token survives a profile reply, which is not read for
    // one. The save then keeps the stored copy in step.
    m_currentUser->updateProfileWithDict(reply);
    saveCurrentUser(m_currentUser.get());
}

// ---- Paged lists ----

void QPDataCenter::parseDisscussionList(const Json::Value& reply)
{
    parseDiscussions(reply, true);
}

void QPDataCenter::parseDiscussions(const Json::Value& reply, bool fresh)
{
    // Total and time are taken from every reply, whatever its page, before the list is looked at.
    m_discussionTotal = convert::int32Value(valueOf(reply, "total"));
    m_discussionLastTime = convert::int64Value(valueOf(reply, "time"));
    // A total of 0, which a missing key can also give, ends here: the list, the index and the
    // cached reply all stay as they were.
    if (m_discussionTotal == 0) {
        return;
    }
    // This test must run before recvDiscussionData, which moves the index from 1 to 2. Only page 1
    // is cached, since a later page alone would restore the middle of the list as its start.
    if (fresh && m_discussionCurrentIndexPage == 1) {
        saveDictObj(kDiscussionListCacheKey, reply);
    }
    recvDiscussionData(modelsOf<QPDiscussion>(reply, "qnas"));
}

void QPDataCenter::parsePicList(const Json::Value& reply)
{
    parsePics(reply, true);
}

void QPDataCenter::parsePics(const Json::Value& reply, bool fresh)
{
    m_imageTotal = convert::int32Value(valueOf(reply, "total"));
    m_imageLastTime = convert::int64Value(valueOf(reply, "time"));
    // As with discussions, the index is read before recvImageData raises it, and a reply loaded
    // from the cache is not saved again.
    if (fresh && m_imageIndexPage == 1) {
        saveDictObj(kPicListCacheKey, reply);
    }
    recvImageData(modelsOf<QPGameImage>(reply, "images"));
}

void QPDataCenter::parsePlayerList(const Json::Value& reply)
{
    parsePlayers(reply, true);
}

void QPDataCenter::parsePlayers(const Json::Value& reply, bool fresh)
{
    // These fields are set even when the page has no users; only the list and the index wait for a
    // page with models.
    m_playerTotal = convert::int32Value(valueOf(reply, "total"));
    m_playerLastTime = convert::int64Value(valueOf(reply, "time"));
    if (fresh && m_playerIndexPage == 1) {
        saveDictObj(kPlayerListCacheKey, reply);
    }
    rectPlayerData(modelsOf<QPUser>(reply, "users"));
}

void QPDataCenter::recvDiscussionData(const QPList<QPDiscussion>& models)
{
    receivePage(m_dataLock, m_gameDiscussions, m_discussionCurrentIndexPage, models);
}

void QPDataCenter::recvImageData(const QPList<QPGameImage>& models)
{
    receivePage(m_dataLock, m_gameImages, m_imageIndexPage, models);
}

void QPDataCenter::rectPlayerData(const QPList<QPUser>& models)
{
    receivePage(m_dataLock, m_gamePlayer, m_playerIndexPage, models);
}

// ---- Search and the main page ----

void QPDataCenter::parseSearchDisscussionList(const Json::Value& reply)
{
    recvSearchDiscussionData(modelsOf<QPDiscussion>(reply, "qnas"));
}

void QPDataCenter::recvSearchDiscussionData(const QPList<QPDiscussion>& models)
{
    // An empty search result must empty the list, or the hits of the previous search would still
    // show.
    replaceList(m_dataLock, m_gameSearchDiscussions, models, false);
}

void QPDataCenter::parseLivenessDisscussionList(const Json::Value& reply)
{
    parseLivenessDiscussions(reply, true);
}

void QPDataCenter::parseLivenessDiscussions(const Json::Value& reply, bool fresh)
{
    // This list has no page index, so each fresh reply is cached and replaces the one before.
    if (fresh) {
        saveDictObj(kLivenessDiscussionListCacheKey, reply);
    }
    recvLivenessDiscussionData(modelsOf<QPDiscussion>(reply, "qnas"));
}

void QPDataCenter::parseLivenessPicList(const Json::Value& reply)
{
    parseLivenessPics(reply, true);
}

void QPDataCenter::parseLivenessPics(const Json::Value& reply, bool fresh)
{
    if (fresh) {
        saveDictObj(kLivenessPicListCacheKey, reply);
    }
    recvLivenessImageData(modelsOf<QPGameImage>(reply, "images"));
}

void QPDataCenter::parseLivenessPlayerList(const Json::Value& reply)
{
    parseLivenessPlayers(reply, true);
}

void QPDataCenter::parseLivenessPlayers(const Json::Value& reply, bool fresh)
{
    if (fresh) {
        saveDictObj(kLivenessPlayerListCacheKey, reply);
    }
    rectLivenessPlayerData(modelsOf<QPUser>(reply, "users"));
}

void QPDataCenter::recvLivenessDiscussionData(const QPList<QPDiscussion>& models)
{
    // Here an empty reply keeps the models already held, so a list restored from the cache stays
    // visible.
    replaceList(m_dataLock, m_livenessDiscussions, models, true);
}

void QPDataCenter::recvLivenessImageData(const QPList<QPGameImage>& models)
{
    replaceList(m_dataLock, m_gameLivenessImages, models, true);
}

void QPDataCenter::rectLivenessPlayerData(const QPList<QPUser>& models)
{
    replaceList(m_dataLock, m_gameLivenessPlayer, models, true);
}

// ---- Lists handed to the page ----

void QPDataCenter::parseReplyList(const Json::Value& reply, QPList<QPReply>* replies)
{
    // The time is recorded even when the caller passes no list.
    m_replyLastTime = convert::int64Value(valueOf(reply, "time"));
    if (replies) {
        const QPList<QPReply> models = modelsOf<QPReply>(reply, "replies");
        // Models are added behind what the caller's list already holds, and m_dataLock is not
        // taken, so emptying and guarding that list is up to its owner.
        replies->insert(replies->end(), models.begin(), models.end());
    }
}

void QPDataCenter::parseJoinedGameList(const Json::Value& reply, QPList<QPGame>* games)
{
    if (games) {
        const QPList<QPGame> models = modelsOf<QPGame>(reply, "game");
        games->insert(games->end(), models.begin(), models.end());
    }
}

// ---- Caches ----

void QPDataCenter::saveDictObj(const std::string& key, const Json::Value& reply)
{
    // A reply that is not an object is not stored, so it cannot overwrite a good cached one.
    if (!reply.isObject()) {
        return;
    }
    QPUtils::saveObject(key, reply, QPUtils::kCacheJsonFolder, QPObjectType_Dictionary);
}

Json::Value QPDataCenter::loadDictObj(const std::string& key)
{
    Json::Value reply;
    // A failed load and a stored value of another type both give a null value, so callers only
    // have to test isObject.
    if (!QPUtils::loadObject(key, QPObjectType_Dictionary, QPUtils::kCacheJsonFolder, &reply) || !reply.isObject()) {
        return Json::Value();
    }
    return reply;
}

void QPDataCenter::updateImageCounts(long long albumId, int likeCount, int dislikeCount)
{
    {
        // The lock covers the lists only and is released before the cached replies are read and
        // written, so storage work does not hold up others waiting for the lists.
        std::lock_guard<std::mutex> guard(m_dataLock);
        for (QPList<QPGameImage>* list : {&m_gameImages, &m_gameLivenessImages}) {
            for (const QPRef<QPGameImage>& image : *list) {
                // The search goes on after a match because the same album may stand in both lists,
                // or twice in one.
                if (image && image->album_id == albumId) {
                    image->likeCount = likeCount;
                    image->dislikeCount = dislikeCount;
                }
            }
        }
    }
    // The cached replies get the same counts, or the next start would bring back the old ones. The
    // keys "id", "up" and "down" must match those QPGameImage::parseDict reads.
    for (const char* key : {kPicListCacheKey, kLivenessPicListCacheKey}) {
        Json::Value reply = loadDictObj(key);
        if (!reply.isObject() || !reply.isMember("images") || !reply["images"].isArray()) continue;
        bool found = false;
        for (Json::Value& entry : reply["images"]) {
            if (!entry.isObject() || convert::int64Value(valueOf(entry, "id")) != albumId) continue;
            entry["up"] = likeCount;
            entry["down"] = dislikeCount;
            found = true;
        }
        // A reply without the album is not written again.
        if (found) saveDictObj(key, reply);
    }
}

void QPDataCenter::removeDiscussion(long long questionId)
{
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        for (QPList<QPDiscussion>* list : {&m_gameDiscussions, &m_gameSearchDiscussions, &m_livenessDiscussions}) {
            const size_t before = list->size();
            // remove_if moves the kept entries forward and erase cuts off the rest, so each copy
            // of the question goes in one pass. Null references are kept, since they have no
            // questionId to compare.
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [&](const QPRef<QPDiscussion>& d) { return d && d->questionId == questionId; }),
                        list->end());
            // The total belongs to the main list, so a removal from the search or liveness list
            // alone does not change it. Removing from a list with total 12 gives 11, and it does
            // not fall below 0.
            if (list == &m_gameDiscussions && list->size() < before && m_discussionTotal > 0) --m_discussionTotal;
        }
    }
    for (const char* key : {kDiscussionListCacheKey, kLivenessDiscussionListCacheKey}) {
        Json::Value reply = loadDictObj(key);
        if (!reply.isObject() || !reply["qnas"].isArray()) continue;
        // The array is rebuilt rather than edited while it is being walked. Entries that are not
        // objects are carried over unchanged.
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& entry : reply["qnas"]) {
            if (!entry.isObject() || convert::int64Value(valueOf(entry, "qna_id")) != questionId) kept.append(entry);
        }
        // Equal sizes mean the question was not in this reply, so nothing is written.
        if (kept.size() == reply["qnas"].size()) continue;
        reply["qnas"] = kept;
        // The cached total follows the removal because loadDiscussionListData reads it again: a
        // total of 1 becomes 0, and parseDiscussions then stops before the list.
        if (reply["total"].isIntegral() && reply["total"].asInt64() > 0) reply["total"] = reply["total"].asInt64() - 1;
        saveDictObj(key, reply);
    }
}

void QPDataCenter::loadDiscussionListData()
{
    const Json::Value reply = loadDictObj(kDiscussionListCacheKey);
    if (reply.isObject()) {
        parseDiscussions(reply, false);
    }
    // Loading a non-empty cached page raises the index to 2. Setting it back to 1 makes the first
    // fresh page replace the cached models instead of following them, and also gives the index its
    // starting value when there was no cache.
    m_discussionCurrentIndexPage = 1;
}

void QPDataCenter::loadPicListData()
{
    const Json::Value reply = loadDictObj(kPicListCacheKey);
    if (reply.isObject()) {
        parsePics(reply, false);
    }
    // Must follow parsePics, whose receivePage would otherwise leave the index at 2.
    m_imageIndexPage = 1;
}

void QPDataCenter::loadPlayerListData()
{
    const Json::Value reply = loadDictObj(kPlayerListCacheKey);
    if (reply.isObject()) {
        parsePlayers(reply, false);
    }
    // The constructor's earlier 1 lets the cached players count as a first page; this one does the
    // same for the first fresh page.
    m_playerIndexPage = 1;
}

void QPDataCenter::loadLivenessDiscussionListData()
{
    const Json::Value reply = loadDictObj(kLivenessDiscussionListCacheKey);
    if (reply.isObject()) {
        // No index needs resetting here, because a fresh reply with models replaces this list
        // whole.
        parseLivenessDiscussions(reply, false);
    }
}

void QPDataCenter::loadLivenessPicListData()
{
    const Json::Value reply = loadDictObj(kLivenessPicListCacheKey);
    if (reply.isObject()) {
        parseLivenessPics(reply, false);
    }
}

void QPDataCenter::loadLivenessPlayerListData()
{
    const Json::Value reply = loadDictObj(kLivenessPlayerListCacheKey);
    if (reply.isObject()) {
        parseLivenessPlayers(reply, false);
    }
}

}  // namespace qp
