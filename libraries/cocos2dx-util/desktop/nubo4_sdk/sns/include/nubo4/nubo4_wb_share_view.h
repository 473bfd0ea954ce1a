#pragma once
// The compose panel of one SNS: the text in an editable box with the characters left, the
// picture as a thumbnail that opens a full-size preview, friends to mention, another account,
// and where the SNS allows it a box to follow the publisher's account. Sending posts through its
// own SNS client and reports the share's result through the share interface. Going away
// cancels its requests. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "nubo4/nubo4_http.h"
#include "nubo4/nubo4_overlays.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_share_support.h"
#include "vk/alert_view.h"
#include "vk/notification_center.h"
#include "vk/text_input.h"
#include "vk/view.h"

namespace vk {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace vk

namespace nubo4 {

class Nubo4WBShareView;

// The full-size preview of the shared picture, grown from the thumbnail's frame.
class Nubo4WBThumbnailView : public cocos2d::CCObject {
public:
    static constexpr double kMoveSeconds = 0.5;

    static Nubo4WBThumbnailView* initWithView(vk::View* parentView, int fixedInterfaceOrientation);
    ~Nubo4WBThumbnailView() override;

    void setPreviewImage(vk::Image* image);
    void setThumbnailFrame(const vk::Rect& frame) { m_thumbnailFrame = frame; }
    const vk::Rect& thumbnailFrame() const { return m_thumbnailFrame; }
    vk::View* view() const { return m_view; }
    vk::ImageView* previewImageView() const { return m_imageView; }

    void show(bool animated);
    void hide(bool animated);

private:
    Nubo4WBThumbnailView() = default;
    void onTouch(cocos2d::CCObject* sender);
    vk::Rect fullFrame() const;

