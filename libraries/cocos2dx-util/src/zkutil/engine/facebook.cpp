/*
 * Passes the facade's requests on to FacebookWrapper and turns finished replies into delegate
 * calls. A request returns the wrapper's id at once; its outcome comes later as a
 * FacebookRequestSuccess or FacebookRequestFailed selector. When such a selector runs, it asks the
 * shared facade for its delegate, so the delegate set at that moment gets the reply, not the one
 * set when the request was made. A reply that arrived as text can still end as a failure, because
 * deliver looks for error entries in the JSON.
 */
#include "zkutil/engine/facebook.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "CCArray.h"
#include "CCString.h"
#include "zkutil/dictionary_extensions.h"
#include "zkutil/engine/facebook_wrapper.h"

using namespace cocos2d;

namespace zkutil {

namespace {

// JSON null arrives as an empty array.
bool isSet(CCObject* entry)
{
    if (!entry) return false;
    auto* array = dynamic_cast<CCArray*>(entry);
    // An empty array counts as unset, so "error": null does not turn a good reply into a failure.
    // Other entries count as set whatever their value.
    return !(array && array->count() == 0);
}

// Tries the keys in order and returns the first entry that is a string; a hit of another type
// moves on to the second key. Null when neither yields one.
CCString* findString(CCDictionary* root, const char* first, const char* second)
{
    for (const char* key : {first, second}) {
        if (auto* s = dynamic_cast<CCString*>(CCDictionaryExtensions::findDictionaryForKey(root, key))) return s;
    }
    return nullptr;
}

}  // namespace

CCFacebook* CCFacebook::sharedInstance()
{
    // Built on the first call and kept in static storage, so callers must not release it as they
    // would a heap object.
    static CCFacebook facebook;
    return &facebook;
}

void CCFacebook::registerAppId(const char* appId, const char* appSecret, const char* urlSchemeSuffix)
{
    FacebookWrapper::registerAppId(appId, appSecret, urlSchemeSuffix);
}

bool CCFacebook::isSessionValid()
{
    return FacebookWrapper::isSessionValid();
}

int CCFacebook::requestAuthorize(const char* ignored, const char* permissions)
{
    // The first argument is handed on like the others; this layer does not interpret it.
    return FacebookWrapper::requestAuthorize(ignored, permissions);
}

int CCFacebook::requestLogout()
{
    return FacebookWrapper::requestLogout();
}

int CCFacebook::requestMe(const char* fields)
{
    return FacebookWrapper::requestMe(fields);
}

int CCFacebook::requestFriends()
{
    return FacebookWrapper::requestFriends();
}

int CCFacebook::requestFriendInvite(const char* message, const char* to)
{
    return FacebookWrapper::requestFriendInvite(message, to);
}

int CCFacebook::requestAppFriends()
{
    return FacebookWrapper::requestAppFriends();
}

int CCFacebook::requestPostScore(int score)
{
    return FacebookWrapper::requestPostScore(score);
}

int CCFacebook::requestGetScore()
{
    return FacebookWrapper::requestGetScore();
}

int CCFacebook::requestPostAction(const char* actionType, const char* objectType, const FacebookParameters& parameters)
{
    return FacebookWrapper::requestPostAction(actionType, objectType, parameters);
}

int CCFacebook::requestGetAction(const char* actionType, const char* objectType, const char* user)
{
    return FacebookWrapper::requestGetAction(actionType, objectType, user);
}

int CCFacebook::requestGetAppRequests()
{
    return FacebookWrapper::requestGetAppRequests();
}

int CCFacebook::requestPostAppRequest(const char* userId, const char* message, const FacebookParameters& data)
{
    return FacebookWrapper::requestPostAppRequest(userId, message, data);
}

int CCFacebook::requestDeleteAppRequest(const char* requestId)
{
    return FacebookWrapper::requestDeleteAppRequest(requestId);
}

int CCFacebook::requestUploadPhoto(const unsigned char* bytes, size_t length)
{
    return FacebookWrapper::requestUploadPhoto(bytes, length);
}

int CCFacebook::requestRawGraph(const char* path)
{
    return FacebookWrapper::requestRawGraph(path);
}

int CCFacebook::requestRawFQL(const char* query)
{
    return FacebookWrapper::requestRawFQL(query);
}

int CCFacebook::requestRawFQLBatch(int count, const char* const* queries)
{
    // The array carries no length of its own, so count must match the number of queries in it.
    return FacebookWrapper::requestRawFQLBatch(count, queries);
}

void FacebookRequestSuccess::deliver(CCFacebookDelegate* delegate, int type, int requestId, const std::string& reply)
{
    CCDictionary* wrapped = CCDictionaryExtensions::dictionaryWithJSON(reply.c_str());
    // Null when the top level of the reply is not an object, an array for instance; the error
    // checks are then skipped and the delegate gets onSuccess with null.
    auto* root = dynamic_cast<CCDictionary*>(wrapped->objectForKey("root"));
    if (!delegate) return;
    if (root && (isSet(root->objectForKey("error")) || isSet(root->objectForKey("error_type")) ||
                 isSet(root->objectForKey("error_code")))) {
        std::string message = "failed with unknown error";
        if (CCString* found = findString(root, "message", "error_msg")) message = found->getCString();
        // Stays -1 only when no code string is found; a code text without leading digits becomes
        // 0.
        int code = -1;
        if (CCString* found = findString(root, "code", "error_code")) {
            const long value = std::strtol(found->getCString(), nullptr, 10);
            // A long may be wider than an int, so the value is clamped before the cast:
            // "3000000000" is reported as 2147483647 rather than wrapping to a negative code.
            code = static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, value)));
        }
        delegate->onFailure(type, requestId, code, message);
        // Leaves here so that one reply never causes both onFailure and onSuccess.
        return;
    }
    delegate->onSuccess(type, requestId, root);
}

void FacebookRequestSuccess::run()
{
    deliver(CCFacebook::sharedInstance()->getDelegate(), m_type, m_requestId, m_reply);
}

void FacebookRequestFailed::run()
{
    // With no delegate set when the selector runs, the failure is dropped and not kept for a later
    // one.
    if (CCFacebookDelegate* delegate = CCFacebook::sharedInstance()->getDelegate()) {
        delegate->onFailure(m_type, m_requestId, m_errorCode, m_message);
    }
}

}  // namespace zkutil
