// The demo seed: what it loads, that every URL it makes resolves to a picture, that it goes
// into an empty database only, and how a faulty seed is reported.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include "community-server/crypto.h"
#include "community-server/seed.h"
#include "community_test_support.h"

using namespace communitytest;

namespace {

// Decodes the whole image, not just its header, so a file with a good head and broken data counts
// as no picture. The last argument 0 keeps the channel count the file has.
bool decodes(const std::string& bytes)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &w, &h, &n, 0);
    // A failed decode gives null, which may be freed too, so both outcomes take the same path.
    stbi_image_free(pixels);
    return pixels != nullptr && w > 0 && h > 0;
}

}  // namespace

TEST(CommunitySeed, TheDemoSeedFillsAnEmptyCommunityOnce)
{
    Community c(false);
    c.mount();
    std::string error;
    const std::string text = testsupport::readFile(COMMUNITY_SEED);
    community::SeedSummary summary;
    ASSERT_TRUE(community::loadSeed(text, *c.service, *c.store, &summary, &error)) << error;
    EXPECT_TRUE(summary.loaded);
    // These counts are tied to the demo seed and come back as the totals of the lists below: 25
    // pictures, 40 discussions, 30 members. A change to the seed's records has to be followed in
    // both places.
    EXPECT_EQ(3, summary.games);
    EXPECT_EQ(30, summary.members);
    EXPECT_EQ(40, summary.discussions);
    EXPECT_GT(summary.replies, 40);
    EXPECT_EQ(25, summary.pictures);

    // A page of 50 holds all 25 pictures, so index 24 below is the last of them.
    const Reply pictures = c.get("/2/game/image/list", {{"game_id", "1"}, {"pagesize", "50"}});
    EXPECT_EQ(25, pictures["total"].asInt());
    const Reply discussions = c.get("/2/comment/game/list", {{"game_id", "1"}, {"pagesize", "12"}});
    EXPECT_EQ(40, discussions["total"].asInt());
    // Here too one page holds everybody: index 29, used further down, is the last of the 30
    // players.
    const Reply players = c.get("/2/user/account/list", {{"game_id", "1"}, {"pagesize", "50"}});
    EXPECT_EQ(30, players["total"].asInt());
    // Every picture, attachment and avatar of a first page resolves to a picture.
    std::vector<std::string> urls = {pictures["images"][0]["url"].asString(),
                                     pictures["images"][24]["creator"]["head_url"].asString()};
    for (const Json::Value& item : discussions["qnas"]) {
        for (const Json::Value& image : item["images"]) {
            urls.push_back(image["url"].asString());
        }
    }
    // Two URLs were put in by hand, so more than three means at least two attachments came from
    // the 12 discussions. Without this the loop below could pass with hardly an attachment
    // checked.
    EXPECT_GT(urls.size(), 3u);
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        const Reply file = exchange("GET", url);
        EXPECT_EQ(200, file.status);
        EXPECT_TRUE(decodes(file.body));
    }
    // The demo accounts sign in with their passwords, and one with each network.
    EXPECT_EQ(0, c.post("/2/user/account/login", {{"email", "alda@demo.kelmora.invalid"}, {"password", "alda-demo"}})
                     .errorCode());
    struct Network {
        const char* type;
        const char* uid;
        const char* nickname;
    };
    for (const Network& network :
         {Network{"sina", "1900000001", "Alda"}, Network{"tencent", "tc_bertram_77", "Bertram"},
          Network{"qq", "5F3A9C01D2", "Cecily"}}) {
        SCOPED_TRACE(network.type);
        // The code is the MD5 of a fixed prefix followed by the user id, so it differs for each
        // user. The nickname in the reply shows which member the network identity led to.
        const Reply reply =
            c.post("/2/user/sns/login", {{"sns_user_id", network.uid},
                                         {"snstype", network.type},
                                         {"auth_code", community::md5Hex(std::string("vurude.kq") + network.uid)}});
        EXPECT_EQ(network.nickname, reply["nickname"].asString());
    }
    const Reply games =
        c.get("/2/user/game/list", {{"user_id", std::to_string(players["users"][29]["user_id"].asInt64())}});
    ASSERT_GE(games["game"].size(), 1u);
    for (const Json::Value& game : games["game"]) {
        // The reserved ending .invalid never resolves, so download links lead nowhere, while the
        // icon has to be fetched and decoded.
        EXPECT_NE(std::string::npos, game["download_url"]["iphone"].asString().find(".invalid/"));
        EXPECT_TRUE(decodes(exchange("GET", game["icon_url"].asString()).body));
    }

    // Counted before the second load, which must succeed yet report nothing loaded and leave both
    // the files and the picture total as they were.
    const size_t files = c.uploadFiles().size();
    community::SeedSummary again;
    ASSERT_TRUE(community::loadSeed(text, *c.service, *c.store, &again, &error)) << error;
    EXPECT_FALSE(again.loaded);
    EXPECT_EQ(files, c.uploadFiles().size());
    EXPECT_EQ(25, c.get("/2/game/image/list", {{"game_id", "1"}})["total"].asInt());
}

TEST(CommunitySeed, AFaultySeedNamesItsLineAndLoadsNothing)
{
    const std::string game = "game | 1 | G | icon | https://a.invalid/i | https://a.invalid/p\n";
    const std::string member = "member | a | a@x.invalid | pw | A | 1 | Town | 1 | -\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"unknown record", game + "house | 1\n", "line 2: unknown record"},
        {"too few fields", game + "member | a | a@x.invalid\n", "line 2: member takes 8 fields"},
        {"unknown game", "member | a | a@x.invalid | pw | A | 1 | Town | 7 | -\n", "line 1: unknown game"},
        {"bad network", game + "member | a | a@x.invalid | pw | A | 1 | Town | 1 | myspace:1\n", "line 2: bad network"},
        {"unknown author", game + member + "discussion | d | 1 | zed | 0 | 0 | hi | -\n", "line 3:"},
        {"reply before its discussion", game + member + "reply | d | a | 0 | 0 | hi\n", "line 3:"},
        {"bad count", game + member + "picture | 1 | a | many | 0 | town | hi\n", "line 3:"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        testsupport::TempDir dir;
        std::string error;
        // A fresh database in memory and a fresh folder for each case keep one case's records out
        // of the next.
        auto store = community::SqliteStore::open(":memory:", &error);
        community::ServiceConfig config;
        config.uploadsDir = dir.path();
        community::CommunityService service(*store, config);
        community::SeedSummary summary;
        EXPECT_FALSE(community::loadSeed(test.text, service, *store, &summary, &error));
        EXPECT_EQ(0u, error.find(test.error)) << error;
        EXPECT_TRUE(store->isEmpty());
    }
}
