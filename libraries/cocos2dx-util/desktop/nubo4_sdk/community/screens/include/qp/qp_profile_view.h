#pragma once
// The player profile: a member's head picture, nickname, gender and place, the numbers of
// screenshots and discussions posted and the games played (icons that open the store sheet).
// Own profile (the root of tab 4: the signed-in member, the picture-download switch and the
// sign-out button) or another member's (pushed by other pages: back button and follow
// buttons for the networks both members bound). Main thread only. GL-free.
#include <optional>
#include <string>

#include "platform/store_sheet.h"
#include "qp/qp_models.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_stack_view.h"

namespace vk {
class Button;
class Label;
class ScrollView;
struct Notification;
}  // namespace vk

namespace qp {

class FollowDelegate;
class QPProfileView;

constexpr int kProfileHeadTag = 0x0A010001;
constexpr int kProfileNicknameTag = 0x0A010002;
constexpr int kProfileGenderPlaceTag = 0x0A010003;
constexpr int kProfileDiscussionCountTag = 0x0A010004;
constexpr int kProfileImageCountTag = 0x0A010005;
constexpr int kProfileLogoutTag = 201;
constexpr int kProfileFollowSinaTag = 201;
constexpr int kProfileFollowTencentTag = 202;
constexpr int kProfileGameTagBase = 100;
// The store overlay, on the page's superview.
constexpr int kAppStoreOverlayTag = 102345;
constexpr const char* kProfileTabEvent = "sdk_community_switchingtab_profile";

// Shown in the store overlay while a product loads: "s_accessing_appstore", a wheel and a
// cancel button.
class QPAppStoreAlertView : public vk::View {
public:
    // Autoreleased; the delegate is not retained, the sheet is the store sheet's id.
    static QPAppStoreAlertView* initWithDelegate(QPProfileView* delegate, int sheetId);
    const char* className() const override { return "QPAppStoreAlertView"; }

    int sheetId() const { return m_sheetId; }
    vk::Button* cancelButton() const { return m_cancel; }
    // The cancel button: the sheet is dropped (its late answer reaches nobody) and the
    // delegate takes the overlay down.
    void cancelDownloads(cocos2d::CCObject* sender);

private:
    QPAppStoreAlertView() = default;
    QPProfileView* m_delegate = nullptr;  // not owned
    int m_sheetId = 0;
    vk::Button* m_cancel = nullptr;  // subview
};

class QPProfileView : public QPBaseView, public platform::StoreSheetDelegate {
public:
    // Autoreleased. The own profile: built on its first appearance.
    static QPProfileView* initWithFrame(const vk::Rect& frame);
    // Autoreleased. Another member's profile (retained while the page lives); built at once and
    // its games requested.
    static QPProfileView* initWithFrame(const vk::Rect& frame, QPUser* user);
    ~QPProfileView() override;
    const char* className() const override { return "QPProfileView"; }

    // Own profile: the first appearance builds the page; every one shows the counts again.
    void viewWillAppear() override;

    void initUI(bool own);
    // Shows the signed-in member again and asks for the games.
    void updateUI();
    // Asks for the shown member's games (five at most).
    void updatePlayerJoinGame();
    // A failure shows its message and keeps the icons; a success lays one icon per game.
    void getPlayerJoinGame(int errorCode, const std::string& errorMsg, const QPGameList& games);

    // The store: the product id of a game's link opens the store sheet behind the overlay.
    void clickDownload(cocos2d::CCObject* button);
    // The digits after the first "id" followed by digits; none without one.
    static std::optional<std::string> checkId(const std::optional<std::string>& link);
    // Takes the store overlay down.
    void clickCancel(cocos2d::CCObject* sender);
    void storeSheetDidLoad(int sheetId, bool loaded, const std::string& error) override;
    void storeSheetDidFinish(int sheetId) override;

    // The picture-download switch of the header.
    void netOnOff(cocos2d::CCObject* button);
    // Tag 201 follows on Sina Weibo, 202 on Tencent Weibo; nothing while a follow runs.
    void followFriend(cocos2d::CCObject* button);
    // Signs out: the member forgotten, the three networks' authorisations cleared, the
    // notification posted.
    void logout(cocos2d::CCObject* sender = nullptr);
    void clickBack(cocos2d::CCObject* sender);
    // A sign-in (or a profile update) shows the member again.
    void loginSucceeded(const vk::Notification& notification);

    QPUser* selectedUser() const { return m_selectedUser.get(); }
    bool mySelf() const { return m_mySelf; }
    bool isRun() const { return m_isRun; }
    const QPGameList& gameArray() const { return m_gameArray; }
    vk::ScrollView* scrollView() const { return m_scrollView; }
    int gameIconWidth() const { return m_gameIconWidth; }
    // The store sheet being loaded; 0 when none.
    int loadingSheet() const { return m_loadingSheet; }
    // The panel; unset: the shared panel while there is one.
    FollowDelegate* followDelegate() const;
    void setFollowDelegate(FollowDelegate* delegate) { m_followDelegate = delegate; }

private:
    QPProfileView() = default;
    void setCounts();
    void dropSheet(int sheetId);

    QPRef<QPUser> m_selectedUser;
    bool m_mySelf = false;
    bool m_isRun = false;
    FollowDelegate* m_followDelegate = nullptr;  // not owned
    QPGameList m_gameArray;
    vk::ScrollView* m_scrollView = nullptr;  // subview of the games box
    int m_gameIconWidth = 0;
    vk::Label* m_postimgLabel = nullptr;         // subviews of the top box
    vk::Label* m_postdiscussionLabel = nullptr;  //
    int m_loadingSheet = 0;
    int m_presentedSheet = 0;
};

}  // namespace qp
