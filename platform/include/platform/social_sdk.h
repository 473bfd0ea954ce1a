#pragma once
// The social network's SDK: a session (log in and out, the access token and its expiry),
// Graph requests by path, REST requests by method name and dialogs. The stand-in records every
// request (path or method, HTTP method, parameters with tokens and secrets masked) and answers
// later, from dispatchReplies() on the main thread, with the next scripted reply of its kind;
// with none scripted a request never answers.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class SocialSessionDelegate {
public:
    virtual ~SocialSessionDelegate() = default;
    virtual void didLogin() {}
    virtual void didNotLogin() {}
    virtual void didLogout() {}
    virtual void didExtendToken(const std::string& token, double expiry) {}
    virtual void sessionInvalidated() {}
};

class SocialRequestDelegate {
public:
    virtual ~SocialRequestDelegate() = default;
    virtual void didLoadRawResponse(const std::string& body) = 0;
    virtual void didFail(int code, const std::string& description) = 0;
};

class SocialDialogDelegate {
public:
    virtual ~SocialDialogDelegate() = default;
    virtual void dialogCompleteWithUrl(const std::string& url) = 0;
    virtual void dialogDidNotComplete() = 0;
    virtual void dialogDidFail(int code, const std::string& description) = 0;
};

using SocialParams = std::map<std::string, std::string>;

struct SocialReply {
    enum Kind { Response, Error, NotCompleted };
    Kind kind = Response;
    std::string text;  // the body, the dialog's result URL or the error's description
    int code = 0;
};

class SocialSdk {
public:
    static constexpr const char* kServiceName = "social";

    static SocialSdk& shared();
    static std::unique_ptr<SocialSdk> createDefault();
    virtual ~SocialSdk() = default;

    // Session. The delegate is not owned.
    void init(const std::string& appId, const std::string& urlSchemeSuffix, SocialSessionDelegate* session);
    bool isInitialised() const { return m_initialised; }
    void setAccessToken(const std::string& token, double expiry);
    std::string accessToken() const { return m_token; }
    double expirationDate() const { return m_expiry; }
    bool isSessionValid() const;
    void authorize(const std::vector<std::string>& permissions);
    void logout(std::shared_ptr<SocialSessionDelegate> delegate);
    void extendAccessTokenIfNeeded();
    bool handleOpenURL(const std::string& url);

    // Requests; the delegate is kept until it has been answered.
    void requestWithGraphPath(const std::string& path, const SocialParams& params, const std::string& httpMethod,
                              std::shared_ptr<SocialRequestDelegate> delegate);
    void requestWithMethodName(const std::string& method, const SocialParams& params, const std::string& httpMethod,
                               std::shared_ptr<SocialRequestDelegate> delegate,
                               const std::vector<unsigned char>& attachment = {});
    void dialog(const std::string& action, const SocialParams& params, std::shared_ptr<SocialDialogDelegate> delegate);

    // ---- scripting ----
    // Replies to the next requests (Graph and REST) and dialogs, in order.
    void scriptReply(SocialReply reply) { m_requestScript.push_back(std::move(reply)); }
    void scriptDialog(SocialReply reply) { m_dialogScript.push_back(std::move(reply)); }
    // The next authorisation: a login with the token and expiry, or a refusal.
    void scriptLogin(bool ok, const std::string& token = "", double expiry = 0);
    void dispatchReplies();
    size_t pendingReplies() const { return m_due.size(); }
    // The attachment of the last REST request.
    const std::vector<unsigned char>& lastAttachment() const { return m_attachment; }

    // Parameter values that never reach a record.
    static bool isSecretParameter(const std::string& name);

private:
    struct Due {
        SocialReply reply;
        std::shared_ptr<SocialRequestDelegate> request;
        std::shared_ptr<SocialDialogDelegate> dialog;
        std::shared_ptr<SocialSessionDelegate> logout;
        bool login = false;
    };
    // Queues the next scripted request reply, if any, for the delegate.
    void answerRequest(std::shared_ptr<SocialRequestDelegate> delegate);
    void record(const char* call, const std::string& what, const std::string& httpMethod, const SocialParams& params);

    bool m_initialised = false;
    SocialSessionDelegate* m_session = nullptr;
    std::string m_token;
    double m_expiry = 0;
    std::deque<SocialReply> m_requestScript;
    std::deque<SocialReply> m_dialogScript;
    std::deque<std::pair<bool, std::pair<std::string, double>>> m_loginScript;
    std::deque<Due> m_due;
    std::vector<unsigned char> m_attachment;
};

}  // namespace platform
