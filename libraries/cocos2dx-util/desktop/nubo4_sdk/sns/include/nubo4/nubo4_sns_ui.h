#pragma once
// The entry point of social sharing: a share of a text (and picture) checks the network, offers
// the SNS of "nubo4_sns_info.plist" in a choice sheet, authorises the chosen SNS on the
// publisher's page when no token is held, and opens the compose view, which posts and reports
// one result to the share delegate. It also runs the stand-alone authorisation the SNS client
// asks for when a request lacks a token. One shared instance, released once a result went out.
// Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "CCObject.h"
#include "CCWeakRef.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_sns_helper.h"
#include "vk/alert_view.h"
#include "vk/weak.h"

namespace vk {
class Image;
class View;
}  // namespace vk

namespace nubo4 {

// Told how a share ended: 0 posted, 1 cancelled, 2 no network, 3 failed.
class Nubo4ShareDelegate : public vk::WeakTarget {
public:
    virtual void onNubo4ShareResult(int result) = 0;
};

// The values of the share under way: "status", "pic", "latitude" and "longitude".
struct Nubo4ShareValues {
    std::optional<std::string> status;
    vk::Image* pic = nullptr;  // retained by the owner
    std::optional<float> latitude;
    std::optional<float> longitude;
    bool empty() const { return !status && !pic && !latitude && !longitude; }
};

class Nubo4SnsUI : public cocos2d::CCObject,
                   public vk::AlertViewDelegate,
                   public Nubo4SnsAuthProcessDelegate,
                   public Nubo4SnsAuthDelegate,
                   public Nubo4RequestDelegate {
public:
    enum Result { kResultPosted = 0, kResultCancelled = 1, kResultNoNetwork = 2, kResultFailed = 3 };
    enum Task { kTaskShare = 0, kTaskStandaloneAuth = 1 };
    static constexpr int kStandaloneAuthTag = static_cast<int>(0xf0f1f3f2u);
    static constexpr int kSheetTag = 0x10000;
    static constexpr int kNetworkErrorAlertTag = -10;
    static constexpr const char* kSnsListKey = "nubo4_sns_list";
    static constexpr long long kSnsListLifeSeconds = 7200;

    // The shared instance, made when there is none.
    static Nubo4SnsUI* defaultInstance();
    // The shared instance or null (tests).
    static Nubo4SnsUI* existingInstance();
    // Drops the shared instance without a result (tests, shutdown).
    static void purge();
    // The SNS client's requests without a token open this object's stand-alone authorisation.
    static void installStandaloneAuthorizer();

    ~Nubo4SnsUI() override;

    vk::View* parentView() const { return m_parentView.get(); }
    void setParentView(vk::View* view) { m_parentView.set(view); }
    Nubo4ShareDelegate* shareDelegate() const { return m_shareDelegate.get(); }
    void setShareDelegate(Nubo4ShareDelegate* delegate) { m_shareDelegate.set(delegate); }

    void shareText(const std::string& text, float latitude, float longitude);
    void shareImage(const std::string& text, vk::Image* image, float latitude, float longitude);
    // With the SNS chosen in advance: no choice is offered.
    void shareText(const std::string& snsType, const std::string& text, float latitude, float longitude);
    void shareImage(const std::string& snsType, const std::string& text, vk::Image* image, float latitude,
                    float longitude);
    // The account to follow on the SNS and the follow box's text; none leaves a value as it was.
    void setFollowAccount(const std::string& snsType, const std::optional<std::string>& uid,
                          const std::optional<std::string>& description);
    // Without an account it records nothing.
    void setFollowAccount(const std::string& snsType, const std::optional<std::string>& description) {}
    const std::map<std::string, std::string>& followUid() const { return m_followUid; }
    const std::map<std::string, std::string>& followDescription() const { return m_followDescription; }

    // Stand-alone authorisation for a requester: the page reports to it with its tag.
    void authorize(const std::string& snsType, Nubo4SnsAuthDelegate* authDelegate, int tag);

    static void setFontName(const std::string& family);
    static void showLoading();
    static void hideLoading();

    // Tells the share delegate and releases the shared instance.
    void dispatchShareEvent(int code);

    Nubo4SnsHelper* snsHelper() const { return m_snsHelper; }
    int task() const { return m_task; }
    const std::optional<std::string>& fixedSnsType() const { return m_fixedSnsType; }
    const std::string& selectedSnsType() const { return m_selectedSnsType; }
    const Nubo4ShareValues& valuesToShare() const { return m_values; }
    // Opens the compose view, or the authorisation page first (the sheet's buttons).
    void nav2SharePage(const std::string& snsType);

    // Auth process delegate, auth delegate, alert delegate, request delegate.
    void processNubo4SnsAuth(const std::string& snsType, const std::optional<std::string>& authUrl,
                             Nubo4SnsAuthDelegate* authDelegate, int tag) override;
    void onNubo4SnsAuthSuccess(int tag) override;
    void onNubo4SnsAuthFailed(int tag) override;
    void onNubo4SnsAuthCancelled(int tag) override;
    bool implements(vk::AlertViewDelegate::Op op) const override { return op == Op_DidDismiss; }
    bool implements(Nubo4SnsAuthDelegate::Op) const override { return true; }
    void alertViewDidDismiss(vk::AlertView* alert, int buttonIndex) override;
    bool onNubo4RequestPrepare(int requestId) override;
    void onNubo4RequestComplete(const Nubo4SDKResponse& response) override;

    // Records an event with the second analytics SDK.
    static void recordEvent(const std::string& name, const std::map<std::string, std::string>& attributes);
    // Runs the call on the kit's clock after the delay (0: the next pass); nothing once the
    // owner is gone.
    static void runAfter(cocos2d::CCObject* owner, double seconds, std::function<void()> call);

private:
    Nubo4SnsUI();
    void startShare(const std::string& text, vk::Image* image, float latitude, float longitude);
    void chooseSns();
    void showSnsChoice();
    void removeSnsChoice();
    void onSnsButton(cocos2d::CCObject* sender);
    void onCloseChoice(cocos2d::CCObject* sender);
    void clearValues();
    // A share that ends without a result leaves nothing for the next one.
    void endShareWithoutResult();
    void tellStandaloneFailed();
    Nubo4SnsAuthDelegate* standaloneDelegate() const;

    cocos2d::CCWeakRef<vk::View> m_parentView;
    vk::Weak<Nubo4ShareDelegate> m_shareDelegate;
    Nubo4SnsHelper* m_snsHelper = nullptr;  // retained
    Nubo4ShareValues m_values;
    std::optional<std::string> m_fixedSnsType;
    std::string m_selectedSnsType;
    std::map<std::string, std::string> m_followUid;
    std::map<std::string, std::string> m_followDescription;
    Nubo4SnsAuthDelegate* m_standaloneDelegate = nullptr;
    cocos2d::CCWeakRef<cocos2d::CCObject> m_standaloneObject;
    int m_standaloneTag = 0;
    int m_task = kTaskShare;
};

}  // namespace nubo4
