/*
 * Sends the SNS requests of the SDK and keeps the access tokens they need. Each net call ends in
 * request(), which builds a loader, and connect(), which asks the receiver, checks the SNS
 * authorisation and hands the loader to the application's auth manager. A request without
 * authorisation waits in a single pending slot; the authorisation callbacks then send it or fail
 * it. Replies come back through onPostConnect() or onFailed(), where a refused token can lead to
 * another try. Tokens, SNS list and standalone authoriser are shared by all clients, while loaders
 * in flight belong to one client and are cancelled with it.
 */
#include "nubo4/nubo4_sns_helper.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_auth_view.h"
#include "vk/image.h"
#include "vk/view.h"

namespace nubo4 {

namespace {

// State common to all clients in the process, with no lock around it.
struct SnsState {
    // No value means nothing has been loaded or set yet, which clearAuthorization() tells apart
    // from an empty table.
    std::optional<std::map<std::string, Nubo4SNSAccessToken>> tokens;
    std::optional<std::vector<Nubo4SNSInfo>> infos;
    Nubo4SnsHelper::StandaloneAuthorizer standalone;
};

SnsState& shared()
{
    static SnsState s;
    return s;
}

constexpr float kMaxPicturePoints = 1600;

// Writes the shortest text that reads back as the same double, with a point whatever the locale:
// 39.9 becomes "39.9". That form stays well under 64 characters, so the error code needs no look.
std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A latitude of 0 stands for "no position", and then neither value is sent; the overloads without
// coordinates rely on this by passing 0, 0.
void addCoordinates(Nubo4HttpConnInfo::Params* params, double latitude, double longitude)
{
    if (latitude != 0) {
        params->emplace_back("lat", numberText(latitude));
        params->emplace_back("long", numberText(longitude));
    }
}

// An empty value leaves the parameter out altogether instead of sending it blank.
void addIfGiven(Nubo4HttpConnInfo::Params* params, const char* name, const std::string& value)
{
    if (!value.empty()) {
        params->emplace_back(name, value);
    }
}

// Looks at names alone, so a parameter present with an empty value still counts.
bool hasParam(const Nubo4HttpConnInfo& info, const std::string& name)
{
    const auto& values = info.paramValues();
    return std::any_of(values.begin(), values.end(), [&](const auto& pair) { return pair.first == name; });
}

// Matches any part of the name regardless of case, so "sns_access_token", "Client_Secret" and
// "passwd" all count. The unsigned char matters because tolower is undefined for negative values.
bool isSecretName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("token") != std::string::npos || name.find("secret") != std::string::npos ||
           name.find("passw") != std::string::npos;
}

// Calls the delegate if it exists and implements the operation, and holds it during the call,
// since the callback may drop the last outside reference to it.
template <class Call>
void tellAuth(Nubo4SnsAuthDelegate* delegate, Nubo4SnsAuthDelegate::Op op, Call call)
{
    if (!delegate || !delegate->implements(op)) {
        return;
    }
    vk::CallGuard keep(delegate);
    call(delegate);
}

// Keeps a delegate alive while held when it is an engine object.
class RetainedAuthDelegate {
public:
    RetainedAuthDelegate() = default;
    // A delegate that is no engine object is stored without being retained, so its owner has to
    // outlive this holder.
    explicit RetainedAuthDelegate(Nubo4SnsAuthDelegate* delegate) : m_delegate(delegate)
    {
        m_object = dynamic_cast<cocos2d::CCObject*>(delegate);
        if (m_object) m_object->retain();
    }
    ~RetainedAuthDelegate()
    {
        if (m_object) m_object->release();
    }
    // Not copyable, because a copy would release the object a second time without having retained
    // it.
    RetainedAuthDelegate(const RetainedAuthDelegate&) = delete;
    RetainedAuthDelegate& operator=(const RetainedAuthDelegate&) = delete;
    Nubo4SnsAuthDelegate* get() const { return m_delegate; }

private:
    Nubo4SnsAuthDelegate* m_delegate = nullptr;
    cocos2d::CCObject* m_object = nullptr;
};

// One authorisation: receives the reply with the page's address.
class SNSAuthHandler : public cocos2d::CCObject, public Nubo4RequestDelegate {
public:
    SNSAuthHandler(std::string snsType, Nubo4SnsAuthProcessDelegate* processDelegate,
                   Nubo4SnsAuthDelegate* authDelegate, int tag, bool autoShowAuthPage)
        : m_snsType(std::move(snsType)), m_authDelegate(authDelegate), m_tag(tag), m_autoShowAuthPage(autoShowAuthPage)
    {
        // The weak pointer is what gets asked at reply time; the retain below keeps an engine
        // object alive until then.
        m_processDelegate.set(processDelegate);
        m_processObject = dynamic_cast<cocos2d::CCObject*>(processDelegate);
        if (m_processObject) m_processObject->retain();
    }
    ~SNSAuthHandler() override
    {
        if (m_processObject) m_processObject->release();
    }

