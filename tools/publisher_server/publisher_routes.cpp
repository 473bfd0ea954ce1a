/*
 * Parses the seed documents once and installs handlers on the loopback server that answer from
 * them and from one shared State. A client trades an application key and secret for a random
 * token, and the seed documents and SNS routes then look that token up before they answer. The
 * sign-in page or its approval hands out the fixed SNS token, which the calls under statuses,
 * users and friendships want in addition. Posts made through those calls go into a bounded list
 * that a test reads back, and the friend list can be replaced between requests. The constructor
 * registers the routes, so the server must exist first.
 */
#include "publisher_server/publisher_routes.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

namespace publisherserver {

namespace {

bool readJson(const std::string& path, Json::Value* value, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    Json::CharReaderBuilder builder;
    std::string message;
    if (!Json::parseFromStream(builder, in, value, &message)) {
        *error = path + ": " + message;
        return false;
    }
    return true;
}

// Empty indentation makes the writer put the whole document on one line. The seed documents pass
// through here too, so clients get them re-serialised rather than byte for byte as in the file.
std::string json(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

testsupport::ScriptedReply reply(int status, const Json::Value& value)
{
    return testsupport::ScriptedReply::text(status, json(value), "application/json");
}

// Declared ahead because the Routes constructor calls it, while its definition stands in the later
// anonymous namespace block with the other SNS helpers.
Json::Value townsfolkFriends(int count);

// The refusal travels with HTTP status 200, so a client has to look at error_code in the body to
// notice it.
testsupport::ScriptedReply invalidToken()
{
    Json::Value error;
    error["error_code"] = 100104;
    error["error"] = "invalid access token";
    return reply(200, error);
}

}  // namespace

bool loadSeed(const std::string& folder, Seed* seed, std::string* error)
{
    Json::Value apps;
    Json::Value keys;
    Json::Value games;
    // The reads short-circuit: the first file that fails leaves its message in error and the later
    // ones are not opened.
    if (!readJson(folder + "/apps.json", &apps, error) ||
        !readJson(folder + "/thirdparty_appkeys.json", &keys, error) ||
        !readJson(folder + "/moregames.json", &games, error)) {
        return false;
    }
    // isObject has to come before the lookup, since indexing a JSON value of another kind, such as
    // an array, by name is an error in JsonCpp.
    if (!games.isObject() || !games["games"].isArray()) {
        *error = folder + ": moregames.json must be an object with \"games\"";
        return false;
    }
    // Stored before the other two documents are checked, so a false return can leave the seed
    // partly filled; use it only after true.
    seed->moreGames = json(games);
    if (!apps.isObject() || !keys.isObject() || !keys["keys"].isArray()) {
        *error = folder + ": apps.json must be an object, thirdparty_appkeys.json an object with \"keys\"";
        return false;
    }
    seed->apps.clear();
    for (const std::string& key : apps.getMemberNames()) {
        // An entry whose secret is not a string is skipped without an error, and its key is then
        // answered as an unknown application.
        if (apps[key].isString()) {
            seed->apps[key] = apps[key].asString();
        }
    }
    seed->appKeys = json(keys);
    return true;
}

// Held through shared_ptr by Routes and by the handlers, so it lives as long as the last of them.
// The mutex guards tokens, random, log, posts and friends once routes are registered. The seed is
// written only before that and merely read afterwards, so handlers read it without the lock.
struct Routes::State {
    Seed seed;
    std::mutex mutex;
    std::set<std::string> tokens;
    std::mt19937_64 random{std::random_device{}()};
    std::function<void(const std::string&)> log;
    std::vector<Routes::Post> posts;
    Json::Value friends{Json::arrayValue};

    // Copies the sink under the lock and calls it after releasing it. The mutex is not recursive,
    // so a sink that calls back into posts() or setLog() would otherwise deadlock; for the same
    // reason no caller may hold the mutex here.
    void tell(const testsupport::RecordedRequest& request, int status)
    {
        std::function<void(const std::string&)> sink;
        {
            std::lock_guard<std::mutex> lock(mutex);
            sink = log;
        }
        if (sink) {
            // Paths only: fields and queries carry the secret and tokens.
            sink(request.method + " " + request.path + " -> " + std::to_string(status));
        }
    }

