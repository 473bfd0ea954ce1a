// The community's store without the network: the signed-in member in the user defaults, the
// paged and main-page lists, the first-page caches read at the next start, and a picture's
// counts after a like reaching both picture lists and their caches.
#include <fstream>

#include "community_data_support.h"

using qp::QPDataCenter;

namespace qptest {
namespace {

// A list reply with `count` items of ids from `first`, under the list key.
Json::Value listReply(const char* listKey, int total, long long time, int first, int count)
{
    // The three ids get the same number, so one builder feeds the discussion, picture and player
    // parsers: first 4 and count 3 give ids 4, 5 and 6. The total is passed apart from the count,
    // so that a reply can claim 0 and still carry items.
    Json::Value reply(Json::objectValue);
    reply["error_code"] = 0;
    reply["total"] = total;
    reply["time"] = Json::Int64(time);
    // The assignment yields a reference to the member inside the reply, so the appends below land
    // in the reply itself. With a count of 0 the key still holds an empty array.
    Json::Value& items = reply[listKey] = Json::Value(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value item(Json::objectValue);
        item["qna_id"] = first + i;
        item["id"] = first + i;
        item["user_id"] = first + i;
        // The description is null on purpose: the tests expect it as an empty text in the model,
        // both right after parsing and after a trip through the cache.
        item["description"] = Json::Value();
        items.append(item);
    }
    return reply;
}

// The member pointer picks the id to collect (questionId, album_id or userId), so one helper
// serves lists of different models and keeps their order.
template <class Model>
std::vector<long long> idsOf(const qp::QPList<Model>& list, long long Model::*id)
{
    std::vector<long long> ids;
    for (const auto& model : list) {
        ids.push_back((*model).*id);
    }
    return ids;
}

using DataCenterTest = CommunityDataTest;

TEST_F(DataCenterTest, ASignInReplyWithoutATextTokenStoresNothing)
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    // A good sign-in comes first, so that the refused replies below have a member in memory and on
    // disk which they could damage.
    ASSERT_TRUE(store->parseLogin(parse(R"({"error_code": 0, "user_id": 3, "nickname": "Alda", "token": "abc"})")));
    // The whole defaults file is compared, not just the member's key, so a stray write under
    // another key would show too.
    const Json::Value before = defaultsOnDisk();
    // The token is missing, a number, an empty text and null. Each reply goes through all three
    // sign-in parsers, which makes twelve refusals, and after each one member 3 must still be
    // there.
    for (const char* reply : {R"({"user_id": 4, "nickname": "Eve"})", R"({"user_id": 4, "token": 12345})",
                              R"({"user_id": 4, "token": ""})", R"({"user_id": 4, "token": null})"}) {
        EXPECT_FALSE(store->parseLogin(parse(reply))) << reply;
        EXPECT_FALSE(store->parseRegister(parse(reply))) << reply;
        EXPECT_FALSE(store->parseSnsLog(parse(reply))) << reply;
        ASSERT_TRUE(store->currentUser());
        EXPECT_EQ(store->currentUser()->userId, 3);
        EXPECT_EQ(defaultsOnDisk(), before);
    }
}

TEST_F(DataCenterTest, TheMemberSurvivesARestartAndSigningOutForgetsIt)
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    EXPECT_FALSE(store->currentUser());
    ASSERT_TRUE(store->parseLogin(parse(R"({"user_id": 3, "nickname": "Alda", "token": "abc", "qq_id": "q",
        "city": "Velmarsk", "qna_count": 2, "image_conut": 5, "achievement_url": "http://x.invalid/a"})")));
    // The file holds the token in plain text, so its owner alone may read and write it. A missing
    // file would give -1 here, so this also shows that the sign-in itself wrote the file.
    EXPECT_EQ(defaultsMode(), 0600);
    EXPECT_TRUE(defaultsOnDisk()["qpcurrentuser"].isObject());
    EXPECT_EQ(defaultsOnDisk()["qpcurrentuser"]["token"], "abc");

    // This reply has neither a token nor an achievement_url. The checks below want the token kept
    // as "abc" but the address emptied, so an update keeps the token and does not merge every
    // field.
    store->parseUpdateProfile(parse(R"({"user_id": 3, "nickname": "Alda B", "sina_id": "s1", "qq_id": "q"})"));
    // New user defaults over the same file, installed before the store is made again: what the
    // store then loads has to come from the disk and not from values the old object held in
    // memory.
    platform::installService<platform::IUserDefaults>(std::make_unique<platform::DesktopUserDefaults>(defaultsFile()));
    store = restartStore();
    ASSERT_TRUE(store->currentUser());
    EXPECT_TRUE(store->currentUser()->isLogined());
    EXPECT_EQ(store->currentUser()->nickname, "Alda B");
    EXPECT_EQ(store->currentUser()->token, "abc");
    EXPECT_EQ(store->currentUser()->snsFeatures(), 5);
    EXPECT_EQ(store->currentUser()->achievement_url, "");

    // Signing out is checked in three places: the running store, the file on disk, and a store
    // made afterwards.
    store->clearCurrentUser();
    EXPECT_FALSE(store->currentUser());
    EXPECT_FALSE(defaultsOnDisk().isMember("qpcurrentuser"));
    EXPECT_FALSE(restartStore()->currentUser());
}

TEST_F(DataCenterTest, AnUnreadableMemberMeansSignedOutAndIsRemoved)
{
    // A text, a number, an array and null are all valid JSON, but none is an object, so none can
    // be a member.
    for (const char* stored : {R"("a text")", "42", "[1, 2]", "null"}) {
        platform::userDefaults().setJson("qpcurrentuser", stored);
        // The value has to be stored before this call, because it is the new store that meets it,
        // treats it as signed out and removes the key.
        QPDataCenter* store = restartStore();
        EXPECT_FALSE(store->currentUser()) << stored;
        EXPECT_FALSE(platform::userDefaults().hasKey("qpcurrentuser")) << stored;
    }
}

TEST_F(DataCenterTest, TheDownloadSwitchIsOnUnlessStoredOff)
{
    // The folder is new for each test, so the key does not exist yet and its absence must read as
    // on.
    EXPECT_TRUE(QPDataCenter::shareDataCenter()->isDownload());
    platform::userDefaults().setBool("qpnetstate", false);
    EXPECT_FALSE(restartStore()->isDownload());
}

TEST_F(DataCenterTest, PagedListsReplaceOnPageOneAndAppendAfter)
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    // The replies carry no page number, so the store's own index decides. At 1 the reply replaces
    // the list and the index becomes 2; the next reply then appends ids 4 to 6 and the index
    // becomes 3.
    store->setDiscussionCurrentIndexPage(1);
    store->parseDisscussionList(listReply("qnas", 9, 111, 1, 3));
    EXPECT_EQ(store->discussionCurrentIndexPage(), 2);
    store->parseDisscussionList(listReply("qnas", 9, 222, 4, 3));
    EXPECT_EQ(idsOf(store->gameDiscussions(), &qp::QPDiscussion::questionId),
              (std::vector<long long>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(store->discussionCurrentIndexPage(), 3);

    // Total 0 on page 1: list and index stay, total and time are taken.
    store->setDiscussionCurrentIndexPage(1);
    // The reply does hold two items, 9 and 10, but its total of 0 outweighs them and they are not
    // taken.
    store->parseDisscussionList(listReply("qnas", 0, 333, 9, 2));
    EXPECT_EQ(store->gameDiscussions().size(), 6u);
    EXPECT_EQ(store->discussionCurrentIndexPage(), 1);
    EXPECT_EQ(store->discussionTotal(), 0);
    EXPECT_EQ(store->discussionLastTime(), 333);

    // Screenshots: an empty page 1 keeps the list, three items replace it.
    store->setImageIndexPage(1);
    store->parsePicList(listReply("images", 5, 10, 1, 5));
    // Parsing the five pictures moved the index on, so it is set back to make the next reply a
    // first page again.
    store->setImageIndexPage(1);
    store->parsePicList(listReply("images", 0, 11, 0, 0));
    EXPECT_EQ(store->gameImages().size(), 5u);
    EXPECT_EQ(store->imageIndexPage(), 1);
    // The empty reply left the index at 1, so this one replaces the five pictures instead of
    // joining them, and only now does the index become 2.
    store->parsePicList(listReply("images", 3, 12, 20, 3));
    EXPECT_EQ(idsOf(store->gameImages(), &qp::QPGameImage::album_id), (std::vector<long long>{20, 21, 22}));
    EXPECT_EQ(store->imageIndexPage(), 2);
    EXPECT_EQ(store->imageLastTime(), 12);
    EXPECT_EQ(store->gameImages()[0]->description, "");

    // A list key that holds no list counts as empty; entries that are no objects are skipped.
    store->setPlayerIndexPage(1);
    Json::Value players = parse(R"({"total": 2, "time": 5, "users": [{"user_id": 7}, 3, "x", {"user_id": 8}]})");
    store->parsePlayerList(players);
    EXPECT_EQ(idsOf(store->gamePlayer(), &qp::QPUser::userId), (std::vector<long long>{7, 8}));
    store->setPlayerIndexPage(1);
    // The total says 2, yet the key holds an object and not an array: players 7 and 8 stay, while
    // the time still moves to 6.
    store->parsePlayerList(parse(R"({"total": 2, "time": 6, "users": {"user_id": 9}})"));
    EXPECT_EQ(store->gamePlayer().size(), 2u);
    EXPECT_EQ(store->playerLastTime(), 6);
}

TEST_F(DataCenterTest, SearchEmptiesOnNoHitsAndTheMainPageKeepsItsStrip)
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    store->parseSearchDisscussionList(listReply("qnas", 2, 1, 1, 2));
    EXPECT_EQ(store->gameSearchDiscussions().size(), 2u);
    // The same kind of reply that leaves a paged list alone empties the search results.
    store->parseSearchDisscussionList(listReply("qnas", 0, 1, 0, 0));
    EXPECT_TRUE(store->gameSearchDiscussions().empty());

    // The three strips get 2, 1 and 3 entries, so a reply that landed in the wrong list would
    // change a count.
    store->parseLivenessDisscussionList(listReply("qnas", 2, 1, 1, 2));
    store->parseLivenessPicList(listReply("images", 1, 1, 1, 1));
    store->parseLivenessPlayerList(listReply("users", 3, 1, 1, 3));
    // Three forms of an empty answer: a total of 0 with an empty array, a null list without a
    // total, and an object with no keys at all. None of them may clear a strip.
    store->parseLivenessDisscussionList(listReply("qnas", 0, 1, 0, 0));
    store->parseLivenessPicList(parse(R"({"images": null})"));
    store->parseLivenessPlayerList(parse(R"({})"));
    EXPECT_EQ(store->livenessDiscussions().size(), 2u);
    EXPECT_EQ(store->gameLivenessImages().size(), 1u);
    EXPECT_EQ(store->gameLivenessPlayer().size(), 3u);
}

TEST_F(DataCenterTest, ARestartShowsTheCachedFirstPagesAndSkipsBrokenCaches)
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    store->setDiscussionCurrentIndexPage(1);
    store->parseDisscussionList(listReply("qnas", 30, 101, 1, 12));
    store->parseDisscussionList(listReply("qnas", 30, 102, 13, 12));  // page 2 is not cached
    store->setImageIndexPage(1);
    store->parsePicList(listReply("images", 5, 201, 1, 5));
    store->setPlayerIndexPage(1);
    store->parsePlayerList(listReply("users", 4, 301, 1, 4));
    store->parseLivenessDisscussionList(listReply("qnas", 5, 0, 50, 5));
    store->parseLivenessPicList(listReply("images", 12, 0, 60, 2));
    store->parseLivenessPlayerList(listReply("users", 12, 0, 70, 3));