    // Ends the address request in one of three ways: the process delegate takes over, the built-in
    // page is shown, or the authorisation fails at once.
    void onNubo4RequestComplete(const Nubo4SDKResponse& response) override
    {
        vk::CallGuard keep(this);
        // Stays without a value both when the request failed and when the reply holds no address.
        std::optional<std::string> url;
        if (response.success()) {
            const std::string text = snsString(response.response(), "url");
            if (!text.empty()) url = text;
        }
        // The process delegate comes before the built-in page and is called even without an
        // address. From here it is the one to report the outcome to the auth delegate it is given.
        if (Nubo4SnsAuthProcessDelegate* process = m_processDelegate.get()) {
            process->processNubo4SnsAuth(m_snsType, url, m_authDelegate.get(), m_tag);
            return;
        }
        if (url && m_autoShowAuthPage) {
            Nubo4SnsAuthView::hideLoadingOnContainer();
            Nubo4SnsAuthView* page = Nubo4SnsAuthView::newInstance();
            page->setUrl(*url);
            page->setDelegate(m_authDelegate.get());
            page->setAuthTag(kSnsRequestAuthorizeUrl);
            page->show();
            return;
        }
        // Nobody shows a page: the authorisation ends here, so a held request does not wait forever.
        tellAuth(m_authDelegate.get(), Nubo4SnsAuthDelegate::Op_Failed,
                 [this](Nubo4SnsAuthDelegate* d) { d->onNubo4SnsAuthFailed(m_tag); });
    }

private:
    std::string m_snsType;
    vk::Weak<Nubo4SnsAuthProcessDelegate> m_processDelegate;
    cocos2d::CCObject* m_processObject = nullptr;
    RetainedAuthDelegate m_authDelegate;
    int m_tag;
    bool m_autoShowAuthPage;
};

}  // namespace

// ---- the token table and the SNS list ----

Nubo4SnsHelper* Nubo4SnsHelper::helper()
{
    // The client is autoreleased, so a caller that wants its replies has to retain it: the
    // destructor cancels what is still running.
    auto* client = new Nubo4SnsHelper();
    client->autorelease();
    return client;
}

Nubo4SnsHelper::Nubo4SnsHelper()
{
    // Each new client merges the stored tokens into the shared table. A stored entry replaces the
    // one in memory for the same SNS, while SNSs that have no stored entry keep theirs.
    loadSNSAccessTokenFromUserDefaults();
}

Nubo4SnsHelper::~Nubo4SnsHelper()
{
    cancelAllConnections();
    // The held request is not among the connecting loaders, so it needs its own release.
    setPendingLoader(nullptr);
}

bool Nubo4SnsHelper::isAuthorized(const std::string& snsType)
{
    const auto& tokens = shared().tokens;
    // Tells whether a token is known, not whether the server still takes it; an expired one shows
    // up in onPreDispatchError().
    return tokens && tokens->count(snsType) > 0;
}

std::optional<Nubo4SNSAccessToken> Nubo4SnsHelper::getAccessToken(const std::string& snsType)
{
    const auto& tokens = shared().tokens;
    if (!tokens) return std::nullopt;
    const auto found = tokens->find(snsType);
    if (found == tokens->end()) return std::nullopt;
    // Handed out as a copy, so it stays valid when the table changes later.
    return found->second;
}

// A token without a value removes the entry. With save off the change lives in memory, and the
// stored entry, if there is one, comes back with the next load.
void Nubo4SnsHelper::setSNSAccessToken(const std::string& snsType, const std::optional<Nubo4SNSAccessToken>& token,
                                       bool save)
{
    auto& tokens = shared().tokens;
    if (!tokens) tokens.emplace();
    if (token) {
        (*tokens)[snsType] = *token;
    } else {
        tokens->erase(snsType);
    }
    if (save) {
        saveSNSAccessTokenToUserDefault(snsType, token);
    }
}

void Nubo4SnsHelper::saveSNSAccessTokenToUserDefault(const std::string& snsType,
                                                     const std::optional<Nubo4SNSAccessToken>& token)
{
    // Reads the whole stored object, changes one member and writes it back, so the tokens of the
    // other SNSs survive.
    Json::Value stored = Nubo4SDKUtils::loadDataFromPersistence(kSnsAccessTokensKey, false);
    // Anything stored that is not an object is replaced by a fresh one, since setting a member on
    // it would fail.
    if (!stored.isObject()) stored = Json::Value(Json::objectValue);
    if (token) {
        stored[snsType] = token->toDictionary();
    } else {
        stored.removeMember(snsType);
    }
    Nubo4SDKUtils::saveDataToPersistence(kSnsAccessTokensKey, &stored);
}

void Nubo4SnsHelper::loadSNSAccessTokenFromUserDefaults()
{
    const Json::Value stored = Nubo4SDKUtils::loadDataFromPersistence(kSnsAccessTokensKey, false);
    if (!stored.isObject()) return;
    auto& tokens = shared().tokens;
    if (!tokens) tokens.emplace();
    for (const std::string& type : stored.getMemberNames()) {
        // This key can sit among the entries but names no SNS.
        if (type == kSdkVersionCodeKey) continue;
        Nubo4SNSAccessToken token = Nubo4SNSAccessToken::initWithSNS(stored[type]);
        // A damaged entry (no token) authorises nothing.
        if (token.token.empty()) continue;
        (*tokens)[type] = std::move(token);
    }
}

