#pragma once
// The client of the publisher's social-network service: every SNS operation is a request to
// the publisher API. It keeps the user's SNS tokens (one per SNS, process-wide, persisted in
// the user defaults under "Nubo4_AccessTokens"), holds a request that needs an SNS token back
// until the user authorised on the publisher's web page, and turns replies into the SNS
// records. A client is a light object made per action (helper()); the token table and the SNS
// list are shared by all. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "CCObject.h"
#include "CCWeakRef.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_sns_records.h"
#include "vk/weak.h"

namespace vk {
class Image;
class View;
}  // namespace vk

namespace nubo4 {

// Request ids.
enum {
    kSnsRequestList = 100,
    kSnsRequestAuthorizeUrl = 1000,
    kSnsRequestFollowNubo4 = 1001,
    kSnsRequestVideoUpload = 1002,
    kSnsRequestUpdateStatus = 10101,
    kSnsRequestUpdateStatusWithPic = 10102,
    kSnsRequestUserInfo = 10201,
    kSnsRequestFriends = 10301,
    kSnsRequestFriendsIds = 10302,
    kSnsRequestFollowers = 10303,
    kSnsRequestFollowersIds = 10304,
    kSnsRequestMutualFriends = 10305,
    kSnsRequestMutualFriendsIds = 10306,
    kSnsRequestMutualFriendsByApp = 10307,
    kSnsRequestCreateFriendship = 10308,
    kSnsRequestShowFriendship = 10309,
    kSnsRequestUserStatuses = 10401,
};

// Error codes of the client and of the server's SNS side.
enum {
    kErrorSnsPictureTooLarge = 10003,  // a picture above 1600 points on a side
    kErrorSnsTokenExpired = 110301,
    kErrorSnsTokenRevoked = 110303,
};

constexpr const char* kSnsAccessTokensKey = "Nubo4_AccessTokens";
constexpr const char* kSnsCallbackScheme = "nubo4";

// Told how an authorisation ended; each takes the authorisation's tag.
class Nubo4SnsAuthDelegate {
public:
    enum Op { Op_Success, Op_Failed, Op_Cancelled };
    virtual ~Nubo4SnsAuthDelegate() = default;
    virtual bool implements(Op op) const
    {
        (void)op;
        return true;
    }
    virtual void onNubo4SnsAuthSuccess(int tag) { (void)tag; }
    virtual void onNubo4SnsAuthFailed(int tag) { (void)tag; }
    virtual void onNubo4SnsAuthCancelled(int tag) { (void)tag; }
};

// Shows the authorisation page for the URL with the given auth delegate and tag, or reports
// the failure to it when the URL is none.
class Nubo4SnsAuthProcessDelegate : public vk::WeakTarget {
public:
    virtual void processNubo4SnsAuth(const std::string& snsType, const std::optional<std::string>& authUrl,
                                     Nubo4SnsAuthDelegate* authDelegate, int tag) = 0;
};

class Nubo4SnsHelper : public cocos2d::CCObject,
                       public HttpConnDelegate,
                       public Nubo4ResponseParseDelegate,
                       public Nubo4SnsAuthDelegate {
public:
    // ---- the token table and the SNS list (process-wide) ----

    // A new client (autoreleased); it reloads the stored tokens into the table.
    static Nubo4SnsHelper* helper();
    static bool isAuthorized(const std::string& snsType);
    static std::optional<Nubo4SNSAccessToken> getAccessToken(const std::string& snsType);
    // Stores (or, with none, removes) the type's token; with save also in the user defaults.
    static void setSNSAccessToken(const std::string& snsType, const std::optional<Nubo4SNSAccessToken>& token,
                                  bool save);
    static void saveSNSAccessTokenToUserDefault(const std::string& snsType,
                                                const std::optional<Nubo4SNSAccessToken>& token);
    // Stored entries into the table (added or replaced, never removed).
    static void loadSNSAccessTokenFromUserDefaults();
    // Removes the type's token and saves (the stored table is read first when none is held).
    static void clearAuthorization(const std::string& snsType);
    // The list from the dictionary's "sns" array; the stored tokens are reloaded.
    static void setSNSInofs(const Json::Value& dictionary);
    static const std::optional<std::vector<Nubo4SNSInfo>>& getSNSInfos();
    static std::optional<Nubo4SNSInfo> getSNSInfoWithIndex(int index);
    static std::optional<Nubo4SNSInfo> getSNSInfoWithsnsType(const std::string& snsType);
    // A "nubo4" callback address: its query ("sns_id", "uid", "access_token", values as they
    // stand) stores the token and tells the delegate success, or failure without a token or
    // SNS; true. Any other address: false.
    static bool parseAuthResultFromUrl(const std::string& url, Nubo4SnsAuthDelegate* delegate, int tag);
    // The address as logs show it: values of token, secret and password parameters masked.
    static std::string maskedUrl(const std::string& url);
    // The share interface's own authorisation page, used when no process delegate is set and
    // autoShowAuthPage is on; without one such a request fails with 10004.
    using StandaloneAuthorizer =
        std::function<void(const std::string& snsType, Nubo4SnsAuthDelegate* authDelegate, int tag)>;
    static void setStandaloneAuthorizer(StandaloneAuthorizer authorizer);
    // Forgets the table, the list and the authorizer (tests; a new process).
    static void purge();

    // ---- a client ----

    std::string getUserIdBySnsType(const std::string& snsType) const;
    std::string getAccessTokenBySnsType(const std::string& snsType) const;
    // Asks for the authorisation page's address (request 1000) and hands it to the process
    // delegate, else (autoShowAuthPage) opens the page itself with this client's tag.
    void authorize(const std::string& snsType, Nubo4SnsAuthProcessDelegate* processDelegate, int tag);

    void netGetSNSInfos(cocos2d::CCObject* delegate);
    void netGetSNSAuthorizeUrl(const std::string& snsType, cocos2d::CCObject* delegate);
    void netFollowNubo4Accounts(const std::string& snsType, cocos2d::CCObject* delegate);

    void netUpdateStatus(const std::string& snsType, const std::string& status, cocos2d::CCObject* delegate);
    void netUpdateStatus(const std::string& snsType, const std::string& status, double latitude, double longitude,
                         cocos2d::CCObject* delegate);
    void netUpdateStatusWithPic(const std::string& snsType, const std::string& status, vk::Image* image,
                                cocos2d::CCObject* delegate);
    void netUpdateStatusWithPic(const std::string& snsType, const std::string& status, double latitude,
                                double longitude, vk::Image* image, cocos2d::CCObject* delegate);
    void netUpdateStatusWithPic(const std::string& snsType, const std::string& status, double latitude,
                                double longitude, const std::string& imgData, const std::string& imgType,
                                cocos2d::CCObject* delegate);
    void netUpdateStatusWithVideo(const std::string& snsType, const std::string& status, const std::string& videoData,
                                  cocos2d::CCObject* delegate);
    void netUpdateStatusWithVideo(const std::string& snsType, const std::string& status, double latitude,
                                  double longitude, const std::string& videoData, cocos2d::CCObject* delegate);
    void netUpdateStatusWithVideo(const std::string& snsType, const std::string& status, double latitude,
                                  double longitude, const std::string& videoData, const std::string& videoType,
                                  cocos2d::CCObject* delegate);

    void netGetUserInfo(const std::string& snsType, cocos2d::CCObject* delegate);
    void netGetUserInfo(const std::string& snsType, const std::string& userId, const std::string& screenName,
                        cocos2d::CCObject* delegate);
    // The user lists (ids 10301 to 10306); the forms without a user id take the stored uid.
    void netGetFriends(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate);
    void netGetFriends(const std::string& snsType, const std::string& userId, const std::string& screenName, int count,
                       int cursor, cocos2d::CCObject* delegate);
    void netGetFriendsIds(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate);
    void netGetFriendsIds(const std::string& snsType, const std::string& userId, const std::string& screenName,
                          int count, int cursor, cocos2d::CCObject* delegate);
    void netGetFollowers(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate);
    void netGetFollowers(const std::string& snsType, const std::string& userId, const std::string& screenName,
                         int count, int cursor, cocos2d::CCObject* delegate);
    void netGetFollowersIds(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate);
    void netGetFollowersIds(const std::string& snsType, const std::string& userId, const std::string& screenName,
                            int count, int cursor, cocos2d::CCObject* delegate);
    void netGetMutualFriends(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate);
    void netGetMutualFriends(const std::string& snsType, const std::string& userId, const std::string& screenName,
                             int count, int cursor, cocos2d::CCObject* delegate);
    void netGetMutualFriendsIds(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate);
    void netGetMutualFriendsIds(const std::string& snsType, const std::string& userId, const std::string& screenName,
                                int count, int cursor, cocos2d::CCObject* delegate);
    void netGetMutualFriendsByApp(const std::string& snsType, cocos2d::CCObject* delegate);
    void netGetMutualFriendsByApp(const std::string& snsType, const std::string& userId, const std::string& screenName,
                                  cocos2d::CCObject* delegate);
    void netCreateFriendShips(const std::string& snsType, const std::string& userId, const std::string& screenName,
                              cocos2d::CCObject* delegate);
    void netShowFriendships(const std::string& snsType, const std::string& targetId,
                            const std::string& targetScreenName, cocos2d::CCObject* delegate);
    void netShowFriendships(const std::string& snsType, const std::string& sourceId,
                            const std::string& sourceScreenName, const std::string& targetId,
                            const std::string& targetScreenName, cocos2d::CCObject* delegate);
    void netGetUserStatuses(const std::string& snsType, int count, int cursor, cocos2d::CCObject* delegate);
    void netGetUserStatuses(const std::string& snsType, const std::string& userId, int count, int cursor,
                            cocos2d::CCObject* delegate);

    // Cancels every request in flight; none of their receivers hears more.
    void cancelAllConnections();

    Nubo4SnsAuthProcessDelegate* authProcessDelagete() const { return m_authProcessDelegate.get(); }
    void setAuthProcessDelagete(Nubo4SnsAuthProcessDelegate* delegate) { m_authProcessDelegate.set(delegate); }
    // Only its presence matters (expired tokens are then handled here).
    vk::View* authParentView() const;
    void setAuthParentView(vk::View* view);
    Nubo4HttpLoader* pendingLoader() const { return m_pendingLoader; }
    const std::vector<Nubo4HttpLoader*>& connectingLoaders() const { return m_connectingLoaders; }
    bool autoShowAuthPage() const { return m_autoShowAuthPage; }
    void setAutoShowAuthPage(bool show) { m_autoShowAuthPage = show; }

    // The layer's parties.
    void onPostConnect(Nubo4HttpLoader* loader) override;
    void onFailed(Nubo4HttpLoader* loader) override;
    cocos2d::CCObject* parseResponse(int requestId, const Json::Value& response) override;
    bool onPreDispatchError(Nubo4HttpLoader* loader, int errorCode) override;
    // As auth delegate of an authorisation it started: the held request goes out or fails.
    void onNubo4SnsAuthSuccess(int tag) override;
    void onNubo4SnsAuthFailed(int tag) override;
    void onNubo4SnsAuthCancelled(int tag) override;

    ~Nubo4SnsHelper() override;

private:
    Nubo4SnsHelper();
    using Params = Nubo4HttpConnInfo::Params;
    // Builds the request (sns_id unless listing; the SNS token unless asking for the page's
    // address) and sends it through connect().
    void request(int requestId, bool post, const std::string& path, const std::string& snsType, Params params,
                 cocos2d::CCObject* delegate, const Nubo4HttpConnInfo::FilePart* file = nullptr);
    void connect(Nubo4HttpLoader* loader);
    // False when the request is held back or failed for want of the SNS token.
    bool checkSNSAuth(const std::string& snsType, Nubo4HttpLoader* loader);
    void setPendingLoader(Nubo4HttpLoader* loader);
    void failPending();
    void forget(Nubo4HttpLoader* loader);
    void userList(int requestId, const std::string& path, const std::string& snsType, const std::string& userId,
                  const std::string& screenName, int count, int cursor, cocos2d::CCObject* delegate);

    vk::Weak<Nubo4SnsAuthProcessDelegate> m_authProcessDelegate;
    cocos2d::CCWeakRef<vk::View> m_authParentView;
    Nubo4HttpLoader* m_pendingLoader = nullptr;         // retained
    std::vector<Nubo4HttpLoader*> m_connectingLoaders;  // retained
    Nubo4HttpLoader* m_resending = nullptr;             // the loader sent again with a new application token
    bool m_autoShowAuthPage = true;
};

}  // namespace nubo4
