#pragma once
// The publisher SDK's request layer over the HTTP package: a request description
// (Nubo4HttpConnInfo), a loader performing one exchange (Nubo4HttpLoader), the response
// processor turning the reply into a Nubo4SDKResponse or an error code, and the protocols of
// the parties. Loaders are engine objects: the client creates one (reference count 1) and hands
// it to the layer, which disposes of it once the reply is processed. Main thread only, except
// synchronous loaders.
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <json/value.h>

#include "CCObject.h"
#include "http/http.h"

namespace nubo4 {

// Error codes of the layer.
enum {
    kErrorNoValidReply = 10002,      // no body, not a JSON object, a status other than 200, a transport failure
    kErrorSnsAuthorization = 10004,  // the social-network authorisation is missing, failed or was cancelled
    kErrorTokenReply = 100103,       // the token reply was not JSON, or the refused token came again
    kErrorTokenRefused = 100104,     // the server refused the access token
};

// Replies of the API are capped at 1 MiB.
constexpr size_t kMaxApiReplyBytes = 1024 * 1024;

// Percent-escapes (UTF-8 bytes) everything but letters, digits and "-._~": so every character
// URLs reserve, "=,!$&'()*+;@?", ":" and "/", spaces, quotes and controls are escaped.
std::string URLEncodedString(const std::string& text);

// One request: a GET whose parameters form the query in the order they were added, or a form
// POST whose parameters are its fields (plus at most one file part, file name "f").
class Nubo4HttpConnInfo {
public:
    using Value = std::variant<std::string, long long>;
    using Params = std::vector<std::pair<std::string, Value>>;
    struct FilePart {
        std::string key;          // the form field
        std::string data;         // the bytes
        std::string contentType;  // "" gives "application/octet-stream"
    };

    Nubo4HttpConnInfo() = default;
    static Nubo4HttpConnInfo initWithGetRequest(const std::string& url, Params params);
    static Nubo4HttpConnInfo initWithPostRequest(const std::string& url, Params params, bool useFormRequest = true,
                                                 const FilePart* formRequestData = nullptr);

    // Sets a parameter (an existing one keeps its place) and rebuilds.
    void addParam(const std::string& name, Value value);
    // The parameter's text ("" when missing).
    std::string param(const std::string& name) const;
    // GET: url = originalUrl "?" query; POST: url = originalUrl.
    void build();

    // The query of the parameters: strings escaped by URLEncodedString, numbers as decimal
    // text; names as they are; pairs joined by "&".
    static std::string stringFromDictionary(const Params& params);

    const std::string& originalUrl() const { return m_originalUrl; }
    const std::string& url() const { return m_url; }
    // The query (GET) or "" (POST).
    const std::string& params() const { return m_query; }
    const Params& paramValues() const { return m_params; }
    bool isPost() const { return m_isPost; }
    bool useFormRequest() const { return m_useFormRequest; }
    bool hasFilePart() const { return m_hasFile; }
    const FilePart& formRequestData() const { return m_file; }

    // The boundary of a form with a file part begins with this, a fresh UUID follows.
    static constexpr const char* kMultipartBoundaryPrefix = "0xKhTmLbOuNdArY-";

    // The HTTP package's request (time-out and reply cap still to set). A form with a file part
    // goes as "multipart/form-data; charset=utf-8; boundary=" kMultipartBoundaryPrefix + UUID.
    http::Request toRequest() const;

private:
    std::string m_originalUrl;
    Params m_params;
    bool m_isPost = false;
    bool m_useFormRequest = false;
    bool m_hasFile = false;
    FilePart m_file;
    std::string m_query;
    std::string m_url;
};

class Nubo4HttpLoader;

// Loader events; each optional.
class HttpConnDelegate {
public:
    virtual ~HttpConnDelegate() = default;
    // The asynchronous exchange has started.
    virtual void onPreConnect(Nubo4HttpLoader* loader) { (void)loader; }
    // The exchange finished, with whatever HTTP status.
    virtual void onPostConnect(Nubo4HttpLoader* loader) { (void)loader; }
    // A transport failure (no connection, time-out, reply cut off or too large, TLS).
    virtual void onFailed(Nubo4HttpLoader* loader) { (void)loader; }
};

// The result of a request.
class Nubo4SDKResponse {
public:
    Nubo4SDKResponse() = default;
    explicit Nubo4SDKResponse(const Json::Value& response) : m_success(true), m_response(response) {}
    static Nubo4SDKResponse initWithErrorCode(int errorCode);
    Nubo4SDKResponse(const Nubo4SDKResponse& other);
    Nubo4SDKResponse& operator=(const Nubo4SDKResponse& other);
    ~Nubo4SDKResponse();