    store = restartStore();
    // Twelve and not 24 entries, ending with id 12, show that only the first page came back.
    EXPECT_EQ(idsOf(store->gameDiscussions(), &qp::QPDiscussion::questionId).size(), 12u);
    EXPECT_EQ(store->gameDiscussions().back()->questionId, 12);
    EXPECT_EQ(store->gameImages().size(), 5u);
    EXPECT_EQ(store->gameImages()[0]->description, "");  // a null description stays empty
    EXPECT_EQ(store->gamePlayer().size(), 4u);
    EXPECT_EQ(store->livenessDiscussions().size(), 5u);
    EXPECT_EQ(store->gameLivenessImages().size(), 2u);
    EXPECT_EQ(store->gameLivenessPlayer().size(), 3u);
    // The index had reached 3 before the restart. It starts at 1 again, so the next reply replaces
    // the cached page rather than being appended to it.
    EXPECT_EQ(store->discussionCurrentIndexPage(), 1);
    EXPECT_EQ(store->imageIndexPage(), 1);
    EXPECT_EQ(store->playerIndexPage(), 1);
    // The time and total belong to the cached reply, so the time is 101 and not page 2's 102.
    EXPECT_EQ(store->discussionLastTime(), 101);
    EXPECT_EQ(store->discussionTotal(), 30);