void Nubo4SnsHelper::clearAuthorization(const std::string& snsType)
{
    // Without a table in memory the stored one is loaded first; if there is none either, there is
    // nothing to remove.
    if (!shared().tokens) {
        loadSNSAccessTokenFromUserDefaults();
        if (!shared().tokens) return;
    }
    setSNSAccessToken(snsType, std::nullopt, true);
}

void Nubo4SnsHelper::setSNSInofs(const Json::Value& dictionary)
{
    std::vector<Nubo4SNSInfo> infos;
    const Json::Value& list = snsMember(dictionary, "sns");
    if (list.isArray()) {
        for (const Json::Value& record : list) infos.push_back(Nubo4SNSInfo::initWithParse(record));
    }
    // A dictionary without an "sns" array still sets a list, an empty one, which differs from the
    // state before any list was known.
    shared().infos = std::move(infos);
    loadSNSAccessTokenFromUserDefaults();
}

const std::optional<std::vector<Nubo4SNSInfo>>& Nubo4SnsHelper::getSNSInfos()
{
    return shared().infos;
}

std::optional<Nubo4SNSInfo> Nubo4SnsHelper::getSNSInfoWithIndex(int index)
{
    const auto& infos = shared().infos;
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    if (!infos || index < 0 || static_cast<size_t>(index) >= infos->size()) return std::nullopt;
    return (*infos)[static_cast<size_t>(index)];
}

std::optional<Nubo4SNSInfo> Nubo4SnsHelper::getSNSInfoWithsnsType(const std::string& snsType)
{
    const auto& infos = shared().infos;
    if (!infos) return std::nullopt;
    for (const Nubo4SNSInfo& info : *infos) {
        // With two records of the same type the first one wins.
        if (info.snsType == snsType) return info;
    }
    return std::nullopt;
}

// The result says whether the address was the callback, not whether the authorisation worked. A
// callback without a usable token also returns true, after telling the delegate it failed.
bool Nubo4SnsHelper::parseAuthResultFromUrl(const std::string& url, Nubo4SnsAuthDelegate* delegate, int tag)
{
    const size_t colon = url.find(':');
    // Compares everything before the first colon with the callback scheme, exactly and with case,
    // so an ordinary "https:" page returns false.
    if (colon == std::string::npos || url.compare(0, colon, kSnsCallbackScheme) != 0) {
        return false;
    }
    Json::Value query(Json::objectValue);
    const size_t mark = url.find('?');
    if (mark != std::string::npos) {
        // The query ends at the fragment: "?a=1&b=2#c" leaves "a=1&b=2".
        const size_t hash = url.find('#', mark);
        const std::string text = url.substr(mark + 1, hash == std::string::npos ? std::string::npos : hash - mark - 1);
        size_t start = 0;
        // The last piece ends at text.size(), which moves start one past it and stops the loop. An
        // empty query gives one empty piece, which has no "=" and is skipped.
        while (start <= text.size()) {
            size_t end = text.find('&', start);
            if (end == std::string::npos) end = text.size();
            const std::string piece = text.substr(start, end - start);
            const size_t equals = piece.find('=');
            if (equals != std::string::npos) {
                // Split at the first "=", so "a=b=c" gives a the value "b=c"; a repeated name
                // keeps its last value.
                query[piece.substr(0, equals)] = piece.substr(equals + 1);
            }
            start = end + 1;
        }
    }
    const Nubo4SNSAccessToken token = Nubo4SNSAccessToken::initWithSNS(query);
    if (!token.token.empty() && !token.snsType.empty()) {
        // Stored before the delegate hears of it, because onNubo4SnsAuthSuccess() reads the token
        // back from the table. The entry goes under the SNS named in the address.
        setSNSAccessToken(token.snsType, token, true);
        tellAuth(delegate, Nubo4SnsAuthDelegate::Op_Success,
                 [tag](Nubo4SnsAuthDelegate* d) { d->onNubo4SnsAuthSuccess(tag); });
    } else {
        tellAuth(delegate, Nubo4SnsAuthDelegate::Op_Failed,
                 [tag](Nubo4SnsAuthDelegate* d) { d->onNubo4SnsAuthFailed(tag); });
    }
    return true;
}

// Makes an address fit for the log by hiding the values of secret-looking query parameters and
// keeping their names: "x:y?uid=7&access_token=abc#f" becomes "x:y?uid=7&access_token=***".
std::string Nubo4SnsHelper::maskedUrl(const std::string& url)
{
    const size_t mark = url.find('?');
    if (mark == std::string::npos) return url;
    const size_t hash = url.find('#', mark);
    const size_t queryEnd = hash == std::string::npos ? url.size() : hash;
    std::string out = url.substr(0, mark + 1);
    size_t start = mark + 1;
    while (start <= queryEnd) {
        size_t end = url.find('&', start);
        // An "&" beyond the query belongs to the fragment, so the piece is cut at the query's end.
        if (end == std::string::npos || end > queryEnd) end = queryEnd;
        const std::string piece = url.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string::npos && isSecretName(piece.substr(0, equals))) {
            out += piece.substr(0, equals + 1) + "***";
        } else {
            out += piece;
        }
        // The separator is written back between pieces, but not after the last one.
        if (end < queryEnd) out += '&';
        start = end + 1;
    }
    // A fragment may carry a token too: it is left out.
    return out;
}

