#pragma once
// The community side panel: a tag at one edge of the screen (10 left, 11 right, 12 bottom; 0
// no tag) that a tap or a drag slides open into a menu of five tabs beside a container of one
// page stack per tab. Laid out once, from the theme and the parent's height, when it is made.
// Tells its delegate when an opening or closing has settled. Main thread only (its creation
// takes a lock).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "http/http.h"
#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_sns_helper.h"
#include "qp/qp_engine.h"
#include "qp/qp_login_view.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_verfy_container_view.h"
#include "vk/alert_view.h"
#include "vk/table_view.h"
#include "vk/view.h"

namespace platform {
class Nubo4CommunityViewDelegate;
}
namespace vk {
struct Notification;
class GestureRecognizer;
class ImageView;
}  // namespace vk

namespace qp {

class QPBaseView;
class QPStackView;

constexpr int kQPViewTag = 0x2010001;
constexpr int kQPTagImageTag = 0x2020001;
constexpr int kQPContentViewTag = 0x2030001;
constexpr int kQPStackTagBase = 0x2040001;
constexpr int kQPAccountOverlayTag = 0x1010002;
constexpr int kQPMenuIconTag = 101;
constexpr int kQPMenuMarkerTag = 102;
constexpr int kQPTabCount = 5;

class QPView : public vk::View,
               public vk::TableViewDataSource,
               public vk::TableViewDelegate,
               public QPPanelLink,
               public LoginViewDelegate,
               public SNSDelegate,
               public QPRequestObserver,
               public nubo4::Nubo4SnsAuthProcessDelegate,
               public nubo4::Nubo4RequestDelegate,
               public vk::AlertViewDelegate {
public:
    static constexpr double kSnapDuration = 0.2;
    static constexpr const char* kOpenEvent = "sdk_comminity_open";
    static constexpr const char* kShareEvent = "sdk_community_sharingphoto_success";
    // The profile picture fetched after a first network sign-in: its time-out and size cap.
    static constexpr long kProfilePictureTimeoutMs = 8000;
    static constexpr size_t kProfilePictureMaxBytes = 2 * 1024 * 1024;
    // 0 or less: the default.
    static void setProfilePictureTimeoutMs(long milliseconds);
    // The list kind of all screenshots (any other: the liveness list).
    static constexpr int kShareAllImages = 300;

    // The shared panel, made on first use (orientation 12, position 0.5, feature 31).
    static QPView* shareQPView();
    static QPView* currentShareQPView();
    static void destoryShareQPView();
    static void setPosition(int orientation, float position);
    static void setDisableDrag(bool disable);
    static bool disableDrag();

    // The root page of tab i (0..4) in a panel of that container size; unset: the page "tab<i>"
    // (qp/qp_pages.h); null: a blank QPBaseView. Tests set it.
    using TabRootFactory = std::function<QPBaseView*(int tab, vk::Rect frame)>;
    static void setTabRootFactory(TabRootFactory factory);

    ~QPView() override;
    const char* className() const override { return "QPView"; }

    int tagOrientation() const { return m_tagOrientation; }
    float tagPosition() const { return m_tagPosition; }
    int minY() const { return m_minY; }
    int maxY() const override { return m_maxY; }
    int currentIndex() const { return m_currentIndex; }
    int currentFeature() const { return m_currentFeature; }
    int cellheight() const { return m_cellheight; }
    const std::vector<std::string>& iconNames() const { return m_iconNames; }
    bool isFirstShow() const { return m_isFirstShow; }
    int snstag() const { return m_snstag; }
    bool followingSNS() const override { return m_followingSNS; }
    void setFollowingSNS(bool following) override { m_followingSNS = following; }
    vk::View* panelView() override { return this; }

    platform::Nubo4CommunityViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(platform::Nubo4CommunityViewDelegate* delegate) { m_delegate = delegate; }

    vk::View* contentView() const { return m_contentView; }
    vk::View* containerView() const { return m_containerView; }
    vk::View* menuView() const { return m_menuView; }
    vk::TableView* tableView() const { return m_tableView; }
    vk::ImageView* tagView() const { return m_tagView; }
    QPStackView* stackAt(int tab) const;

    // The travel coordinate: x for orientations 10 and 11, y otherwise.
    int travel() const;
    // Travel at minY.
    bool checklimit() const;
    // Open: the top-most page goes back, a page without a back button folds the panel up.
    // Folded up: the key is not the panel's.
    bool backKey() override;

    void setCurrentIndex(int index, bool callBack);
    // Lays the account overlay with a sign-in page (with its back button) over the container.
    void willLogin(cocos2d::CCObject* sender) override;

    // The social-network actions. Tags: 0xff2000n act (sign-in, share, follow), 0xff3000n bind
    // to the signed-in account, 0xff4000n authorise again; n is the network.
    void didSnsLogin(int snsType) override;
    void willBindSns(int tag) override;
    void shareImgWithType(int index, int snsType, int sorttype) override;
    void followeUserWithType(const std::string& userId, int snsType) override;
    // An address that is no http(s) one shows "s_auth_fail" and opens no page.
    void processNubo4SnsAuth(const std::string& snsType, const std::optional<std::string>& authUrl,
                             nubo4::Nubo4SnsAuthDelegate* authDelegate, int tag) override;
    void snsAuthorizationSuccess(int tag) override;
    void snsAuthorizationFail(int tag) override;
    void onNubo4RequestComplete(const nubo4::Nubo4SDKResponse& response) override;
    void preRequest(const std::string& key) override;
    void snsloginComplete(int code, const std::string& message);
    void bindSnsComplete(int code, const std::string& message);
    // A failed update keeps the network's name on the member here, says so in an alert
    // (tag kProfileRetryAlertTag) and offers to send it again.
    void updateProfileComplete(int code, const std::string& message);
    static constexpr int kProfileRetryAlertTag = 6013;
    vk::AlertView* profileRetryAlert() const { return m_profileAlert; }
    bool implements(vk::AlertViewDelegate::Op op) const override
    {
        return op == vk::AlertViewDelegate::Op_ClickedButton;
    }
    void alertViewClickedButton(vk::AlertView* alert, int buttonIndex) override;
    // The network's profile picture is being fetched before the profile update goes.
    bool fetchingProfilePicture() const { return static_cast<bool>(m_pictureFetch) && !m_pictureFetch.isDone(); }
    void tapQPTag(vk::GestureRecognizer* recognizer);
    void dragQPTag(vk::GestureRecognizer* recognizer);
    // Moves the travel by the translation beyond what was applied, within minY..maxY.
    void conver(vk::Point translation);
    // Snaps to the nearer end (a release at mid opens) and settles.
    void checkConver();

    // The sign-in notices: the fifth icon turns to sign-out; after
    // a sign-out the sign-in page covers the current tab and the icon turns back.
    void parlosdk_loginsuccess(const vk::Notification& notification);
    void parlosdk_logoutsuccess(const vk::Notification& notification);

    // The menu: a row per icon, the selected row's marker shown.
    bool implements(vk::TableViewDataSource::Op) const override { return false; }
    bool implements(vk::ScrollViewDelegate::Op) const override { return false; }
    bool implements(vk::TableViewDelegate::Op op) const override
    {
        return op == Op_HeightForRow || op == Op_DidSelectRow;
    }
    bool implements(SNSDelegate::Op) const override { return true; }
    int numberOfRows(vk::TableView* table, int section) override;
    vk::TableViewCell* cellForRow(vk::TableView* table, const vk::IndexPath& path) override;
    float heightForRow(vk::TableView* table, const vk::IndexPath& path) override;
    void didSelectRow(vk::TableView* table, const vk::IndexPath& path) override;

    // The area it covers takes its touches.
    void touchesBegan(const vk::Touch&) override {}
    void touchesMoved(const vk::Touch&) override {}
    void touchesEnded(const vk::Touch&) override {}
    void touchesCancelled(const vk::Touch&) override {}

private:
    QPView() = default;
    // The frame is not used: the panel is laid out from the theme.
    static QPView* initWithOrientation(int orientation, float position, int feature, const vk::Rect& frame);
    void initUI();
    void moveTravelTo(int value);
    void animateTo(int value);
    void settle();
    void layAccountOverlay(bool hasBack, bool animated);
    void setLoginIcon(bool signedIn);
    void showMarker(int row, bool shown);
    static bool signedIn();
    void dismissKeyboard();
    vk::View* accountOverlay() const;
    QPVerfyContainerView* newAccountOverlay();
    nubo4::Nubo4SnsHelper* sns();
    // The network's publisher name, community name and renewal tag for a tag of any family.
    static int actionTag(int tag);
    std::string snsUserId(int tag);
    void sendSnsLogin();
    void sendBinding();
    void renewAuthorization();
    void sendProfileUpdate(const Json::Value& profile, const std::string& picture);
    // Takes the profile alert away (the panel going, or a new one coming).
    void dropProfileAlert();
    void tip(const std::string& key);

    int m_tagOrientation = 12;
    float m_tagPosition = 0.5f;
    int m_minY = 0;
    int m_maxY = 0;
    int m_preY = 0;
    int m_currentIndex = -1;
    int m_currentFeature = 0;
    int m_cellheight = 0;
    int m_snstag = 0;
    bool m_followingSNS = false;
    bool m_isFirstShow = true;
    std::vector<std::string> m_iconNames;
    std::string m_uptagImgName;
    std::string m_downtagImgName;
    vk::View* m_contentView = nullptr;    // subview
    vk::View* m_containerView = nullptr;  // subview of the content
    vk::View* m_menuView = nullptr;
    vk::TableView* m_tableView = nullptr;  // in the menu view
    vk::ImageView* m_tagView = nullptr;
    platform::Nubo4CommunityViewDelegate* m_delegate = nullptr;  // not owned
    std::vector<nubo4::Nubo4SnsHelper*> m_snsHelpers;            // retained
    http::Handle m_pictureFetch;
    // The profile update that failed, kept for a retry; null when none.
    Json::Value m_pendingProfile;
    vk::AlertView* m_profileAlert = nullptr;  // retained while up
};

}  // namespace qp