    int requestId() const { return m_requestId; }
    void setRequestId(int id) { m_requestId = id; }
    bool success() const { return m_success; }
    int errorCode() const { return m_errorCode; }
    // The reply (success only).
    const Json::Value& response() const { return m_response; }
    // What the parse delegate made of the reply (retained), or null.
    cocos2d::CCObject* parsedObj() const { return m_parsedObj; }
    void setParsedObj(cocos2d::CCObject* object);

private:
    int m_requestId = 0;
    bool m_success = false;
    int m_errorCode = 0;
    Json::Value m_response;
    cocos2d::CCObject* m_parsedObj = nullptr;
};

// An error reply's facts ("http_status", "error_code", "error", "request").
struct Nubo4SDKError {
    int httpStatus = 0;
    int errorCode = 0;
    std::string errorMessage;
    std::string request;

    static Nubo4SDKError initWithDictionary(const Json::Value& dictionary);
    static Nubo4SDKError initWithErrorCode(int errorCode);
};

// The receiver of results. An object that does not derive from it gets none.
class Nubo4RequestDelegate {
public:
    virtual ~Nubo4RequestDelegate() = default;
    virtual void onNubo4RequestComplete(const Nubo4SDKResponse& response) = 0;
    // Whether the request may go out (only the social-network client asks).
    virtual bool onNubo4RequestPrepare(int requestId)
    {
        (void)requestId;
        return true;
    }
};

// Turns a successful reply into the client's object.
class Nubo4ResponseParseDelegate {
public:
    virtual ~Nubo4ResponseParseDelegate() = default;
    // The object kept as parsedObj (may be null; an autoreleased object is retained).
    virtual cocos2d::CCObject* parseResponse(int requestId, const Json::Value& response) = 0;
    // A reply with status 200 and an "error_code": false takes the error over (nothing is
    // dispatched), true lets it through.
    virtual bool onPreDispatchError(Nubo4HttpLoader* loader, int errorCode)
    {
        (void)loader;
        (void)errorCode;
        return true;
    }
};

// One exchange. Created with `new` (or initWithId) by its client; the layer releases it.
class Nubo4HttpLoader : public cocos2d::CCObject {
public:
    // A loader with the request id; its debug lines are on.
    static Nubo4HttpLoader* initWithId(int loaderId);
    // Id -1, debug lines off.
    Nubo4HttpLoader();
    ~Nubo4HttpLoader() override;

    int loaderId() const { return m_loaderId; }
    // A companion object of the client (retained); the token holder keeps the waiting loader here.
    cocos2d::CCObject* tag() const { return m_tag; }
    void setTag(cocos2d::CCObject* tag);
    bool synchronize() const { return m_synchronize; }
    void setSynchronize(bool synchronize) { m_synchronize = synchronize; }
    // The receiver of loader events (retained; should derive from HttpConnDelegate).
    cocos2d::CCObject* delegate() const { return m_delegate; }
    void setDelegate(cocos2d::CCObject* delegate);
    // The receiver of the result (retained; should derive from Nubo4RequestDelegate).
    cocos2d::CCObject* appDelegate() const { return m_appDelegate; }
    void setAppDelegate(cocos2d::CCObject* appDelegate);
    Nubo4HttpConnInfo& connectionInfo() { return m_connectionInfo; }
    const Nubo4HttpConnInfo& connectionInfo() const { return m_connectionInfo; }
    void setConnectionInfo(Nubo4HttpConnInfo info) { m_connectionInfo = std::move(info); }
    bool isLogOn() const { return m_isLogOn; }

