#pragma once
// The community's one store: the signed-in member (kept in the user defaults under
// "qpcurrentuser"), the lists the pages show with the paging state of the paged ones, and the
// picture-download switch ("qpnetstate"). Successful replies are parsed into models here; the
// first page of every list is cached in "cache_json" as the reply's JSON text, so a start shows
// it before the network answers. Main thread only; the lists change under dataLock.
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <json/value.h>

#include "qp/qp_models.h"

namespace qp {

// Cache keys of the first pages: the path keys of their lists' calls.
extern const char* const kDiscussionListCacheKey;
extern const char* const kPicListCacheKey;
extern const char* const kPlayerListCacheKey;
extern const char* const kLivenessDiscussionListCacheKey;
extern const char* const kLivenessPicListCacheKey;
extern const char* const kLivenessPlayerListCacheKey;

template <class T>
using QPList = std::vector<QPRef<T>>;

class QPDataCenter {
public:
    static constexpr const char* kCurrentUserKey = "qpcurrentuser";
    static constexpr const char* kNetStateKey = "qpnetstate";

    // The one store, created (and loaded from the caches) on first use.
    static QPDataCenter* shareDataCenter();
    // Drops the store; the next use creates and loads a new one.
    static void destoryDataCenter();

    // ---- The signed-in member ----
    // Writes the member's archive under "qpcurrentuser" (a JSON object); currentUser stays.
    void saveCurrentUser(const QPCurrentUser* user);
    // The member of "qpcurrentuser"; null when none. An archive that does not read is removed.
    QPRef<QPCurrentUser> loadCurrentUser();
    void clearCurrentUser();
    // "qpnetstate", true when absent.
    bool loadIsDownload();

    // ---- Replies (successful ones only) ----
    // A sign-in reply makes and saves the member; false, changing nothing, without a
    // non-empty text "token".
    bool parseRegister(const Json::Value& reply);
    bool parseLogin(const Json::Value& reply);
    bool parseSnsLog(const Json::Value& reply);
    // The profile of the signed-in member, saved; nothing without one.
    void parseUpdateProfile(const Json::Value& reply);
    void parseDisscussionList(const Json::Value& reply);
    void parsePicList(const Json::Value& reply);
    void parsePlayerList(const Json::Value& reply);
    void parseSearchDisscussionList(const Json::Value& reply);
    void parseLivenessDisscussionList(const Json::Value& reply);
    void parseLivenessPicList(const Json::Value& reply);
    void parseLivenessPlayerList(const Json::Value& reply);
    // Sets replyLastTime; appends a reply per object of "replies".
    void parseReplyList(const Json::Value& reply, QPList<QPReply>* replies);
    // Appends a game per object of "game".
    void parseJoinedGameList(const Json::Value& reply, QPList<QPGame>* games);

    // A page of a paged list: none changes nothing; page 1 replaces, later pages append; the
    // page index rises by one.
    void recvDiscussionData(const QPList<QPDiscussion>& models);
    void recvImageData(const QPList<QPGameImage>& models);
    void rectPlayerData(const QPList<QPUser>& models);
    // The search result is replaced, also by none.
    void recvSearchDiscussionData(const QPList<QPDiscussion>& models);
    // A main-page list is replaced; none changes nothing.
    void recvLivenessDiscussionData(const QPList<QPDiscussion>& models);
    void recvLivenessImageData(const QPList<QPGameImage>& models);
    void rectLivenessPlayerData(const QPList<QPUser>& models);

    // A picture's like and dislike counts after a like: every picture of that id in the gallery's
    // and the main page's lists and in their cached first pages takes them; a cache without it
    // stays as it is.
    void updateImageCounts(long long albumId, int likeCount, int dislikeCount);
    // A discussion deleted on the server leaves the game list (its total one lower), the search
    // results, the lively list and their cached first pages.
    void removeDiscussion(long long questionId);
    // Items the signed-in member reported in this run (type 5 a discussion, 6 a picture): the
    // pages show them as reported and send no second report. Each member has their own; false
    // when signed out.
    void markReported(int type, long long id);
    bool isReported(int type, long long id) const;

    // The cached first pages, parsed as fresh replies; the paged ones then set their index to 1.
    void loadDiscussionListData();
    void loadPicListData();
    void loadPlayerListData();
    void loadLivenessDiscussionListData();
    void loadLivenessPicListData();
    void loadLivenessPlayerListData();