void Nubo4SnsHelper::setStandaloneAuthorizer(StandaloneAuthorizer authorizer)
{
    // checkSNSAuth() uses it when the client has no process delegate. It is part of the shared
    // state, so purge() removes it and it has to be set again afterwards.
    shared().standalone = std::move(authorizer);
}

// Clears memory and leaves persistence alone: the saved tokens return when the next client is
// made.
void Nubo4SnsHelper::purge()
{
    shared() = SnsState();
}

// ---- a client ----

vk::View* Nubo4SnsHelper::authParentView() const
{
    return m_authParentView.get();
}

void Nubo4SnsHelper::setAuthParentView(vk::View* view)
{
    // The view is held weakly. While it lives, an expired or revoked SNS token starts a new
    // authorisation even without a process delegate.
    m_authParentView.set(view);
}

// An SNS without a token gives an empty id, which the net calls then leave out of their
// parameters.
std::string Nubo4SnsHelper::getUserIdBySnsType(const std::string& snsType) const
{
    const auto token = getAccessToken(snsType);
    return token ? token->uid : std::string();
}

std::string Nubo4SnsHelper::getAccessTokenBySnsType(const std::string& snsType) const
{
    const auto token = getAccessToken(snsType);
    return token ? token->token : std::string();
}

void Nubo4SnsHelper::authorize(const std::string& snsType, Nubo4SnsAuthProcessDelegate* processDelegate, int tag)
{
    // This client is passed as the auth delegate, and the handler retains it, so it outlives the
    // wait for the page's address.
    auto* handler = new SNSAuthHandler(snsType, processDelegate, this, tag, m_autoShowAuthPage);
    handler->autorelease();
    // This request id is exempt from the SNS check in connect(); otherwise asking for
    // authorisation would itself ask for authorisation.
    request(kSnsRequestAuthorizeUrl, true, "sns/authorize.json", snsType, {}, handler);
}

// Common end of the net calls. Parameters go in the order SNS id, the caller's own, then the
// token; the list request gets neither id nor token, and the authorise request gets the id alone.
void Nubo4SnsHelper::request(int requestId, bool post, const std::string& path, const std::string& snsType,
                             Params params, cocos2d::CCObject* delegate, const Nubo4HttpConnInfo::FilePart* file)
{
    Params all;
    if (requestId != kSnsRequestList) {
        all.emplace_back("sns_id", snsType);
    }
    for (auto& pair : params) all.push_back(std::move(pair));
    if (requestId != kSnsRequestList && requestId != kSnsRequestAuthorizeUrl) {
        // An SNS not yet authorised gets no token here; onNubo4SnsAuthSuccess() adds it before the
        // held request goes out.
        if (const auto token = getAccessToken(snsType)) all.emplace_back("sns_access_token", token->token);
    }
    const std::string url = Nubo4SDKDynamicConfig::defaultInstance().apiBase() + path;
    Nubo4HttpLoader* loader = Nubo4HttpLoader::initWithId(requestId);
    loader->setDelegate(this);
    loader->setAppDelegate(delegate);
    loader->setConnectionInfo(post ? Nubo4HttpConnInfo::initWithPostRequest(url, std::move(all), true, file)
                                   : Nubo4HttpConnInfo::initWithGetRequest(url, std::move(all)));
    // The loader's first reference passes to connect(), which may already have released it on
    // return, so it must not be touched after this.
    connect(loader);
}

// Takes over one reference to the loader on every path. A held request comes through here a second
// time, so its receiver is asked to prepare again.
void Nubo4SnsHelper::connect(Nubo4HttpLoader* loader)
{
    const int id = loader->loaderId();
    auto* receiver = dynamic_cast<Nubo4RequestDelegate*>(loader->appDelegate());
    // A receiver that declines ends the request silently: no error is dispatched.
    if (receiver && !receiver->onNubo4RequestPrepare(id)) {
        loader->release();
        return;
    }
    if (id != kSnsRequestList && id != kSnsRequestAuthorizeUrl &&
        !checkSNSAuth(loader->connectionInfo().param("sns_id"), loader)) {
        // The check has already dealt with the reference, by holding the loader or by failing it.
        return;
    }
    // This second reference belongs to the list and is dropped by forget() or
    // cancelAllConnections(); the first goes on with the request.
    loader->retain();
    m_connectingLoaders.push_back(loader);
    Nubo4AuthManager::defaultInstance()->checkAuth(loader);
}

