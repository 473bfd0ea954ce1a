#pragma once
// The community's one request dispatcher: a path key picks the URL and method, one HTTP
// request goes out with the common header fields, and the callback (target and member
// function) waits in the registry under the key. A reply, or a transport failure, becomes a
// reply object with "error_code" and "error_msg" that goes to the reply handler of the key's
// route; without one the callback gets (error code, message). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "http/http.h"
#include "qp/qp_http_helper.h"
#include "qp/qp_invocation.h"

namespace qp {

// Local error codes and their texts.
constexpr int kLocalErrorCode = -1;
constexpr int kTimeoutErrorCode = -3;
extern const char* const kFormatErrorText;   // "返回格式错误"
extern const char* const kTimeoutErrorText;  // "连接超时"
extern const char* const kConnectErrorText;  // "连接失败"

// A target that shows something while a request is on its way implements this.
class QPRequestObserver {
public:
    virtual ~QPRequestObserver() = default;
    virtual void preRequest(const std::string& key) = 0;
};

struct QPRoute {
    const char* key;      // "/comment/game/list|replycount"
    http::Method method;  // GET or POST
    const char* urlPath;  // after "/2"
    const char* flag;     // "" or the variant's flag
    const char* handler;  // the reply handler's name ("respLivenessDiscussionList")
};

// The 23 routes.
const std::vector<QPRoute>& qpRoutes();
// Null for an unknown key.
const QPRoute* findRoute(const std::string& key);
// The route of a reply: its URL path (with "/2") and the helper's flag; null when none.
const QPRoute* findReplyRoute(const std::string& replyPath, const std::string& flag);

class QPEngine : public QPInvocation, public QPEngineDelegate {
public:
    // The reply object of a route (error_code and error_msg set also for local failures).
    using ReplyHandler = std::function<void(QPEngine& engine, const std::string& key, const Json::Value& reply)>;

    static QPEngine* shareQPEngine();
    // Drops the engine with its requests and callbacks (tests; the shell at exit).
    static void destoryQPEngine();

    // The 17 common header fields, built when the engine is made.
    const std::map<std::string, std::string>& httpHeader() const { return m_httpHeader; }
    void setHttpHeader(std::map<std::string, std::string> header) { m_httpHeader = std::move(header); }

    // Starts the request of the key and binds the callback; an unknown key sends nothing (its
    // callback stays bound). Always true.
    template <class T, class... Params>
    bool request(const std::string& key, const std::string& httpMethod, const Json::Value& parameters, T* target,
                 void (T::*selector)(Params...))
    {
        notifyPreRequest(target, key);
        send(key, httpMethod, parameters);
        registerFunctionWithTarget(target, selector, key);
        return true;
    }
    // The same without a callback.
    void request(const std::string& key, const Json::Value& parameters);

    // The handler of the routes with that handler name; empty restores the default.
    void setReplyHandler(const std::string& handlerName, ReplyHandler handler);
    bool hasReplyHandler(const std::string& handlerName) const { return m_handlers.count(handlerName) > 0; }
    // The default handling: the key's callback with (error_code, error_msg).
    void deliverCodeAndMessage(const std::string& key, const Json::Value& reply);

    // QPEngineDelegate
    void responseFinish(const std::string& path, const std::string& httpMethod, const std::string& body,
                        QPHttpHelper* helper) override;
    void responseError(const std::string& path, const std::string& httpMethod, const std::string& errorMessage,
                       QPHttpHelper* helper) override;

    // Requests sent whose reply has not been handled.
    size_t pendingRequests() const { return m_helpers.size(); }
    // The last helper started (tests).
    QPHttpHelper* lastHelper() const { return m_lastHelper; }

    // Header values.
    static std::string getUdid();
    static std::string getCurrentLanguage();
    static std::string getCurrentTimeZone();
    static std::string getResolution();
    static std::string deviceModel();

    // The reply object of a body: the JSON object, else {-1, "返回格式错误"}.
    static Json::Value replyOfBody(const std::string& body);
    // error_code as an int (absent: 0; not a number: -1) and error_msg as text.
    static int errorCodeOf(const Json::Value& reply);
    static std::string errorMessageOf(const Json::Value& reply);

private:
    QPEngine();
    ~QPEngine() override;
    void notifyPreRequest(cocos2d::CCObject* target, const std::string& key);
    void send(const std::string& key, const std::string& httpMethod, const Json::Value& parameters);
    void route(QPHttpHelper* helper, const Json::Value& reply);
    std::map<std::string, std::string> buildHeader() const;

    std::map<std::string, std::string> m_httpHeader;
    std::map<QPHttpHelper*, std::unique_ptr<QPHttpHelper>> m_helpers;
    std::map<QPHttpHelper*, std::string> m_helperKeys;
    std::map<std::string, ReplyHandler> m_handlers;
    QPHttpHelper* m_lastHelper = nullptr;
};

}  // namespace qp
