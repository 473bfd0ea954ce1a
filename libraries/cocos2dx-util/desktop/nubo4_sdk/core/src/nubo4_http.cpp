/*
 * Describes HTTP requests, runs them through reference-counted loaders and turns the replies into
 * results for a receiver. Nubo4HttpConnInfo holds the URL and parameters and converts them into an
 * http::Request. Nubo4HttpLoader runs one exchange at a time, holds a reference on itself while an
 * asynchronous one is in flight, records the reply and calls its connection delegate.
 * processSDKResponse and processSDKResponseError then judge the outcome, inform the loader's app
 * delegate and give up the creator's reference, unless the request is to be sent again with a new
 * token. Loaders in flight are kept in a shared set so that cancelAll can reach them.
 */
#include "nubo4/nubo4_http.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <set>

#include "nubo4/nubo4_auth_manager.h"
#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_utils.h"

namespace nubo4 {

namespace {

// Raised by the constructor and lowered by the destructor. Being atomic it may be read from other
// threads, unlike the set below.
std::atomic<int> s_liveLoaders{0};
std::set<Nubo4HttpLoader*> s_inFlight;  // main thread

// Replaces a counted reference. The new object is retained before the old one is released, because
// the old one may hold the last other reference to it. Passing null just clears the slot.
void assign(cocos2d::CCObject** slot, cocos2d::CCObject* object)
{
    if (*slot == object) {
        return;
    }
    if (object) {
        object->retain();
    }
    if (*slot) {
        (*slot)->release();
    }
    *slot = object;
}

std::string valueText(const Nubo4HttpConnInfo::Value& value)
{
    if (const std::string* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return std::to_string(std::get<long long>(value));
}

}  // namespace

std::string URLEncodedString(const std::string& text)
{
    return Nubo4SDKUtils::encodeToPercentEscapeString(text);
}

// ---- Request description ----

Nubo4HttpConnInfo Nubo4HttpConnInfo::initWithGetRequest(const std::string& url, Params params)
{
    Nubo4HttpConnInfo info;
    info.m_originalUrl = url;
    info.m_params = std::move(params);
    info.build();
    return info;
}

Nubo4HttpConnInfo Nubo4HttpConnInfo::initWithPostRequest(const std::string& url, Params params, bool useFormRequest,
                                                         const FilePart* formRequestData)
{
    Nubo4HttpConnInfo info;
    info.m_originalUrl = url;
    info.m_params = std::move(params);
    info.m_isPost = true;
    info.m_useFormRequest = useFormRequest;
    if (formRequestData) {
        info.m_hasFile = true;
        info.m_file = *formRequestData;
    }
    info.build();
    return info;
}

void Nubo4HttpConnInfo::addParam(const std::string& name, Value value)
{
    // The first parameter of that name keeps its position and gets the new value; an unknown name
    // goes to the end. The rebuild afterwards keeps the URL of a GET request in step with the
    // list.
    auto it = std::find_if(m_params.begin(), m_params.end(), [&](const auto& pair) { return pair.first == name; });
    if (it != m_params.end()) {
        it->second = std::move(value);
    } else {
        m_params.emplace_back(name, std::move(value));
    }
    build();
}

std::string Nubo4HttpConnInfo::param(const std::string& name) const
{
    for (const auto& pair : m_params) {
        if (pair.first == name) {
            return valueText(pair.second);
        }
    }
    // A missing parameter and one with an empty text look the same to the caller.
    return "";
}

void Nubo4HttpConnInfo::build()
{
    // POST parameters stay out of the URL and are added as form fields in toRequest. For GET they
    // become the query, so m_url is already complete when the request is made.
    if (m_isPost) {
        m_query.clear();
        m_url = m_originalUrl;
    } else {
        m_query = stringFromDictionary(m_params);
        m_url = m_originalUrl + "?" + m_query;
    }
}

std::string Nubo4HttpConnInfo::stringFromDictionary(const Params& params)
{
    // Keeps the order of the list: a text "x" under a and the number 5 under n give "a=x&n=5".
    // Text values are percent-escaped but names are copied as they are, so a name must already be
    // fit for a URL.
    std::string query;
    for (const auto& pair : params) {
        if (!query.empty()) {
            query += '&';
        }
        query += pair.first;
        query += '=';
        if (const std::string* text = std::get_if<std::string>(&pair.second)) {
            query += URLEncodedString(*text);
        } else {
            query += std::to_string(std::get<long long>(pair.second));
        }
    }
    return query;
}

http::Request Nubo4HttpConnInfo::toRequest() const
{
    if (!m_isPost) {
        return http::Request::get(m_url);
    }
    http::Request request = http::Request::post(m_url);
    for (const auto& pair : m_params) {
        request.fields.emplace_back(pair.first, valueText(pair.second));
    }
    if (m_hasFile) {
        request.files.push_back({m_file.key, "f", m_file.contentType, m_file.data});
        // A fresh boundary each time; one that occurs in the form is drawn again.
        std::string error;
        // An empty body marks a boundary that could not be used. The loop gives up after eight
        // draws, and the last boundary then stays in the request.
        for (int attempt = 0; attempt < 8; ++attempt) {
            request.multipartBoundary = kMultipartBoundaryPrefix + Nubo4SDKUtils::newUuid();
            if (!http::multipartBody(request, &error).empty()) {
                break;
            }
        }
    }
    return request;
}

// ---- Results ----

Nubo4SDKResponse Nubo4SDKResponse::initWithErrorCode(int errorCode)
{
    Nubo4SDKResponse response;
    response.m_success = false;
    response.m_errorCode = errorCode;
    return response;
}

Nubo4SDKResponse::Nubo4SDKResponse(const Nubo4SDKResponse& other)
    : m_requestId(other.m_requestId), m_success(other.m_success), m_errorCode(other.m_errorCode),
      m_response(other.m_response)
{
    // Going through setParsedObj gives the copy its own reference. Copying the bare pointer would
    // make two destructors release one reference. assign reads the old value first, so m_parsedObj
    // has to start out null.
    setParsedObj(other.m_parsedObj);
}

Nubo4SDKResponse& Nubo4SDKResponse::operator=(const Nubo4SDKResponse& other)
{
    if (this != &other) {
        m_requestId = other.m_requestId;
        m_success = other.m_success;
        m_errorCode = other.m_errorCode;
        m_response = other.m_response;
        setParsedObj(other.m_parsedObj);
    }
    return *this;
}

Nubo4SDKResponse::~Nubo4SDKResponse()
{
    setParsedObj(nullptr);
}

void Nubo4SDKResponse::setParsedObj(cocos2d::CCObject* object)
{
    assign(&m_parsedObj, object);
}

Nubo4SDKError Nubo4SDKError::initWithDictionary(const Json::Value& dictionary)
{
    Nubo4SDKError error;
    // Anything but an object gives an error with its default fields. The two texts are copied just
    // when they really are strings, since the dictionary comes from outside.
    if (dictionary.isObject()) {
        error.httpStatus = static_cast<int>(integerValue(dictionary["http_status"]));
        error.errorCode = static_cast<int>(integerValue(dictionary["error_code"]));
        if (dictionary["error"].isString()) {
            error.errorMessage = dictionary["error"].asString();
        }
        if (dictionary["request"].isString()) {
            error.request = dictionary["request"].asString();
        }
    }
    return error;
}

Nubo4SDKError Nubo4SDKError::initWithErrorCode(int errorCode)
{
    Nubo4SDKError error;
    error.errorCode = errorCode;
    return error;
}

// ---- Loader ----

Nubo4HttpLoader* Nubo4HttpLoader::initWithId(int loaderId)
{
    // The loader is returned with the reference that new gave it. processSDKResponse,
    // processSDKResponseError or abandon gives that one up at the end.
    auto* loader = new Nubo4HttpLoader();
    loader->m_loaderId = loaderId;
    loader->m_isLogOn = true;
    return loader;
}

Nubo4HttpLoader::Nubo4HttpLoader()
{
    ++s_liveLoaders;
}

Nubo4HttpLoader::~Nubo4HttpLoader()
{
    m_request.cancel();
    assign(&m_tag, nullptr);
    assign(&m_delegate, nullptr);
    assign(&m_appDelegate, nullptr);
    --s_liveLoaders;
}

int Nubo4HttpLoader::liveCount()
{
    return s_liveLoaders.load();
}

int Nubo4HttpLoader::inFlightCount()
{
    return static_cast<int>(s_inFlight.size());
}

void Nubo4HttpLoader::cancelAll()
{
    // Starts again from begin() each time, because abandon erases the loader from the set and
    // would invalidate an iterator. As one entry leaves per round, the loop ends.
    while (!s_inFlight.empty()) {
        (*s_inFlight.begin())->abandon();
    }
}

void Nubo4HttpLoader::abandon()
{
    if (!m_inFlight) {
        return;
    }
    // Keeps the loader alive while its other references go. In flight it normally has two, the
    // creator's and the exchange's: this makes three, cancelConnection takes it to two, and the
    // two releases below take it to zero. No delegate is told.
    retain();
    cancelConnection();
    release();  // the layer's own
    release();
}

void Nubo4HttpLoader::setTag(cocos2d::CCObject* tag)
{
    assign(&m_tag, tag);
}

void Nubo4HttpLoader::setDelegate(cocos2d::CCObject* delegate)
{
    assign(&m_delegate, delegate);
}

void Nubo4HttpLoader::setAppDelegate(cocos2d::CCObject* appDelegate)
{
    assign(&m_appDelegate, appDelegate);
}

void Nubo4HttpLoader::connect(const Nubo4HttpConnInfo& info)
{
    m_connectionInfo = info;
    connect();
}

void Nubo4HttpLoader::connect()
{
    if (m_inFlight) {
        return;  // one exchange at a time
    }
    m_responseData.clear();
    m_responseError = http::Failure::None;
    m_responseCode = 0;
    const Nubo4HttpConnInfo& info = m_connectionInfo;
    if (m_isLogOn) {
        // Secrets and tokens are left out of the lines, names and all.
        Nubo4HttpConnInfo::Params shown;
        for (const auto& pair : info.paramValues()) {
            std::string name = pair.first;
            // Works on a lower-case copy, so "AccessToken" is caught by "token" while the list
            // keeps the original spelling. The unsigned char parameter matters, as std::tolower is
            // undefined for negative values.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (name.find("secret") == std::string::npos && name.find("token") == std::string::npos &&
                name.find("passw") == std::string::npos) {
                shown.push_back(pair);
            }
        }
        const std::string params = Nubo4HttpConnInfo::stringFromDictionary(shown);
        // A GET URL already contains the whole query, so the line is put together from the
        // original URL and the filtered parameters. A POST URL has no parameters in it and can be
        // logged directly.
        NUBO4_LOG_DEBUG("connect to: " + (info.isPost() ? info.url() : info.originalUrl() + "?" + params));
        NUBO4_LOG_DEBUG("params:" + params);
    }
    http::Request request = prepareRequest();