// True means the request may go on and the loader is untouched. False means its reference is used
// up: it waits in the pending slot while an authorisation runs, or its receiver has been sent an
// authorisation error.
bool Nubo4SnsHelper::checkSNSAuth(const std::string& snsType, Nubo4HttpLoader* loader)
{
    if (isAuthorized(snsType)) return true;
    const int id = loader->loaderId();
    if (Nubo4SnsAuthProcessDelegate* process = m_authProcessDelegate.get()) {
        // The slot is filled before the authorisation starts, so even an immediate answer finds
        // the request waiting.
        setPendingLoader(loader);
        loader->release();  // the pending slot holds it now
        authorize(snsType, process, id);
        return false;
    }
    if (m_autoShowAuthPage && shared().standalone) {
        setPendingLoader(loader);
        loader->release();
        // Called through a copy, since the authoriser may set another one or purge the shared
        // state while it runs.
        const StandaloneAuthorizer authorizer = shared().standalone;
        vk::CallGuard keep(this);
        authorizer(snsType, this, 0);
        return false;
    }
    // There is no way to authorise, so the request fails. The receiver is retained first because
    // releasing the loader may let go of it before the error is dispatched.
    cocos2d::CCObject* receiver = loader->appDelegate();
    if (receiver) receiver->retain();
    loader->release();
    dispatchErrorWithErrorcode(kErrorSnsAuthorization, id, receiver);
    if (receiver) receiver->release();
    return false;
}

// There is one slot: holding another request drops the previous one, and null just empties it. The
// new loader is retained before the old is released, so holding the same loader again does not
// destroy it.
void Nubo4SnsHelper::setPendingLoader(Nubo4HttpLoader* loader)
{
    if (loader) {
        loader->retain();
        // The held request does not keep its client alive: dropping the client drops it.
        loader->setDelegate(nullptr);
    }
    if (m_pendingLoader) m_pendingLoader->release();
    m_pendingLoader = loader;
}

void Nubo4SnsHelper::failPending()
{
    Nubo4HttpLoader* pending = m_pendingLoader;
    if (!pending) return;
    // The slot is emptied before the receiver is told, so a request it starts in answer can be
    // held in turn without being dropped here.
    m_pendingLoader = nullptr;
    cocos2d::CCObject* receiver = pending->appDelegate();
    if (receiver) receiver->retain();
    const int id = pending->loaderId();
    pending->release();
    dispatchErrorWithErrorcode(kErrorSnsAuthorization, id, receiver);
    if (receiver) receiver->release();
}

// Sends the held request with the new token. The tag is not needed, as the request itself names
// its SNS; if that SNS still has no token, the request stays in the slot.
void Nubo4SnsHelper::onNubo4SnsAuthSuccess(int tag)
{
    (void)tag;
    Nubo4HttpLoader* pending = m_pendingLoader;
    if (!pending) return;
    Nubo4HttpConnInfo& info = pending->connectionInfo();
    if (!hasParam(info, "sns_id")) return;
    const std::string snsType = info.param("sns_id");
    const auto token = getAccessToken(snsType);
    if (!token) return;
    info.addParam("sns_access_token", token->token);
    // A request built before the authorisation knew no user id, so the new one is filled in unless
    // the caller had named a user.
    if (!hasParam(info, "uid") && !token->uid.empty()) info.addParam("uid", token->uid);
    // Sent once: the slot lets go, so a later authorisation does not send it again.
    m_pendingLoader = nullptr;
    vk::CallGuard keep(this);
    pending->setDelegate(this);
    // The slot's reference is not released but passed on, as connect() expects one. The delegate
    // is set again just before because setPendingLoader() had cleared it.
    connect(pending);
}

void Nubo4SnsHelper::onNubo4SnsAuthFailed(int tag)
{
    (void)tag;
    vk::CallGuard keep(this);
    // Failure and cancel look the same to the receiver of the held request: both arrive as the SNS
    // authorisation error.
    failPending();
}

void Nubo4SnsHelper::onNubo4SnsAuthCancelled(int tag)
{
    (void)tag;
    vk::CallGuard keep(this);
    failPending();
}

// Drops the list's reference if the loader is still listed. After cancelAllConnections() the list
// is empty, so a late call changes nothing.
void Nubo4SnsHelper::forget(Nubo4HttpLoader* loader)
{
    const auto found = std::find(m_connectingLoaders.begin(), m_connectingLoaders.end(), loader);
    if (found != m_connectingLoaders.end()) {
        m_connectingLoaders.erase(found);
        loader->release();
    }
}

// Handles a reply that arrived. The loader is held throughout, because a receiver may cancel
// everything from its callback and release the list's reference.
void Nubo4SnsHelper::onPostConnect(Nubo4HttpLoader* loader)
{
    vk::CallGuard keep(this);
    loader->retain();
    m_resending = nullptr;
    processSDKResponse(loader, this);
    // onPreDispatchError() sets m_resending when the same loader goes out again; it then has to
    // stay in the list so that it can still be cancelled.
    if (m_resending != loader) forget(loader);
    m_resending = nullptr;
    loader->release();
}

void Nubo4SnsHelper::onFailed(Nubo4HttpLoader* loader)
{
    vk::CallGuard keep(this);
    loader->retain();
    // A failed connection is reported without another try, and the loader leaves the list after
    // its receiver has heard.
    processSDKResponseError(loader);
    forget(loader);
    loader->release();
}

