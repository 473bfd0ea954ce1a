/*
 * Attaches the publisher's access token to requests before they go out, fetching one with the
 * application key and secret when none is held. checkAuth takes a waiting loader and either passes
 * it straight to send or parks it as the tag of a token request; the reply then arrives in
 * onPostConnect or onFailed, which hands the waiting loader to send or fail. The list of token
 * loaders decides which replies still count: takeWaiting removes an entry once, and a loader not
 * listed is ignored. The token lives in the holder and, between runs, in the user defaults.
 */
#include "nubo4/nubo4_auth_manager.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"

namespace nubo4 {

namespace {

Nubo4AuthManager* s_holder = nullptr;
std::vector<Nubo4HttpLoader*> s_tokenLoaders;  // retained by the holder until their reply

}  // namespace

Nubo4AuthManager* Nubo4AuthManager::defaultInstance()
{
    if (!s_holder) {
        s_holder = new Nubo4AuthManager();
    }
    return s_holder;
}

void Nubo4AuthManager::purge()
{
    // The list is emptied before the cancelling starts, so a callback for one of these loaders
    // would find no entry in takeWaiting and return without touching it.
    std::vector<Nubo4HttpLoader*> loaders;
    loaders.swap(s_tokenLoaders);
    for (Nubo4HttpLoader* loader : loaders) {
        cocos2d::CCObject* waiting = loader->tag();
        if (waiting) {
            waiting->retain();
        }
        loader->cancelConnection();
        loader->release();
        if (waiting) {
            waiting->release();  // the reference the layer owned
            waiting->release();
        }
    }
    if (s_holder) {
        s_holder->release();
        s_holder = nullptr;
    }
}

Nubo4AuthManager::Nubo4AuthManager()
{
    loadStoredToken();
}

Nubo4AuthManager::~Nubo4AuthManager() = default;

// Called from the constructor and again by checkAuth, because the application key, under which the
// reply is stored, may not be registered yet. m_loaded is set only once there is a key, so an
// early call does not use up the single read.
void Nubo4AuthManager::loadStoredToken()
{
    const std::string appKey = Nubo4SDK::appKey();
    if (m_loaded || appKey.empty()) {
        return;
    }
    m_loaded = true;
    const Json::Value stored = Nubo4SDKUtils::loadDataFromPersistence(appKey, true);
    const Json::Value& token = stored["access_token"];
    if (token.isString()) {
        m_accessToken = token.asString();
    }
}

// Ends the waiting request: reports the error to its receiver, then gives up the layer's
// reference, so the caller must not use the loader afterwards. The receiver is retained across the
// dispatch in case handling the error releases it.
void Nubo4AuthManager::fail(Nubo4HttpLoader* waiting, int errorCode)
{
    cocos2d::CCObject* receiver = waiting->appDelegate();
    if (receiver) {
        receiver->retain();
    }
    dispatchErrorWithErrorcode(errorCode, waiting->loaderId(), receiver);
    if (receiver) {
        receiver->release();
    }
    waiting->release();
}

void Nubo4AuthManager::send(Nubo4HttpLoader* waiting)
{
    Nubo4HttpConnInfo& info = waiting->connectionInfo();
    // Checked before the token is added, so a refused address never has it among its parameters.
    if (!http::isSecureOrLoopbackUrl(info.originalUrl())) {
        NUBO4_LOG_DEBUG("no token goes to " + http::loggableUrl(info.originalUrl()) +
                        ": only https or the loopback address");
        fail(waiting, kErrorNoValidReply);
        return;
    }
    info.addParam("access_token", m_accessToken);
    waiting->setUsesAccessToken(true);
    waiting->connect();
}

void Nubo4AuthManager::checkAuth(Nubo4HttpLoader* loader, bool forceRefresh)
{
    if (!loader) {
        return;
    }
    loadStoredToken();
    if (!m_accessToken.empty() && !forceRefresh) {
        send(loader);
        return;
    }
    const std::string url = Nubo4SDKDynamicConfig::defaultInstance().apiBase() + kTokenPath;
    // Both addresses are checked up front: with a waiting request that send would refuse, the
    // secret is not sent for a token nobody could use.
    if (!http::isSecureOrLoopbackUrl(url) || !http::isSecureOrLoopbackUrl(loader->connectionInfo().originalUrl())) {
        NUBO4_LOG_DEBUG("the application secret goes to " + http::loggableUrl(url) +
                        " only over https or to the loopback address");
        fail(loader, kErrorNoValidReply);
        return;
    }
    Nubo4HttpLoader* tokenLoader = Nubo4HttpLoader::initWithId(0);
    tokenLoader->setDelegate(this);
    // The tag pairs this token request with its own waiting loader; concurrent calls are not
    // merged, each gets its own exchange.
    tokenLoader->setTag(loader);
    s_tokenLoaders.push_back(tokenLoader);
    ++m_inFlight;
    tokenLoader->connect(Nubo4HttpConnInfo::initWithPostRequest(url, {
                                                                         {"app_key", Nubo4SDK::appKey()},
                                                                         {"app_secret", Nubo4SDK::appSecret()},
                                                                     }));
}

// Only remembers the refused token. It stays in use until checkAuth is called with forceRefresh
// and a new reply replaces it.
void Nubo4AuthManager::markAccessTokenInvalid()
{
    if (!m_accessToken.empty()) {
        m_invalidAccessToken = m_accessToken;
    }
}

Nubo4AuthManager::TokenReply Nubo4AuthManager::parseTokenReply(const std::string& body)
{
    TokenReply result;
    if (body.empty()) {
        result.errorCode = kErrorNoValidReply;
        return result;
    }
    Json::Value reply;
    if (!parseJson(body, &reply) || !reply.isObject()) {
        result.errorCode = kErrorTokenReply;
        return result;
    }
    const Json::Value& token = reply["access_token"];
    if (token.isString() && !token.asString().empty()) {
        result.hasToken = true;
        result.token = token.asString();
    } else if (reply.isMember("error_code")) {
        const long long code = integerValue(reply["error_code"]);
        // A code of 0 or one outside 32 bits, such as 2147483648, becomes kErrorTokenReply, while
        // the text "105" gives 105.
        result.errorCode =
            code >= INT32_MIN && code <= INT32_MAX && code != 0 ? static_cast<int>(code) : kErrorTokenReply;
    } else {
        result.errorCode = kErrorTokenReply;
    }
    // Moved last, since token refers into reply.
    result.reply = std::move(reply);
    return result;
}

// Takes the token request's loader off the list; its waiting loader (owned by the layer), or
// null for a loader that is no token request of this holder.
static Nubo4HttpLoader* takeWaiting(Nubo4HttpLoader* tokenLoader, int* inFlight)
{
    auto it = std::find(s_tokenLoaders.begin(), s_tokenLoaders.end(), tokenLoader);
    if (it == s_tokenLoaders.end()) {
        return nullptr;
    }
    s_tokenLoaders.erase(it);
    --*inFlight;
    auto* waiting = static_cast<Nubo4HttpLoader*>(tokenLoader->tag());
    waiting->retain();
    tokenLoader->setTag(nullptr);
    waiting->release();  // still held by the layer's reference
    return waiting;
}

void Nubo4AuthManager::onPostConnect(Nubo4HttpLoader* tokenLoader)
{
    if (tokenLoader->loaderId() != 0) {
        return;
    }
    Nubo4HttpLoader* waiting = takeWaiting(tokenLoader, &m_inFlight);
    if (!waiting) {
        return;
    }
    // Copied out before the release, which may destroy the loader.
    const std::string body = tokenLoader->responseData();
    tokenLoader->release();
    TokenReply reply;
    try {
        if (!body.empty()) {
            NUBO4_LOG_DEBUG("net_response: " + body);
        }
        reply = parseTokenReply(body);
    } catch (const std::exception& e) {
        NUBO4_LOG_DEBUG(std::string("exception while handling the token reply: ") + e.what());
        reply = TokenReply();
        // An exception still yields an error code, so the waiting request gets an answer.
        reply.errorCode = kErrorTokenReply;
    }
    if (!reply.hasToken) {
        fail(waiting, reply.errorCode);
        return;
    }
    m_accessToken = reply.token;
    if (!m_invalidAccessToken.empty() && m_invalidAccessToken == reply.token) {
        // The refused token again: none is held.
        m_accessToken.clear();
        m_invalidAccessToken.clear();
        fail(waiting, kErrorTokenReply);
        return;
    }
    // Stored only after the comparison above, so a token just refused is not written again. The
    // whole reply is kept, stamped in place, for loadStoredToken to read.
    Nubo4SDKUtils::saveDataToPersistence(Nubo4SDK::appKey(), &reply.reply);
    send(waiting);
}

void Nubo4AuthManager::onFailed(Nubo4HttpLoader* tokenLoader)
{
    Nubo4HttpLoader* waiting = takeWaiting(tokenLoader, &m_inFlight);
    if (!waiting) {
        return;
    }
    tokenLoader->release();
    fail(waiting, kErrorNoValidReply);
}

}  // namespace nubo4
