// The table of the community protocol's calls: its shape, the lookups, the parameter check, and
// that no call path is spelled outside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "community-protocol/calls.h"

namespace {

namespace cp = community_protocol;

// Holds the community protocol's call table to its own lookups, so an entry with a clashing key,
// name or parameter fails here. The first two tests walk the whole table, the third runs chosen
// calls through the parameter check, and the last turns the table into strings and searches the
// source tree for them. The tests share no state and can run in any order.
TEST(CommunityCalls, KeysArePathsOrVariantsOfAListWithTheSamePathAndMethod)
{
    std::set<std::string> keys;
    std::set<std::string> names;
    for (const cp::Call& call : cp::calls()) {
        SCOPED_TRACE(call.key);
        EXPECT_TRUE(keys.insert(call.key).second);
        EXPECT_TRUE(names.insert(call.name).second);
        // Addresses are compared, not contents: both lookups must return the table's own element,
        // and an equal copy would fail.
        EXPECT_EQ(&cp::call(call.id), &call);
        EXPECT_EQ(cp::callByKey(call.key), &call);
        ASSERT_EQ(call.path[0], '/');
        EXPECT_EQ(cp::urlPath(call), std::string("/2") + call.path);
        // An empty flag marks the plain call, whose key is its path; the rest of the loop body is
        // for variants.
        if (*call.flag == '\0') {
            EXPECT_STREQ(call.key, call.path);
            continue;
        }
        EXPECT_EQ(std::string(call.key), std::string(call.path) + "|" + call.flag);
        // The variant fetches its list's URL: the plain call at that path, with the same method.
        const std::vector<const cp::Call*> shared = cp::callsAtPath(call.path);
        // Asserted because the next line indexes both entries. It also limits a path to one
        // variant: a second would make three calls.
        ASSERT_EQ(shared.size(), 2u);
        const cp::Call* plain = shared[0] == &call ? shared[1] : shared[0];
        EXPECT_STREQ(plain->flag, "");
        EXPECT_EQ(plain->method, call.method);
    }
    EXPECT_EQ(cp::calls().size(), cp::kCallCount);
    EXPECT_EQ(cp::callByKey("/comment/game/list|other"), nullptr);
    EXPECT_EQ(cp::callByKey("/2/comment/game/list"), nullptr);
    // This lookup takes a bare path, so a key with a bar in it gives an empty list.
    EXPECT_TRUE(cp::callsAtPath("/comment/game/list|replycount").empty());
}

TEST(CommunityCalls, ParametersAreUniqueAndPicturesGoOnlyWithPost)
{
    for (const cp::Call& call : cp::calls()) {
        SCOPED_TRACE(call.key);
        std::set<std::string> names;
        int pictureParts = 0;
        for (const cp::Param& param : call) {
            EXPECT_TRUE(names.insert(param.name).second) << param.name;
            EXPECT_EQ(cp::findParam(call, param.name), &param);
            if (param.kind == cp::Kind::PictureFiles || param.kind == cp::Kind::Picture ||
                param.kind == cp::Kind::HeadPicture) {
                ++pictureParts;
                EXPECT_EQ(call.method, cp::Method::Post);
            }
        }
        // One picture kind a call: the parts "images%i" of two would collide.
        EXPECT_LE(pictureParts, 1);
        // A call that changes something as a member is a POST with the token.
        if (cp::needsToken(call)) {
            EXPECT_EQ(call.method, cp::Method::Post);
        }
    }
}

TEST(CommunityCalls, UnknownParametersAreNamedAndTheTokenMarksMemberCalls)
{
    // Each row lists the names sent, those that must come back as unknown, and whether the call
    // needs the token. Case counts: "sorttype" is known, "Sorttype" is not. The Report row sends
    // nothing and gets nothing back, so a missing token is not reported here.
    struct Case {
        cp::CallId call;
        std::vector<std::string> names;
        std::vector<std::string> unknown;
        bool token;
    } cases[] = {
        {cp::CallId::DiscussionList, {"pageindex", "game_id", "time"}, {}, false},
        {cp::CallId::DiscussionList, {"game_id", "keyword"}, {"keyword"}, false},
        {cp::CallId::SearchDiscussionList, {"game_id", "keyword"}, {}, false},
        {cp::CallId::LivenessDiscussionList, {"sortby", "sorttype", "Sorttype"}, {"Sorttype"}, false},
        {cp::CallId::CreateReply, {"token", "qna_id", "filePath", "post_key", "images0"}, {"images0"}, true},
        {cp::CallId::PostProfile, {"token", "qq_id", "headData", "fileData"}, {"fileData"}, true},
        {cp::CallId::Register, {"email", "password", "nickname", "token"}, {"token"}, false},
        {cp::CallId::Report, {}, {}, true},
    };
    for (const Case& c : cases) {
        const cp::Call& call = cp::call(c.call);
        SCOPED_TRACE(call.key);
        EXPECT_EQ(cp::unknownParams(call, c.names), c.unknown);
        EXPECT_EQ(cp::needsToken(call), c.token);
    }
    EXPECT_STREQ(cp::methodName(cp::Method::Get), "GET");
    EXPECT_STREQ(cp::methodName(cp::Method::Post), "POST");
}

// A quoted call path ("/comment/game/list", "/2/user/game/list") in a source file of the
// programs and libraries, outside the table.
TEST(CommunityCalls, NoCallPathIsSpelledOutsideTheTable)
{
    namespace fs = std::filesystem;
    const fs::path root = KELMORA_SOURCE_DIR;
    std::set<std::string> paths;
    for (const cp::Call& call : cp::calls()) {
        paths.insert(call.path);
        paths.insert(cp::urlPath(call));
        paths.insert(call.key);
    }
    const fs::path table = root / "libraries" / "community-protocol";
    std::vector<std::string> found;
    size_t files = 0;
    // The tests folder is left out, since this file quotes such a path itself.
    for (const char* folder : {"src", "libraries", "tools", "desktop", "platform", "fuzz", "bench"}) {
        if (!fs::exists(root / folder)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& file = entry.path();
            if (!entry.is_regular_file() || (file.extension() != ".cpp" && file.extension() != ".h") ||
                file.string().rfind(table.string(), 0) == 0) {
                continue;
            }
            ++files;
            std::ifstream in(file);
            std::string content;
            for (std::string line; std::getline(in, line);) {
                // Comments may name a path.
                const size_t code = line.find_first_not_of(' ');
                // A line that starts with a comment becomes empty; others are cut at the first "
                // //". A blank line has no first character, and compare() would throw at npos,
                // hence position 0.
                content += line.compare(code == std::string::npos ? 0 : code, 2, "//") == 0
                               ? "\n"
                               : line.substr(0, line.find(" //")) + "\n";
            }
            for (const std::string& path : paths) {
                // With both quotes in the search, a longer literal that merely begins with the
                // path does not match.
                if (content.find('"' + path + '"') != std::string::npos) {
                    found.push_back(fs::relative(file, root).string() + ": \"" + path + "\"");
                }
            }
        }
    }
    // Missing folders are skipped silently, so a wrong root would find nothing and pass without
    // this count.
    EXPECT_GT(files, 100u);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