// Wraps the reply in an engine object whose type depends on the request id, so a receiver has to
// cast by that id. A new request kind without a case here arrives as plain JSON.
cocos2d::CCObject* Nubo4SnsHelper::parseResponse(int requestId, const Json::Value& response)
{
    switch (requestId) {
    case kSnsRequestList: {
        std::vector<Nubo4SNSInfo> infos;
        const Json::Value& list = snsMember(response, "sns");
        if (list.isArray()) {
            for (const Json::Value& record : list) infos.push_back(Nubo4SNSInfo::initWithParse(record));
        }
        // The list is copied for the shared state before the original moves into the result. It
        // replaces the old one even when the reply has no "sns" array.
        shared().infos = infos;
        return Nubo4SnsParsed<std::vector<Nubo4SNSInfo>>::create(std::move(infos));
    }
    case kSnsRequestUserInfo: return Nubo4SnsParsed<Nubo4SnsUser>::create(Nubo4SnsUser::initWithDictionary(response));
    // Lists of users and lists of ids share one page type.
    case kSnsRequestFriends:
    case kSnsRequestFriendsIds:
    case kSnsRequestFollowers:
    case kSnsRequestFollowersIds:
    case kSnsRequestMutualFriends:
    case kSnsRequestMutualFriendsIds:
    case kSnsRequestMutualFriendsByApp:
        return Nubo4SnsParsed<Nubo4SnsUsersPagination>::create(Nubo4SnsUsersPagination::initWithDictionary(response));
    case kSnsRequestShowFriendship:
        return Nubo4SnsParsed<Nubo4SnsFriendship>::create(Nubo4SnsFriendship::initWithDictionary(response));
    case kSnsRequestUserStatuses:
        return Nubo4SnsParsed<Nubo4SnsStatusesPagination>::create(
            Nubo4SnsStatusesPagination::initWithDictionary(response));
    default: return Nubo4SnsParsed<Json::Value>::create(response);
    }
}

// Decides whether an error reaches the receiver: true lets it through, false keeps it back because
// the request is being tried again.
bool Nubo4SnsHelper::onPreDispatchError(Nubo4HttpLoader* loader, int errorCode)
{
    if (errorCode == kErrorTokenRefused) {
        // One new application token and one resend per request; a second refusal goes through.
        if (loader->tokenRetried() || !loader->usesAccessToken()) return true;
        // Marked before the resend, so a second refusal of the same request takes the return above
        // and no endless loop starts.
        loader->setTokenRetried(true);
        loader->retain();  // the layer lets its reference go once this answers
        // Tells onPostConnect() to leave this loader in the list.
        m_resending = loader;
        Nubo4AuthManager* auth = Nubo4AuthManager::defaultInstance();
        // The refused token is marked invalid first, so that the check that follows does not use
        // it again.
        auth->markAccessTokenInvalid();
        auth->checkAuth(loader, true);
        return false;
    }
    // A new authorisation needs a process delegate or a living parent view; without both the error
    // goes straight to the receiver.
    if ((errorCode == kErrorSnsTokenExpired || errorCode == kErrorSnsTokenRevoked) &&
        (m_authProcessDelegate.get() || m_authParentView.get())) {
        const Nubo4HttpConnInfo& info = loader->connectionInfo();
        if (hasParam(info, "sns_id")) {
            const std::string snsType = info.param("sns_id");
            // The stale token leaves memory and persistence, so other requests to this SNS stop
            // using it and ask for authorisation too.
            clearAuthorization(snsType);
            // The request waits for the new authorisation and then goes out once more.
            setPendingLoader(loader);
            authorize(snsType, m_authProcessDelegate.get(), loader->loaderId());
        }
        return false;
    }
    return true;
}

// Cancels the requests in flight or waiting for an application token. The request held for an SNS
// authorisation is not touched.
void Nubo4SnsHelper::cancelAllConnections()
{
    std::vector<Nubo4HttpLoader*> loaders;
    // Swapped into a local list, so a forget() called while cancelling finds an empty list and
    // neither disturbs the loop nor releases twice.
    loaders.swap(m_connectingLoaders);
    for (Nubo4HttpLoader* loader : loaders) {
        loader->abandon();           // in flight: cancelled and disposed of
        loader->cancelConnection();  // waiting for a token: its receiver hears nothing
        loader->release();
    }
}

// ---- requests ----

void Nubo4SnsHelper::netGetSNSInfos(cocos2d::CCObject* delegate)
{
    request(kSnsRequestList, false, "sns/list.json", "", {}, delegate);
}

void Nubo4SnsHelper::netGetSNSAuthorizeUrl(const std::string& snsType, cocos2d::CCObject* delegate)
{
    // The same request as authorize() sends, but the reply goes to the caller, who has to show the
    // page.
    request(kSnsRequestAuthorizeUrl, true, "sns/authorize.json", snsType, {}, delegate);
}

void Nubo4SnsHelper::netFollowNubo4Accounts(const std::string& snsType, cocos2d::CCObject* delegate)
{
    request(kSnsRequestFollowNubo4, true, "friendships/nubo4/create.json", snsType, {}, delegate);
}

void Nubo4SnsHelper::netUpdateStatus(const std::string& snsType, const std::string& status, cocos2d::CCObject* delegate)
{
    netUpdateStatus(snsType, status, 0, 0, delegate);
}

// Sends text with an optional position; see addCoordinates() for when the position is left out.
void Nubo4SnsHelper::netUpdateStatus(const std::string& snsType, const std::string& status, double latitude,
                                     double longitude, cocos2d::CCObject* delegate)
{
    Params params{{"status", status}};
    addCoordinates(&params, latitude, longitude);
    request(kSnsRequestUpdateStatus, true, "statuses/update.json", snsType, std::move(params), delegate);
}