    // One cache cut in half, one replaced by a text: those lists start empty, the others load.
    const auto cacheFile = [](const char* key) {
        // A cache file is named by the MD5 of its key, which lets the test find and damage a
        // single one.
        return qp::QPUtils::cacheFolderPath(qp::QPUtils::kCacheJsonFolder) + "/" + qp::QPUtils::md5(key);
    };
    std::string text;
    // The text is read before the file is opened for writing, since opening it with trunc empties
    // it. Half of a JSON object cannot parse, as its braces stay open.
    ASSERT_TRUE(qp::readFile(cacheFile(qp::kDiscussionListCacheKey), &text));
    std::ofstream(cacheFile(qp::kDiscussionListCacheKey), std::ios::binary | std::ios::trunc)
        << text.substr(0, text.size() / 2);
    std::ofstream(cacheFile(qp::kLivenessPicListCacheKey), std::ios::binary | std::ios::trunc) << "not a reply";
    store = restartStore();
    EXPECT_TRUE(store->gameDiscussions().empty());
    EXPECT_TRUE(store->gameLivenessImages().empty());
    EXPECT_EQ(store->gameImages().size(), 5u);
    EXPECT_EQ(store->gamePlayer().size(), 4u);
    EXPECT_EQ(store->livenessDiscussions().size(), 5u);
    EXPECT_EQ(store->gameLivenessPlayer().size(), 3u);
    EXPECT_EQ(store->discussionCurrentIndexPage(), 1);
}