    // Performs the exchange of the description (its own with connect()). Asynchronous loaders
    // report on the HTTP package's default queue, never inside this call; a host under
    // ".invalid" fails there without a lookup.
    void connect(const Nubo4HttpConnInfo& info);
    void connect();
    // The exchange connect() performs for the description: time-out and reply cap applied.
    http::Request prepareRequest() const;
    // Stops the exchange: no event follows; the result receiver is dropped.
    void cancelConnection();
    // A loader in flight belongs to the layer: cancels it and disposes of it.
    void abandon();

    // The reply: body, transport failure, HTTP status (0 without one).
    const std::string& responseData() const { return m_responseData; }
    http::Failure responseError() const { return m_responseError; }
    long responseCode() const { return m_responseCode; }

    // The time-out (the SDK's request time-out unless set) and the reply cap.
    void setTimeoutMs(long milliseconds) { m_timeoutMs = milliseconds; }
    void setMaxReplyBytes(size_t bytes) { m_maxReplyBytes = bytes; }

    // Set by the token holder: the request carries "access_token"; and whether it was already
    // sent again with a new token after the server refused one.
    bool usesAccessToken() const { return m_usesAccessToken; }
    void setUsesAccessToken(bool uses) { m_usesAccessToken = uses; }
    bool tokenRetried() const { return m_tokenRetried; }
    void setTokenRetried(bool retried) { m_tokenRetried = retried; }

    // Loaders alive (tests).
    static int liveCount();
    // Asynchronous exchanges running.
    static int inFlightCount();
    // Cancels every exchange running and disposes of its loader, which the layer owns once
    // it is sent (shutdown, tests).
    static void cancelAll();

private:
    void record(const http::Response& response);
    void finish();

    int m_loaderId = -1;
    bool m_isLogOn = false;
    bool m_synchronize = false;
    bool m_usesAccessToken = false;
    bool m_tokenRetried = false;
    cocos2d::CCObject* m_tag = nullptr;
    cocos2d::CCObject* m_delegate = nullptr;
    cocos2d::CCObject* m_appDelegate = nullptr;
    Nubo4HttpConnInfo m_connectionInfo;
    http::Handle m_request;
    std::shared_ptr<bool> m_cancelPending;  // a failure posted without an exchange
    bool m_inFlight = false;                // holds a reference of its own while the exchange runs
    long m_timeoutMs = 0;
    size_t m_maxReplyBytes = kMaxApiReplyBytes;
    std::string m_responseData;
    http::Failure m_responseError = http::Failure::None;
    long m_responseCode = 0;
};

// What a reply amounts to: success with its dictionary, or an error code.
struct Nubo4ReplyOutcome {
    bool success = false;
    int errorCode = 0;
    Json::Value response;
};
// The reply rules: no body, a body that is not a JSON object, or a status other than 200
// without "error_code" give 10002; an "error_code" gives its integer value; else success.
Nubo4ReplyOutcome evaluateSDKResponse(long httpStatus, const std::string& body);

// The response processor. It owns the loader from here on and disposes of it on every path
// (except a resend with a new token: a request refused for its token is sent once more).
void processSDKResponse(Nubo4HttpLoader* loader, Nubo4ResponseParseDelegate* parseDelegate);
// A transport failure: 10002 to the receiver; then the loader is disposed of.
void processSDKResponseError(Nubo4HttpLoader* loader);
// A failed result with the code and id to the receiver, when it is a Nubo4RequestDelegate.
void dispatchErrorWithErrorcode(int errorCode, int requestId, cocos2d::CCObject* receiver);

}  // namespace nubo4