void Nubo4SnsHelper::netUpdateStatusWithPic(const std::string& snsType, const std::string& status, vk::Image* image,
                                            cocos2d::CCObject* delegate)
{
    // A missing picture is no error here: the overloads below turn the request into a plain
    // status.
    if (image) {
        const vk::Size size = image->size();
        // The longer side counts: 1600 by 1200 passes, 1601 by 10 does not. The refusal comes
        // before any encoding or loader.
        if (std::max(size.width, size.height) > kMaxPicturePoints) {
            dispatchErrorWithErrorcode(kErrorSnsPictureTooLarge, kSnsRequestUpdateStatusWithPic, delegate);
            return;
        }
    }
    netUpdateStatusWithPic(snsType, status, 0, 0, image, delegate);
}

void Nubo4SnsHelper::netUpdateStatusWithPic(const std::string& snsType, const std::string& status, double latitude,
                                            double longitude, vk::Image* image, cocos2d::CCObject* delegate)
{
    std::string data;
    std::string type;
    std::vector<unsigned char> bytes;
    // A picture with transparency goes as PNG, because JPEG cannot carry it. One without, or one
    // whose PNG encoding fails, goes as JPEG at quality 70. If nothing could be encoded the type
    // stays empty and the next overload sends text alone.
    if (image && image->hasAlpha() && image->encodePNG(bytes)) {
        type = "image/png";
    } else if (image && image->encodeJPEG(bytes, 70)) {
        type = "image/jpg";
    }
    data.assign(bytes.begin(), bytes.end());
    netUpdateStatusWithPic(snsType, status, latitude, longitude, data, type, delegate);
}

void Nubo4SnsHelper::netUpdateStatusWithPic(const std::string& snsType, const std::string& status, double latitude,
                                            double longitude, const std::string& imgData, const std::string& imgType,
                                            cocos2d::CCObject* delegate)
{
    // Without picture data or type this becomes a plain status. The reply then carries
    // kSnsRequestUpdateStatus, so a receiver that posts pictures has to accept both ids.
    if (imgData.empty() || imgType.empty()) {
        netUpdateStatus(snsType, status, latitude, longitude, delegate);
        return;
    }
    Params params{{"status", status}};
    addCoordinates(&params, latitude, longitude);
    const Nubo4HttpConnInfo::FilePart file{"pic", imgData, imgType};
    request(kSnsRequestUpdateStatusWithPic, true, "statuses/pic_update.json", snsType, std::move(params), delegate,
            &file);
}

void Nubo4SnsHelper::netUpdateStatusWithVideo(const std::string& snsType, const std::string& status,
                                              const std::string& videoData, cocos2d::CCObject* delegate)
{
    netUpdateStatusWithVideo(snsType, status, 0, 0, videoData, delegate);
}

void Nubo4SnsHelper::netUpdateStatusWithVideo(const std::string& snsType, const std::string& status, double latitude,
                                              double longitude, const std::string& videoData,
                                              cocos2d::CCObject* delegate)
{
    netUpdateStatusWithVideo(snsType, status, latitude, longitude, videoData, "application/octet-stream", delegate);
}

void Nubo4SnsHelper::netUpdateStatusWithVideo(const std::string& snsType, const std::string& status, double latitude,
                                              double longitude, const std::string& videoData,
                                              const std::string& videoType, cocos2d::CCObject* delegate)
{
    Params params;
    // The text is named "content" here, not "status" as in the other posts, and is left out when
    // empty.
    addIfGiven(&params, "content", status);
    addCoordinates(&params, latitude, longitude);
    // The type is sent twice, as a parameter and with the file part, so the default is settled
    // once for both.
    const std::string mime = videoType.empty() ? "application/octet-stream" : videoType;
    params.emplace_back("mime", mime);
    const Nubo4HttpConnInfo::FilePart file{"video", videoData, mime};
    request(kSnsRequestVideoUpload, true, "statuses/video_upload.json", snsType, std::move(params), delegate, &file);
}

void Nubo4SnsHelper::netGetUserInfo(const std::string& snsType, cocos2d::CCObject* delegate)
{
    // Asks for the signed-in account. If the SNS is not authorised yet the id is left out here and
    // added once the authorisation succeeds.
    netGetUserInfo(snsType, getUserIdBySnsType(snsType), "", delegate);
}

void Nubo4SnsHelper::netGetUserInfo(const std::string& snsType, const std::string& userId,
                                    const std::string& screenName, cocos2d::CCObject* delegate)
{
    Params params;
    addIfGiven(&params, "uid", userId);
    addIfGiven(&params, "screen_name", screenName);
    request(kSnsRequestUserInfo, false, "users/show.json", snsType, std::move(params), delegate);
}

// Shared by the paged user lists. Count and cursor are sent even when 0; the user can be named by
// id, by screen name or by both.
void Nubo4SnsHelper::userList(int requestId, const std::string& path, const std::string& snsType,
                              const std::string& userId, const std::string& screenName, int count, int cursor,
                              cocos2d::CCObject* delegate)
{
    Params params{{"count", static_cast<long long>(count)}, {"cursor", static_cast<long long>(cursor)}};
    addIfGiven(&params, "uid", userId);
    addIfGiven(&params, "screen_name", screenName);
    request(requestId, false, path, snsType, std::move(params), delegate);
}