    // One cached reply in "cache_json"; a null reply writes nothing. Null when missing or not
    // a JSON object.
    void saveDictObj(const std::string& key, const Json::Value& reply);
    Json::Value loadDictObj(const std::string& key);

    // ---- Fields ----
    const QPRef<QPCurrentUser>& currentUser() const { return m_currentUser; }
    void setCurrentUser(QPRef<QPCurrentUser> user) { m_currentUser = std::move(user); }
    bool isDownload() const { return m_isDownload; }
    void setIsDownload(bool on) { m_isDownload = on; }
    std::mutex& dataLock() { return m_dataLock; }

    const QPList<QPDiscussion>& livenessDiscussions() const { return m_livenessDiscussions; }
    const QPList<QPDiscussion>& gameSearchDiscussions() const { return m_gameSearchDiscussions; }
    const QPList<QPGameImage>& gameLivenessImages() const { return m_gameLivenessImages; }
    const QPList<QPUser>& gameLivenessPlayer() const { return m_gameLivenessPlayer; }
    const QPList<QPUser>& gamePlayer() const { return m_gamePlayer; }
    const QPList<QPDiscussion>& gameDiscussions() const { return m_gameDiscussions; }
    const QPList<QPGameImage>& gameImages() const { return m_gameImages; }

    long long imageLastTime() const { return m_imageLastTime; }
    void setImageLastTime(long long time) { m_imageLastTime = time; }
    int imageTotal() const { return m_imageTotal; }
    int imageIndexPage() const { return m_imageIndexPage; }
    void setImageIndexPage(int page) { m_imageIndexPage = page; }
    int discussionTotal() const { return m_discussionTotal; }
    long long discussionLastTime() const { return m_discussionLastTime; }
    void setDiscussionLastTime(long long time) { m_discussionLastTime = time; }
    int discussionCurrentIndexPage() const { return m_discussionCurrentIndexPage; }
    void setDiscussionCurrentIndexPage(int page) { m_discussionCurrentIndexPage = page; }
    long long replyLastTime() const { return m_replyLastTime; }
    void setReplyLastTime(long long time) { m_replyLastTime = time; }
    long long playerLastTime() const { return m_playerLastTime; }
    void setPlayerLastTime(long long time) { m_playerLastTime = time; }
    int playerTotal() const { return m_playerTotal; }
    int playerIndexPage() const { return m_playerIndexPage; }
    void setPlayerIndexPage(int page) { m_playerIndexPage = page; }

    QPDataCenter(const QPDataCenter&) = delete;
    QPDataCenter& operator=(const QPDataCenter&) = delete;

private:
    QPDataCenter();
    ~QPDataCenter();

    bool parseSignIn(const Json::Value& reply);
    // The paged and main-page parsers; `fresh` is false for a cached reply, which is not
    // written back.
    void parseDiscussions(const Json::Value& reply, bool fresh);
    void parsePics(const Json::Value& reply, bool fresh);
    void parsePlayers(const Json::Value& reply, bool fresh);
    void parseLivenessDiscussions(const Json::Value& reply, bool fresh);
    void parseLivenessPics(const Json::Value& reply, bool fresh);
    void parseLivenessPlayers(const Json::Value& reply, bool fresh);

    QPRef<QPCurrentUser> m_currentUser;
    QPList<QPDiscussion> m_livenessDiscussions;
    QPList<QPDiscussion> m_gameSearchDiscussions;
    long long m_imageLastTime = 0;
    std::mutex m_dataLock;
    bool m_isDownload = true;
    QPList<QPGameImage> m_gameLivenessImages;
    QPList<QPUser> m_gameLivenessPlayer;
    int m_imageTotal = 0;
    int m_discussionTotal = 0;
    long long m_replyLastTime = 0;
    QPList<QPUser> m_gamePlayer;
    int m_imageIndexPage = 0;
    long long m_discussionLastTime = 0;
    long long m_playerLastTime = 0;
    QPList<QPDiscussion> m_gameDiscussions;
    int m_playerTotal = 0;
    QPList<QPGameImage> m_gameImages;
    int m_discussionCurrentIndexPage = 0;
    int m_playerIndexPage = 0;
    std::set<std::tuple<long long, int, long long>> m_reported;  // member, type, item
};

}  // namespace qp