TEST_F(DataCenterTest, APicturesNewCountsReachBothListsAndTheirCachedFirstPages)
{
    QPDataCenter* store = QPDataCenter::shareDataCenter();
    store->setImageIndexPage(1);
    store->parsePicList(listReply("images", 5, 201, 1, 5));        // ids 1 to 5
    store->parseLivenessPicList(listReply("images", 3, 0, 4, 3));  // ids 4 to 6
    // A pair of -1 stands for a picture that is not in the list; a real picture without likes
    // gives 0 and 0, so the two cannot be confused.
    const auto counts = [](const qp::QPList<qp::QPGameImage>& list, long long id) {
        for (const auto& image : list) {
            if (image->album_id == id) return std::make_pair(image->likeCount, image->dislikeCount);
        }
        return std::make_pair(-1, -1);
    };
    // The gallery holds ids 1 to 5 and the main page 4 to 6, so picture 2 is only in the first, 6
    // only in the second and 5 in both.
    struct Case {
        long long id;
        std::pair<int, int> set;
        bool inGallery, inMainPage;
    };
    const Case cases[] = {
        {2, {16, 3}, true, false},
        {5, {9, 1}, true, true},
        {6, {4, 0}, false, true},
    };
    // All the updates run before the first check, so a later one that undid an earlier one, in
    // memory or in a cache, would show.
    for (const Case& c : cases) store->updateImageCounts(c.id, c.set.first, c.set.second);
    store->updateImageCounts(99, 50, 50);  // no such picture: nothing changes
    const std::pair<int, int> none(-1, -1);
    // The first pass reads the lists in memory. The restart at the end of the pass makes the
    // second one read what the updates wrote to the caches.
    for (int restarted = 0; restarted < 2; ++restarted) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "picture " << c.id << (restarted ? ", after a restart" : ""));
            EXPECT_EQ(counts(store->gameImages(), c.id), c.inGallery ? c.set : none);
            EXPECT_EQ(counts(store->gameLivenessImages(), c.id), c.inMainPage ? c.set : none);
        }
        EXPECT_EQ(counts(store->gameImages(), 1), std::make_pair(0, 0)) << "the others keep theirs";
        EXPECT_EQ(store->gameImages().size(), 5u);
        EXPECT_EQ(store->gameLivenessImages().size(), 3u);
        // Rewriting the counts in the cache must leave the reply's time alone, hence still 201
        // after the restart.
        EXPECT_EQ(store->imageLastTime(), 201);
        store = restartStore();
    }

    // A cache that does not read stays as it is, and the other one still takes the counts.
    const std::string broken = qp::QPUtils::cacheFolderPath(qp::QPUtils::kCacheJsonFolder) + "/" +
                               qp::QPUtils::md5(qp::kLivenessPicListCacheKey);
    // Only the file is damaged; the running store still has both lists. Picture 5 is in both, so
    // the update concerns the broken cache as well as the good one.
    std::ofstream(broken, std::ios::binary | std::ios::trunc) << "not a reply";
    store->updateImageCounts(5, 10, 2);
    std::string text;
    ASSERT_TRUE(qp::readFile(broken, &text));
    EXPECT_EQ(text, "not a reply");
    store = restartStore();
    EXPECT_EQ(counts(store->gameImages(), 5), std::make_pair(10, 2));
}

}  // namespace
}  // namespace qptest