    if (m_synchronize) {
        // Blocks until the reply is there. The in-flight state and the extra reference are not
        // used on this path, and the delegate gets onPostConnect whether or not the exchange
        // worked. Nothing is touched after that call, since the delegate may release the loader.
        record(http::perform(request));
        if (auto* delegate = dynamic_cast<HttpConnDelegate*>(m_delegate)) {
            delegate->onPostConnect(this);
        }
        return;
    }
    // The flag, the set entry and the reference belong together: all are in place before the
    // request goes out, and finish or cancelConnection undoes all three.
    m_inFlight = true;
    s_inFlight.insert(this);
    retain();  // released when the exchange ends or is cancelled
    auto done = [this](const http::Response& response) {
        record(response);
        // The handle is cleared before finish, because a delegate called there may connect again
        // and store a new one.
        m_request = http::Handle();
        finish();
    };
    const std::string host = http::hostOf(request.url);
    // Compares the last eight characters: "a.invalid" has nine and matches, while a bare
    // ".invalid" has eight and does not.
    if (host.size() > 8 && host.compare(host.size() - 8, 8, ".invalid") == 0) {
        // Such a host never resolves: the failure comes with the next completions, no lookup.
        http::Response failure;
        failure.failure = http::Failure::Connect;
        failure.error = "no such host";
        // The queued block holds the loader's bare pointer inside done. cancelConnection sets this
        // flag to false, and the block then leaves the loader alone; shared ownership keeps the
        // flag valid even after the loader is gone.
        auto pending = std::make_shared<bool>(true);
        m_cancelPending = pending;
        http::defaultQueue()->post([pending, failure, done] {
            if (*pending) {
                *pending = false;
                done(failure);
            }
        });
    } else {
        m_request = http::send(std::move(request), done);
    }
    // The exchange is fully set up by now, so the delegate can cancel it from within this call.
    if (auto* delegate = dynamic_cast<HttpConnDelegate*>(m_delegate)) {
        delegate->onPreConnect(this);
    }
}

http::Request Nubo4HttpLoader::prepareRequest() const
{
    http::Request request = m_connectionInfo.toRequest();
    // A time-out of zero or less selects the general setting. Connecting may not take longer than
    // the whole request: with 10000 ms for connecting and 3000 ms in total, both become 3000.
    request.timeoutMs = m_timeoutMs > 0 ? m_timeoutMs : Nubo4SDKUtils::requestTimeoutMs();
    request.connectTimeoutMs = std::min(request.connectTimeoutMs, request.timeoutMs);
    request.maxReplyBytes = m_maxReplyBytes;
    return request;
}

void Nubo4HttpLoader::record(const http::Response& response)
{
    m_responseError = response.failure;
    m_responseCode = response.status;
    // A reply that was not transferred leaves the data empty, so a partial body is not taken for
    // an answer.
    m_responseData = response.transferred() ? response.body : std::string();
}

void Nubo4HttpLoader::finish()
{
    // The in-flight state is cleared before the delegate is called, so that it may start another
    // exchange on this loader. The exchange's reference is held until the end, which keeps the
    // loader alive even if the delegate gives up the creator's reference.
    m_cancelPending.reset();
    m_inFlight = false;
    s_inFlight.erase(this);
    if (auto* delegate = dynamic_cast<HttpConnDelegate*>(m_delegate)) {
        if (m_responseError == http::Failure::None) {
            delegate->onPostConnect(this);
        } else {
            if (m_isLogOn) {
                NUBO4_LOG_DEBUG(std::string("request failed: ") + http::failureName(m_responseError));
            }
            delegate->onFailed(this);
        }
    }
    release();  // the exchange's own reference
}

void Nubo4HttpLoader::cancelConnection()
{
    // The receiver is dropped even when nothing is running, so a reply still waiting to be
    // processed finds nobody to inform.
    assign(&m_appDelegate, nullptr);
    if (!m_inFlight) {
        return;
    }
    m_request.cancel();
    m_request = http::Handle();
    // Set when the exchange is a queued failure and not a real request; clearing the flag cancels
    // that block.
    if (m_cancelPending) {
        *m_cancelPending = false;
        m_cancelPending.reset();
    }
    m_inFlight = false;
    s_inFlight.erase(this);
    // This may be the last reference, so a caller that goes on using the loader needs its own, as
    // abandon has.
    release();
}

// ---- Response processor ----

Nubo4ReplyOutcome evaluateSDKResponse(long httpStatus, const std::string& body)
{
    Nubo4ReplyOutcome outcome;
    // The outcome starts as a failure and becomes a success for a JSON object with status 200 and
    // no "error_code" member. A 200 reply with {"error_code": 5} fails with 5, and a 500 reply
    // with {"a": 1} keeps kErrorNoValidReply.
    outcome.errorCode = kErrorNoValidReply;
    Json::Value reply;
    if (body.empty() || !parseJson(body, &reply) || !reply.isObject()) {
        return outcome;
    }
    const bool hasCode = reply.isMember("error_code");
    if (httpStatus != 200 || hasCode) {
        if (hasCode) {
            const long long code = integerValue(reply["error_code"]);
            // A code that does not fit in 32 bits is replaced and not cut down, as cutting could
            // turn it into a different valid code.
            outcome.errorCode = code >= INT32_MIN && code <= INT32_MAX ? static_cast<int>(code) : kErrorNoValidReply;
        }
        return outcome;
    }
    outcome.success = true;
    outcome.errorCode = 0;
    outcome.response = std::move(reply);
    return outcome;
}

void dispatchErrorWithErrorcode(int errorCode, int requestId, cocos2d::CCObject* receiver)
{
    // A null receiver, or one that is not a request delegate, is passed over silently.
    if (auto* delegate = dynamic_cast<Nubo4RequestDelegate*>(receiver)) {
        Nubo4SDKResponse response = Nubo4SDKResponse::initWithErrorCode(errorCode);
        response.setRequestId(requestId);
        delegate->onNubo4RequestComplete(response);
    }
}

void processSDKResponse(Nubo4HttpLoader* loader, Nubo4ResponseParseDelegate* parseDelegate)
{
    // Takes over the creator's reference to the loader, so the caller must not use the loader
    // afterwards without one of its own.
    if (!loader) {
        return;
    }
    // The receiver stays alive through its call even when it lets the loader go.
    cocos2d::CCObject* receiver = loader->appDelegate();
    if (receiver) {
        receiver->retain();
    }
    auto* delegate = dynamic_cast<Nubo4RequestDelegate*>(receiver);
    const int id = loader->loaderId();
    bool resent = false;
    if (delegate) {
        // An exception from parsing or from the receiver's own handler is turned into a
        // kErrorNoValidReply result, so it does not escape and the releases at the end still run.
        try {
            const std::string& body = loader->responseData();
            if (loader->isLogOn() && !body.empty()) {
                NUBO4_LOG_DEBUG("net_response :\n" + body);
            }
            Nubo4ReplyOutcome outcome = evaluateSDKResponse(loader->responseCode(), body);
            // The cases are tried in order: success, then an error in a 200 reply that the parse
            // delegate takes over by returning false, then a refused token, and finally an error
            // passed to the receiver.
            if (outcome.success) {
                Nubo4SDKResponse response(outcome.response);
                response.setRequestId(id);
                if (parseDelegate) {
                    response.setParsedObj(parseDelegate->parseResponse(id, response.response()));
                }
                delegate->onNubo4RequestComplete(response);
            } else if (loader->responseCode() == 200 && outcome.errorCode != kErrorNoValidReply && parseDelegate &&
                       !parseDelegate->onPreDispatchError(loader, outcome.errorCode)) {
                // taken over by the parse delegate
            } else if (outcome.errorCode == kErrorTokenRefused && loader->usesAccessToken() &&
                       !loader->tokenRetried()) {
                // Once per request: a new token and the same request again.
                loader->setTokenRetried(true);
                Nubo4AuthManager* auth = Nubo4AuthManager::defaultInstance();
                auth->markAccessTokenInvalid();
                auth->checkAuth(loader, true);
                resent = true;
            } else {
                dispatchErrorWithErrorcode(outcome.errorCode, id, receiver);
            }
        } catch (const std::exception& e) {
            if (loader->isLogOn()) {
                NUBO4_LOG_DEBUG(std::string("exception while handling the reply: ") + e.what());
            }
            dispatchErrorWithErrorcode(kErrorNoValidReply, id, receiver);
        }
    }
    if (receiver) {
        receiver->release();
    }
    // A loader that is sent again keeps its reference, which is given up when the repeated request
    // is processed.
    if (!resent) {
        loader->release();
    }
}

void processSDKResponseError(Nubo4HttpLoader* loader)
{
    if (!loader) {
        return;
    }
    cocos2d::CCObject* receiver = loader->appDelegate();
    if (receiver) {
        receiver->retain();
    }
    // Whatever went wrong in the transfer, the receiver sees kErrorNoValidReply together with the
    // request's id.
    dispatchErrorWithErrorcode(kErrorNoValidReply, loader->loaderId(), receiver);
    if (receiver) {
        receiver->release();
    }
    loader->release();
}

}  // namespace nubo4
