/*
 * Plays the part of a social network SDK without a network: calls are recorded and answers come
 * from scripts queued beforehand. Logins, requests and dialogs take the front entry of their own
 * script and put it in m_due; logout queues its notice without a script. Delegates hear nothing
 * until dispatchReplies runs, so none is called from inside the call that asked. When the script
 * is empty, the call is still recorded but gets no answer.
 */
#include "platform/social_sdk.h"

#include "platform/call_recorder.h"
#include "platform/services.h"

namespace platform {

SocialSdk& SocialSdk::shared()
{
    return service<SocialSdk>();
}

std::unique_ptr<SocialSdk> SocialSdk::createDefault()
{
    return std::make_unique<SocialSdk>();
}

bool SocialSdk::isSecretParameter(const std::string& name)
{
    return name == "access_token" || name == "client_secret";
}

void SocialSdk::record(const char* call, const std::string& what, const std::string& httpMethod,
                       const SocialParams& params)
{
    // Names and values alternate in one flat list: message=hi and access_token=abc become
    // "message", "hi", "access_token", "***", in the map's order. An empty secret stays empty, so
    // the record shows that it was not given.
    std::vector<std::string> flat;
    for (const auto& p : params) {
        flat.push_back(p.first);
        flat.push_back(isSecretParameter(p.first) ? (p.second.empty() ? "" : "***") : p.second);
    }
    recordCall(kServiceName, call,
               std::move(CallArgs().set("target", what).set("httpMethod", httpMethod).set("parameters", flat)));
}

void SocialSdk::init(const std::string& appId, const std::string& urlSchemeSuffix, SocialSessionDelegate* session)
{
    m_initialised = true;
    // Kept as a plain pointer: the delegate must outlive the dispatchReplies calls that report
    // logins to it.
    m_session = session;
    recordCall(kServiceName, "init", std::move(CallArgs().set("appId", appId).set("urlSchemeSuffix", urlSchemeSuffix)));
}

void SocialSdk::setAccessToken(const std::string& token, double expiry)
{
    m_token = token;
    m_expiry = expiry;
    recordCall(kServiceName, "setAccessToken",
               std::move(CallArgs().set("tokenGiven", !token.empty()).set("expiry", expiry)));
}

bool SocialSdk::isSessionValid() const
{
    return !m_token.empty();
}

void SocialSdk::authorize(const std::vector<std::string>& permissions)
{
    recordCall(kServiceName, "authorize", std::move(CallArgs().set("permissions", permissions)));
    if (m_loginScript.empty()) return;
    Due due;
    due.login = true;
    due.reply.kind = m_loginScript.front().first ? SocialReply::Response : SocialReply::Error;
    // The token waits here and reaches m_token only in dispatchReplies, so isSessionValid does not
    // change before the login is delivered.
    due.reply.text = m_loginScript.front().second.first;
    due.reply.code = 0;
    m_expiry = m_loginScript.front().second.second;
    m_loginScript.pop_front();
    m_due.push_back(std::move(due));
}

void SocialSdk::scriptLogin(bool ok, const std::string& token, double expiry)
{
    // Nested as {ok, {token, expiry}}; authorize unpacks it in the same order, one entry for one
    // call.
    m_loginScript.push_back({ok, {token, expiry}});
}

void SocialSdk::logout(std::shared_ptr<SocialSessionDelegate> delegate)
{
    recordCall(kServiceName, "logout");
    // The session ends at once, while didLogout comes with the next dispatch. A null delegate
    // leaves an entry that dispatchReplies passes over.
    m_token.clear();
    Due due;
    due.logout = std::move(delegate);
    m_due.push_back(std::move(due));
}

void SocialSdk::extendAccessTokenIfNeeded()
{
    recordCall(kServiceName, "extendAccessTokenIfNeeded");
}

bool SocialSdk::handleOpenURL(const std::string& url)
{
    recordCall(kServiceName, "handleOpenURL", std::move(CallArgs().set("url", url)));
    // The URL is only recorded, not examined: the answer depends on whether init has run.
    return m_initialised;
}

void SocialSdk::answerRequest(std::shared_ptr<SocialRequestDelegate> delegate)
{
    if (m_requestScript.empty()) return;
    Due due;
    // The scripted reply is used up even when the delegate is null, so scripts stay in step with
    // the number of requests.
    due.reply = m_requestScript.front();
    due.request = std::move(delegate);
    m_requestScript.pop_front();
    m_due.push_back(std::move(due));
}

void SocialSdk::requestWithGraphPath(const std::string& path, const SocialParams& params, const std::string& httpMethod,
                                     std::shared_ptr<SocialRequestDelegate> delegate)
{
    record("graph", path, httpMethod, params);
    answerRequest(std::move(delegate));
}

void SocialSdk::requestWithMethodName(const std::string& method, const SocialParams& params,
                                      const std::string& httpMethod, std::shared_ptr<SocialRequestDelegate> delegate,
                                      const std::vector<unsigned char>& attachment)
{
    // Holds the attachment of the latest call only; a call without one empties it.
    m_attachment = attachment;
    // The size goes into a copy made for the record, leaving the caller's parameters alone: 2048
    // bytes show as attachmentBytes "2048".
    SocialParams shown = params;
    if (!attachment.empty()) shown["attachmentBytes"] = std::to_string(attachment.size());
    record("rest", method, httpMethod, shown);
    answerRequest(std::move(delegate));
}

void SocialSdk::dialog(const std::string& action, const SocialParams& params,
                       std::shared_ptr<SocialDialogDelegate> delegate)
{
    record("dialog", action, "", params);
    if (m_dialogScript.empty()) return;
    Due due;
    due.reply = m_dialogScript.front();
    due.dialog = std::move(delegate);
    m_dialogScript.pop_front();
    m_due.push_back(std::move(due));
}

void SocialSdk::dispatchReplies()
{
    // Answers made while answering wait for the next round.
    std::deque<Due> due;
    // The swap also keeps the list being walked out of reach of delegates, whose new calls append
    // to m_due.
    due.swap(m_due);
    for (Due& d : due) {
        // Logins carry a flag because they answer to m_session, read at this moment. The other
        // entries are told apart by which delegate pointer is set.
        if (d.login) {
            if (d.reply.kind == SocialReply::Response) {
                // Set before didLogin, so the delegate already finds a valid session when the
                // token is not empty.
                m_token = d.reply.text;
                if (m_session) m_session->didLogin();
            } else if (m_session) {
                m_session->didNotLogin();
            }
        } else if (d.logout) {
            d.logout->didLogout();
        } else if (d.request) {
            // Requests have no callback for NotCompleted: whatever is not a Response counts as a
            // failure. Dialogs below tell the three apart.
            if (d.reply.kind == SocialReply::Response) {
                d.request->didLoadRawResponse(d.reply.text);
            } else {
                d.request->didFail(d.reply.code, d.reply.text);
            }
        } else if (d.dialog) {
            if (d.reply.kind == SocialReply::Response) {
                d.dialog->dialogCompleteWithUrl(d.reply.text);
            } else if (d.reply.kind == SocialReply::NotCompleted) {
                d.dialog->dialogDidNotComplete();
            } else {
                d.dialog->dialogDidFail(d.reply.code, d.reply.text);
            }
        }
    }
}

}  // namespace platform