    // Logs the call, answered with 200 either way; true when it carries a token this server gave.
    bool knowsToken(const testsupport::RecordedRequest& request)
    {
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The token is looked for where the method carries its parameters: in the form fields
            // of a POST, in the query string otherwise.
            const std::string token =
                request.method == "POST" ? request.field("access_token") : request.param("access_token");
            known = tokens.count(token) > 0;
        }
        // Outside the block above, because tell takes the same mutex.
        tell(request, 200);
        return known;
    }
};

Routes::Routes(testsupport::LoopbackServer& server, Seed seed) : m(std::make_shared<State>())
{
    m->seed = std::move(seed);
    // No lock is needed yet: no handler that could touch the state has been registered.
    m->friends = townsfolkFriends(kDefaultFriends);
    std::shared_ptr<State> state = m;
    server.reply("/2/oauth2/authorize.json", [state](const testsupport::RecordedRequest& request) {
        const auto app = state->seed.apps.find(request.field("app_key"));
        // The end() test must precede app->second, which cannot be read for a key that was not
        // found. A wrong method, an unknown key and a wrong secret all get the same 400 answer.
        if (request.method != "POST" || app == state->seed.apps.end() || app->second != request.field("app_secret")) {
            Json::Value error;
            error["error_code"] = 21323;
            error["error"] = "unknown application";
            state->tell(request, 400);
            return reply(400, error);
        }
        Json::Value token;
        {
            // The generator is shared between requests, so drawing from it and inserting the token
            // happen under one lock. The scope ends before tell, which locks again.
            std::lock_guard<std::mutex> lock(state->mutex);
            std::ostringstream text;
            // Two 64-bit draws written in hex without padding give a token of at most 32 digits.
            text << std::hex << state->random() << state->random();
            state->tokens.insert(text.str());
            token["access_token"] = text.str();
        }
        // Only told to the client: nothing here removes a token from the set, so it stays known
        // for as long as the state lives.
        token["expires_in"] = 86400;
        state->tell(request, 200);
        return reply(200, token);
    });
    server.reply("/2/app/thirdparty_appkeys.json", [state](const testsupport::RecordedRequest& request) {
        if (!state->knowsToken(request)) {
            return invalidToken();
        }
        return testsupport::ScriptedReply::text(200, state->seed.appKeys, "application/json");
    });
    server.reply("/2/games/moregames.json", [state](const testsupport::RecordedRequest& request) {
        if (!state->knowsToken(request)) {
            return invalidToken();
        }
        const std::string& games = state->seed.moreGames;
        // A seed filled by hand rather than by loadSeed may leave moreGames empty; the client
        // still gets valid JSON with an empty list.
        return testsupport::ScriptedReply::text(200, games.empty() ? "{\"games\":[]}" : games, "application/json");
    });
    server.reply("/portalapi/2/sdk/notify_feature_implemented.json",
                 [state](const testsupport::RecordedRequest& request) {
                     Json::Value answer;
                     answer["success"] = true;
                     // atoi turns a value without a leading number into 0, so such a request is
                     // still answered with success and feature_id 0.
                     answer["feature_id"] = std::atoi(request.field("feature_id").c_str());
                     state->tell(request, 200);
                     return reply(200, answer);
                 });
    server.reply("/log", [state](const testsupport::RecordedRequest& request) {
        state->tell(request, 200);
        // An explicit objectValue serialises as {}, where a default Json::Value would come out as
        // null.
        return reply(200, Json::Value(Json::objectValue));
    });
    addSnsRoutes(server);
}

namespace {

// Accepts 1 to 40 characters from a-z and underscore, whether or not kSnsNames lists the type.
// Handlers insert an accepted type into HTML and URLs without escaping, so widening this set means
// adding escaping there.
bool plainSnsType(const std::string& type)
{
    if (type.empty() || type.size() > 40) {
        return false;
    }
    for (char c : type) {
        if (!(c >= 'a' && c <= 'z') && c != '_') {
            return false;
        }
    }
    return true;
}

// The networks the server knows: id and the name its pages and list show.
constexpr const char* kSnsNames[][2] = {
    {"sina_weibo", "Sina Weibo"}, {"tencent_weibo", "Tencent Weibo"}, {"tencent_qzone", "Qzone"}};

// A type that is not in the table is shown under its own id.
std::string snsName(const std::string& sns)
{
    for (const auto& known : kSnsNames) {
        if (sns == known[0]) {
            return known[1];
        }
    }
    return sns;
}

// Derives each field from n, so the same number gives the same user on each call: n = 3 has uid
// "3", screen name "townsfolk3" and gender 1.
Json::Value snsUser(const std::string& sns, int n)
{
    Json::Value user;
    user["sns_id"] = sns;
    user["uid"] = std::to_string(n);
    user["name"] = "Townsfolk " + std::to_string(n);
    user["screen_name"] = "townsfolk" + std::to_string(n);
    user["screen_name_spell"] = "townsfolk" + std::to_string(n);
    user["gender"] = n % 2;
    user["profile_image_url"] = "https://img.nubo4.invalid/u/" + std::to_string(n) + ".png";
    user["friends_count"] = 3;
    user["followers_count"] = 2;
    return user;
}

// The default friend list: townsfolk whose spellings start with several letters.
Json::Value townsfolkFriends(int count)
{
    static const char* const names[] = {"Ada",    "Bertram", "Cecily", "Dunstan", "Edith",  "Felix", "Gwen",  "Hugh",
                                        "Isolde", "Jocelyn", "Kenric", "Lettice", "Mabel",  "Nigel", "Osric", "Piers",
                                        "Rowena", "Simon",   "Tobias", "Ursula",  "Walter", "Yvain", "Zelda"};
    Json::Value users(Json::arrayValue);
    for (int n = 0; n < count; ++n) {
        // The names repeat after 23 entries while the number goes on, which keeps the full names
        // distinct. For n = 23 the user is "Ada 24" with uid "123", name "folk24" and spelling
        // "ada24".
        const std::string name = std::string(names[n % 23]) + " " + std::to_string(n + 1);
        Json::Value user;
        user["uid"] = std::to_string(100 + n);
        user["name"] = "folk" + std::to_string(n + 1);
        user["screen_name"] = name;
        std::string spell;
        for (char c : name) {
            // The spelling drops the space and lowers the letters. The cast to unsigned char
            // matters because tolower is undefined for negative values other than EOF.
            if (c != ' ') spell += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        user["screen_name_spell"] = spell;
        users.append(user);
    }
    return users;
}

// Reads a decimal query value. Empty text, a sign or another non-digit, or more than 9 characters
// gives the fallback; other values are pulled into low..high. With the range 1 to 200 and fallback
// 20, "500" gives 200, "0" gives 1 and "-5" gives 20.
int clampedParam(const std::string& text, int low, int high, int fallback)
{
    // Nine digits are at most 999999999, which fits a 32-bit int, so the atoi below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return fallback;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
    }
    return std::max(low, std::min(high, std::atoi(text.c_str())));
}

// %NAME% and %SNS% are filled in by the /sns/page handler. The hidden sns_id field carries the
// type on to the approve route, which reads it from the posted form.
const char* const kSignInPage = R"(<html><head><title>Sign in</title></head><body>
<h2>Kelmora asks to use your %NAME% account</h2>
<p>Sign in to let Kelmora post your town's news and find your friends.</p>
<form method="post" action="/sns/page/approve">
<input type="hidden" name="sns_id" value="%SNS%">
<input type="text" name="account" placeholder="Account">
<input type="submit" value="Allow">
</form>
<p><a href="/sns/page/help">What is shared?</a></p>
</body></html>)";

// Resumes the search behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would not end.
std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace

void Routes::addSnsRoutes(testsupport::LoopbackServer& server)
{
    std::shared_ptr<State> state = m;
    // Taken once and copied into the authorize handler, so the server's URL must already be final
    // when the routes are added.
    const std::string base = server.url();
    server.reply("/2/sns/list.json", [state](const testsupport::RecordedRequest& request) {
        if (!state->knowsToken(request)) {
            return invalidToken();
        }
        Json::Value list;
        for (const auto& type : kSnsNames) {
            Json::Value sns;
            sns["id"] = type[0];
            sns["name"] = type[1];
            sns["icon_url"] = std::string("https://img.nubo4.invalid/sns/") + type[0] + ".png";
            sns["chars_limit"] = 140;
            list["sns"].append(sns);
        }
        return reply(200, list);
    });
    server.reply("/2/sns/authorize.json", [state, base](const testsupport::RecordedRequest& request) {
        if (!state->knowsToken(request)) {
            return invalidToken();
        }
        const std::string sns = request.field("sns_id");
        if (!plainSnsType(sns)) {
            Json::Value error;
            error["error_code"] = 110302;
            error["error"] = "unknown sns";
            return reply(200, error);
        }
        Json::Value answer;
        answer["url"] = base + "/sns/page?sns_id=" + sns;
        return reply(200, answer);
    });
    server.reply("/sns/page", [state](const testsupport::RecordedRequest& request) {
        const std::string sns = request.param("sns_id");
        state->tell(request, 200);
        if (!plainSnsType(sns)) {
            return testsupport::ScriptedReply::text(400, "unknown sns");
        }
        // Only the cookie's presence counts, not its value. The approve route sets it, so a
        // browser that has signed in once skips the form and goes straight to the callback.
        if (request.header("cookie").find("nubo4_sns_session=") != std::string::npos) {
            return testsupport::ScriptedReply::redirect(
                302, "nubo4://cb?sns_id=" + sns + "&uid=" + kSnsUid + "&access_token=" + kSnsToken);
        }
        return testsupport::ScriptedReply::text(
            200, replaced(replaced(kSignInPage, "%NAME%", snsName(sns)), "%SNS%", sns), "text/html; charset=utf-8");
    });
    server.reply("/sns/page/approve", [state](const testsupport::RecordedRequest& request) {
        const std::string sns = request.field("sns_id");
        state->tell(request, 302);
        if (request.method != "POST" || !plainSnsType(sns)) {
            return testsupport::ScriptedReply::text(400, "unknown sns");
        }
        testsupport::ScriptedReply answer = testsupport::ScriptedReply::redirect(
            302, "nubo4://cb?sns_id=" + sns + "&uid=" + kSnsUid + "&access_token=" + kSnsToken);
        // Path=/ makes the browser send the cookie to /sns/page as well, not just below the
        // approve path.
        answer.headers.emplace_back("Set-Cookie", "nubo4_sns_session=1; Path=/; HttpOnly");
        return answer;
    });
    // The SNS calls: the application token, then the SNS token.
    const testsupport::LoopbackServer::Script calls = [state](const testsupport::RecordedRequest& request) {
        if (!state->knowsToken(request)) {
            return invalidToken();
        }
        const std::string sns = request.method == "POST" ? request.field("sns_id") : request.param("sns_id");
        const std::string token =
            request.method == "POST" ? request.field("sns_access_token") : request.param("sns_access_token");
        // Tested after the application token, so a request with both tokens wrong is told 100104,
        // not 110301.
        if (token != kSnsToken) {
            Json::Value error;
            error["error_code"] = 110301;
            error["error"] = "sns token expired";
            return reply(200, error);
        }
        const std::string& path = request.path;
        Json::Value answer(Json::objectValue);
        answer["sns_id"] = sns;
        if (path == "/2/users/show.json") {
            // Replaces the whole answer, which keeps sns_id because snsUser sets it too.
            answer = snsUser(sns, 1);
        } else if (path == "/2/friendships/show.json") {
            answer["target"]["id"] = request.param("target_id");
            answer["target"]["screen_name"] = request.param("target_screen_name");
            answer["target"]["followed_by"] = true;
            answer["target"]["following"] = false;
        } else if (path == "/2/statuses/user_timeline.json") {
            answer["total_number"] = 1;
            Json::Value status;
            status["id"] = "s1";
            status["text"] = "The mill turns.";
            status["reposts_count"] = 2;
            status["comments_count"] = 3;
            status["user"] = snsUser(sns, 1);
            answer["statuses"].append(status);
        } else if (path == "/2/friendships/mutual_friends.json" && request.method == "GET") {
            // Held until the page is copied, so a setFriends call on another thread cannot change
            // the list between taking its size and reading its entries.
            std::lock_guard<std::mutex> lock(state->mutex);
            const int total = static_cast<int>(state->friends.size());
            const int count = clampedParam(request.param("count"), 1, 200, 20);
            // A cursor beyond the list is pulled back to total, which yields an empty page with
            // next_cursor 0.
            const int cursor = clampedParam(request.param("cursor"), 0, total, 0);
            answer["total_number"] = total;
            answer["previous_cursor"] = cursor;
            // 0 tells the client to stop. With 450 friends and count 200, cursor 0 leads to 200
            // and 200 to 400; at 400, 600 is not below 450, so the last 50 users come with 0.
            answer["next_cursor"] = cursor + count < total ? cursor + count : 0;
            answer["users"] = Json::Value(Json::arrayValue);
            for (int n = cursor; n < std::min(total, cursor + count); ++n) {
                answer["users"].append(state->friends[n]);
            }
        } else if (path.compare(0, 15, "/2/friendships/") == 0 && request.method == "GET") {
            answer["total_number"] = 3;
            answer["next_cursor"] = 0;
            const bool ids = path.find("/ids.json") != std::string::npos;
            for (int n = 2; n <= 4; ++n) {
                if (ids) {
                    answer["ids"].append(std::to_string(n));
                } else {
                    answer["users"].append(snsUser(sns, n));
                }
            }
        } else if (request.method == "POST" &&
                   (path == "/2/statuses/update.json" || path == "/2/statuses/pic_update.json" ||
                    path == "/2/statuses/video_upload.json" || path == "/2/friendships/create.json" ||
                    path == "/2/friendships/nubo4/create.json")) {
            answer["id"] = "s2";
            answer["text"] = request.field("status");
            // The other POST calls get the same kind of answer but leave no trace in posts().
            if (path == "/2/statuses/update.json" || path == "/2/statuses/pic_update.json") {
                // The post is built before the lock is taken, so copying a large picture does not
                // hold up other requests. picSize comes from the uncut content and can therefore
                // exceed picContent's length.
                Routes::Post post{path, sns, request.field("status").substr(0, Routes::kPostBytesKept), "", "", 0};
                if (const testsupport::RecordedPart* pic = request.file("pic")) {
                    post.picType = pic->contentType;
                    post.picContent = pic->content.substr(0, Routes::kPostBytesKept);
                    post.picSize = pic->content.size();
                }
                std::lock_guard<std::mutex> lock(state->mutex);
                state->posts.push_back(std::move(post));
                // Each request adds one post, so dropping the oldest once is enough to stay at
                // kPostsKept.
                if (state->posts.size() > Routes::kPostsKept) {
                    state->posts.erase(state->posts.begin());
                }
            }
        } else {
            return testsupport::ScriptedReply::text(404, "{\"error_code\":404}", "application/json");
        }
        return reply(200, answer);
    };
    // One script serves the three prefixes and tells the calls apart by path; a path or method it
    // has no branch for ends in its 404.
    for (const char* prefix : {"/2/statuses/", "/2/users/", "/2/friendships/"}) {
        server.replyUnder(prefix, calls);
    }
}

testsupport::LoopbackServer::Options Routes::serverOptions()
{
    testsupport::LoopbackServer::Options options;
    options.maxBodyBytes = kMaxBodyBytes;
    options.recordLimit = kRequestsKept;
    options.recordBytes = kRecordBytesKept;
    return options;
}

// Takes effect for later requests; one that has already copied the previous sink in tell may still
// call it. An empty function turns the lines off.
void Routes::setLog(std::function<void(const std::string& line)> log)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->log = std::move(log);
}

// Returns a copy, so the caller can go through it while requests add or drop posts.
std::vector<Routes::Post> Routes::posts() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->posts;
}

// Anything but an array becomes an empty list, because the paging code indexes the value by
// position. The entries themselves are served as given, without a check of their fields.
void Routes::setFriends(const Json::Value& users)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->friends = users.isArray() ? users : Json::Value(Json::arrayValue);
}

int Routes::tokensIssued() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return static_cast<int>(m->tokens.size());
}

}  // namespace publisherserver