    cocos2d::CCWeakRef<vk::View> m_parentView;
    vk::Image* m_image = nullptr;  // retained
    vk::Rect m_thumbnailFrame;
    vk::View* m_view = nullptr;  // retained
    vk::ImageView* m_imageView = nullptr;
};

class Nubo4WBShareView : public vk::View,
                         public vk::TextViewDelegate,
                         public vk::AlertViewDelegate,
                         public UITouchBlockerDelegate,
                         public Nubo4RequestDelegate,
                         public Nubo4SnsAuthProcessDelegate,
                         public Nubo4SnsAuthDelegate {
public:
    enum ButtonTag { kTagBack = 1, kTagSend = 2, kTagChangeAccount = 3, kTagMention = 4, kTagThumbnail = 5 };
    static constexpr int kChangeAccountAlertTag = 0x5a3;
    static constexpr int kDefaultCharsLimit = 140;
    static constexpr double kSuccessNoticeSeconds = 2.0;

    static Nubo4WBShareView* newInstance(const std::string& snsType, const std::string& snsName);
    ~Nubo4WBShareView() override;
    const char* className() const override { return "Nubo4WBShareView"; }

    // The values to post, set before show().
    void setImage2Share(vk::Image* image);
    void setStatus2Share(const std::string& status) { m_status = status; }
    void setLatitude(float latitude) { m_latitude = latitude; }
    void setLongitude(float longitude) { m_longitude = longitude; }
    void setFollowUid(const std::map<std::string, std::string>& uids) { m_followUid = uids; }
    void setFollowDescription(const std::map<std::string, std::string>& texts) { m_followDescription = texts; }

    // Builds the panel on the SNS container view; false without one.
    bool show(bool animated);
    void hide(bool animated);
    // Passes the result to the share interface's delegate and releases the share interface.
    static void dispatchShareEvent(int code);

    const std::string& snsType() const { return m_snsId; }
    int charsLimit() const { return m_charsLimit; }
    bool hasPicShare() const { return m_hasPic; }
    // Characters left as the counter shows them.
    int charsLeft() const { return m_charsLeft; }
    bool followChecked() const { return m_followChecked; }
    const std::optional<Json::Value>& friends() const { return m_friends; }
    bool updatingFriendsInBackground() const { return m_fetch && m_fetchInBackground; }
    Nubo4SnsHelper* snsHelper() const { return m_snsHelper; }
    Nubo4WBThumbnailView* thumbnailView() const { return m_thumbnail; }

    vk::View* containerView() const { return m_container; }
    vk::TextView* contentTextView() const { return m_textView; }
    vk::Label* labelWordCount() const { return m_wordCount; }
    vk::Button* button(int tag) const;
    vk::Button* followBox() const { return m_followBox; }
    vk::Button* followText() const { return m_followText; }

    // Text view, alert, touch blocker.
    bool implements(vk::TextViewDelegate::Op op) const override;
    bool textViewShouldChangeText(vk::TextView* view, vk::TextRange range, const std::string& replacement) override;
    void textViewDidChange(vk::TextView* view) override;
    bool implements(vk::AlertViewDelegate::Op op) const override { return op == Op_DidDismiss; }
    void alertViewDidDismiss(vk::AlertView* alert, int buttonIndex) override;
    bool implements(UITouchBlockerDelegate::Op op) const override { return op == Op_Began; }
    void blockerTouchesBegan(const vk::Touch& touch) override;
    // Requests and authorisations.
    bool onNubo4RequestPrepare(int requestId) override;
    void onNubo4RequestComplete(const Nubo4SDKResponse& response) override;
    void processNubo4SnsAuth(const std::string& snsType, const std::optional<std::string>& authUrl,
                             Nubo4SnsAuthDelegate* authDelegate, int tag) override;
    bool implements(Nubo4SnsAuthDelegate::Op) const override { return true; }
    void onNubo4SnsAuthSuccess(int tag) override;
    void onNubo4SnsAuthFailed(int tag) override;
    void onNubo4SnsAuthCancelled(int tag) override;
    // The friend picker's choice.
    void setFriends(const vk::Notification& notification);

private:
    Nubo4WBShareView() = default;
    void buildPanel();
    void buildFollowRow(float y, float panelW);
    void fitView();
    void calculateTextLength();
    void setButtonsEnabled(bool enabled);
    void onBack(cocos2d::CCObject* sender);
    void onSend(cocos2d::CCObject* sender);
    void onChangeAccount(cocos2d::CCObject* sender);
    void onMention(cocos2d::CCObject* sender);
    void onThumbnail(cocos2d::CCObject* sender);
    void onFollow(cocos2d::CCObject* sender);
    void showSuccessNotice();
    void startFriendsFetch(bool background);
    void friendsPage(const Nubo4SDKResponse& response);
    void openFriendsPicker();
    void keyboardWillShow(const vk::Notification& notification);
    void keyboardWillHide(const vk::Notification& notification);
    // The text box ends `cut` points above its full height, the counter right under it.
    void shortenText(float cut);
    void leave();

    std::string m_snsId;
    std::string m_snsName;
    Nubo4SnsHelper* m_snsHelper = nullptr;  // retained until the view goes
    vk::Image* m_image = nullptr;           // retained
    std::string m_status;
    float m_latitude = 0;
    float m_longitude = 0;
    std::map<std::string, std::string> m_followUid;
    std::map<std::string, std::string> m_followDescription;
    bool m_hasPic = false;
    int m_charsLimit = kDefaultCharsLimit;
    int m_charsLeft = kDefaultCharsLimit;
    bool m_followChecked = false;

    Nubo4UITouchEventBlocker* m_overlay = nullptr;
    vk::View* m_container = nullptr;
    vk::TextView* m_textView = nullptr;
    vk::ImageView* m_textBackground = nullptr;
    vk::Label* m_wordCount = nullptr;
    vk::Rect m_textFrame, m_textBackgroundFrame, m_wordCountFrame;  // without the keyboard
    vk::Button* m_followBox = nullptr;
    vk::Button* m_followText = nullptr;
    Nubo4WBThumbnailView* m_thumbnail = nullptr;  // retained

    std::optional<Json::Value> m_friends;
    std::unique_ptr<Nubo4FriendsFetch> m_fetch;
    bool m_fetchInBackground = false;
    std::string m_fetchUid;
    std::string m_lastUid;
    bool m_keyboardShowing = false;
    bool m_landscape = true;
    bool m_gone = false;
};

}  // namespace nubo4
