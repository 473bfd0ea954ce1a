#include "publisher_server/publisher_routes.h"

#include <json/json.h>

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
    if (!readJson(folder + "/apps.json", &apps, error) ||
        !readJson(folder + "/thirdparty_appkeys.json", &keys, error) ||
        !readJson(folder + "/moregames.json", &games, error)) {
        return false;
    }
    if (!games.isObject() || !games["games"].isArray()) {
        *error = folder + ": moregames.json must be an object with \"games\"";
        return false;
    }
    seed->moreGames = json(games);
    if (!apps.isObject() || !keys.isObject() || !keys["keys"].isArray()) {
        *error = folder + ": apps.json must be an object, thirdparty_appkeys.json an object with \"keys\"";
        return false;
    }
    seed->apps.clear();
    for (const std::string& key : apps.getMemberNames()) {
        if (apps[key].isString()) {
            seed->apps[key] = apps[key].asString();
        }
    }
    seed->appKeys = json(keys);
    return true;
}

struct Routes::State {
    Seed seed;
    std::mutex mutex;
    std::set<std::string> tokens;
    std::mt19937_64 random{std::random_device{}()};
    std::function<void(const std::string&)> log;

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
            known = tokens.count(request.param("access_token")) > 0;
        }
        tell(request, 200);
        return known;
    }
};

Routes::Routes(testsupport::LoopbackServer& server, Seed seed) : m(std::make_shared<State>())
{
    m->seed = std::move(seed);
    std::shared_ptr<State> state = m;
    server.reply("/2/oauth2/authorize.json", [state](const testsupport::RecordedRequest& request) {
        const auto app = state->seed.apps.find(request.field("app_key"));
        if (request.method != "POST" || app == state->seed.apps.end() || app->second != request.field("app_secret")) {
            Json::Value error;
            error["error_code"] = 21323;
            error["error"] = "unknown application";
            state->tell(request, 400);
            return reply(400, error);
        }
        Json::Value token;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            std::ostringstream text;
            text << std::hex << state->random() << state->random();
            state->tokens.insert(text.str());
            token["access_token"] = text.str();
        }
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
        return testsupport::ScriptedReply::text(200, games.empty() ? "{\"games\":[]}" : games, "application/json");
    });
    server.reply("/portalapi/2/sdk/notify_feature_implemented.json",
                 [state](const testsupport::RecordedRequest& request) {
                     Json::Value answer;
                     answer["success"] = true;
                     answer["feature_id"] = std::atoi(request.field("feature_id").c_str());
                     state->tell(request, 200);
                     return reply(200, answer);
                 });
    server.reply("/log", [state](const testsupport::RecordedRequest& request) {
        state->tell(request, 200);
        return reply(200, Json::Value(Json::objectValue));
    });
}

void Routes::setLog(std::function<void(const std::string& line)> log)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->log = std::move(log);
}

int Routes::tokensIssued() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return static_cast<int>(m->tokens.size());
}

}  // namespace publisherserver