// Defines two overloads for each list: one for the signed-in account, whose id comes from the
// token table, and one for a user the caller names. Id and path belong together, since the id
// picks how parseResponse() reads the reply.
#define NUBO4_SNS_USER_LIST(Name, Id, Path)                                                                         \
    void Nubo4SnsHelper::Name(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate)       \
    {                                                                                                               \
        userList(Id, Path, snsType, getUserIdBySnsType(snsType), "", count, cursor, delegate);                      \
    }                                                                                                               \
    void Nubo4SnsHelper::Name(const std::string& snsType, const std::string& userId, const std::string& screenName, \
                              int count, int cursor, cocos2d::CCObject* delegate)                                   \
    {                                                                                                               \
        userList(Id, Path, snsType, userId, screenName, count, cursor, delegate);                                   \
    }

// Each id used here has a case in parseResponse(); a list added without one would reach its
// receiver as plain JSON.
NUBO4_SNS_USER_LIST(netGetFriends, kSnsRequestFriends, "friendships/friends.json")
NUBO4_SNS_USER_LIST(netGetFriendsIds, kSnsRequestFriendsIds, "friendships/friends/ids.json")
NUBO4_SNS_USER_LIST(netGetFollowers, kSnsRequestFollowers, "friendships/followers.json")
NUBO4_SNS_USER_LIST(netGetFollowersIds, kSnsRequestFollowersIds, "friendships/followers/ids.json")
NUBO4_SNS_USER_LIST(netGetMutualFriends, kSnsRequestMutualFriends, "friendships/mutual_friends.json")
NUBO4_SNS_USER_LIST(netGetMutualFriendsIds, kSnsRequestMutualFriendsIds, "friendships/mutual_friends/ids.json")
#undef NUBO4_SNS_USER_LIST

void Nubo4SnsHelper::netGetMutualFriendsByApp(const std::string& snsType, cocos2d::CCObject* delegate)
{
    netGetMutualFriendsByApp(snsType, getUserIdBySnsType(snsType), "", delegate);
}

void Nubo4SnsHelper::netGetMutualFriendsByApp(const std::string& snsType, const std::string& userId,
                                              const std::string& screenName, cocos2d::CCObject* delegate)
{
    // Not built by the macro because this request carries the application key and has no paging.
    Params params{{"app_key", Nubo4SDK::appKey()}};
    addIfGiven(&params, "uid", userId);
    addIfGiven(&params, "screen_name", screenName);
    request(kSnsRequestMutualFriendsByApp, false, "friendships/mutual_friends/by_application.json", snsType,
            std::move(params), delegate);
}

void Nubo4SnsHelper::netCreateFriendShips(const std::string& snsType, const std::string& userId,
                                          const std::string& screenName, cocos2d::CCObject* delegate)
{
    Params params;
    addIfGiven(&params, "uid", userId);
    addIfGiven(&params, "screen_name", screenName);
    // The reply has no type of its own and reaches the receiver as plain JSON.
    request(kSnsRequestCreateFriendship, true, "friendships/create.json", snsType, std::move(params), delegate);
}

void Nubo4SnsHelper::netShowFriendships(const std::string& snsType, const std::string& targetId,
                                        const std::string& targetScreenName, cocos2d::CCObject* delegate)
{
    // The signed-in account is the source, given by id without a screen name.
    netShowFriendships(snsType, getUserIdBySnsType(snsType), "", targetId, targetScreenName, delegate);
}

void Nubo4SnsHelper::netShowFriendships(const std::string& snsType, const std::string& sourceId,
                                        const std::string& sourceScreenName, const std::string& targetId,
                                        const std::string& targetScreenName, cocos2d::CCObject* delegate)
{
    // Either side can be given by id or by screen name, and whatever is empty is left out.
    Params params;
    addIfGiven(&params, "source_id", sourceId);
    addIfGiven(&params, "source_screen_name", sourceScreenName);
    addIfGiven(&params, "target_id", targetId);
    addIfGiven(&params, "target_screen_name", targetScreenName);
    request(kSnsRequestShowFriendship, false, "friendships/show.json", snsType, std::move(params), delegate);
}

void Nubo4SnsHelper::netGetUserStatuses(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate)
{
    netGetUserStatuses(snsType, getUserIdBySnsType(snsType), count, cursor, delegate);
}

void Nubo4SnsHelper::netGetUserStatuses(const std::string& snsType, const std::string& userId, int count, int cursor,
                                        cocos2d::CCObject* delegate)
{
    Params params;
    // The user goes by id alone here; an empty one is left out, while count and cursor are sent in
    // any case.
    addIfGiven(&params, "uid", userId);
    params.emplace_back("count", static_cast<long long>(count));
    params.emplace_back("cursor", static_cast<long long>(cursor));
    request(kSnsRequestUserStatuses, false, "statuses/user_timeline.json", snsType, std::move(params), delegate);
}

}  // namespace nubo4
