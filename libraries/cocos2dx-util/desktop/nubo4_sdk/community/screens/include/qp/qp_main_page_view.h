#pragma once
// The community's main page (root of tab 0): a carousel of the liveliest discussions with its
// arrows, a strip of lively screenshots and a strip of lively players' heads, each filled by one
// liveness request whose reply the store parses. The three requests go out together, on the
// first appearance and on refresh; the loading overlay stays until the third reply, and only a
// failure that comes last shows its message. Taps open the thread, the photo viewer (kind 301)
// and profiles on the tab's stack; a row no longer in the store's list opens nothing. The
// strips are tables turned by -pi/2 whose cells are turned back. Main thread only. GL-free.
#include <string>

#include "qp/qp_engine.h"
#include "qp/qp_main_page_carousel.h"
#include "qp/qp_photo_view.h"
#include "qp/qp_stack_view.h"
#include "vk/table_view.h"

namespace vk {
class Button;
class ImageView;
class Label;
}  // namespace vk

namespace qp {

class FollowDelegate;
class LoginDelegate;
class QPMainPageView;
class ShareDelegate;

constexpr const char* kHomeTabEvent = "sdk_community_switchingtab_home";
constexpr const char* kMainPageTestLabel = "Community Test Server";
constexpr int kMainPagePlayerLimit = 12;
constexpr const char* kMainPageCarouselPageId = "page";
constexpr const char* kMainPageScreenshotCellId = "cell";
constexpr const char* kMainPagePlayerCellId = "cell1";

// What the companion views tell the main page (the argument is the sender's row).
class QPMainPageCellDelegate {
public:
    virtual ~QPMainPageCellDelegate() = default;
    virtual void didMainPageDiscussionViewHead(int row) = 0;
    virtual void didMainPageScreenshot(int row) = 0;
    virtual void didMainPageScreenshotViewHead(int row) = 0;
    virtual void didLivenessHead(int row) = 0;
};

// One carousel page: head, nickname, time and reply count on the first line, two lines of content.
class QPMainPageDiscussionView : public QPCarouselPage {
public:
    // Autoreleased, reused by "page".
    static QPMainPageDiscussionView* initWithFrame(vk::Rect const& frame);
    const char* className() const override { return "QPMainPageDiscussionView"; }
    // Sets the content, at most two lines (a longer text ends in an ellipsis), and fits the
    // label's height to it.
    void contentText(const std::string& text);
    void clickHead(cocos2d::CCObject* sender = nullptr);

    vk::Button* headBtn() const { return m_headBtn; }
    vk::Label* nicknameLabel() const { return m_nicknameLabel; }
    vk::Label* contentLabel() const { return m_contentLabel; }
    vk::Label* tipLabel() const { return m_tipLabel; }
    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    QPMainPageCellDelegate* mDelegate() const { return m_mDelegate; }
    void setMDelegate(QPMainPageCellDelegate* delegate) { m_mDelegate = delegate; }

private:
    QPMainPageDiscussionView() = default;
    void initUI();

    vk::Button* m_headBtn = nullptr;  // subviews
    vk::Label* m_nicknameLabel = nullptr;
    vk::Label* m_contentLabel = nullptr;
    vk::Label* m_tipLabel = nullptr;
    int m_row = 0;
    QPMainPageCellDelegate* m_mDelegate = nullptr;  // not owned
};

// One cell of the screenshot strip: the picture, and over its foot a dark mask with the
// uploader's head and the description.
class QPMainPageScreenshotCell : public vk::TableViewCell {
public:
    // Autoreleased.
    static QPMainPageScreenshotCell* initWithRow(int row, const std::string& reuseIdentifier);
    const char* className() const override { return "QPMainPageScreenshotCell"; }
    void layoutSubviews() override;
    void clickScreenshot(cocos2d::CCObject* sender = nullptr);
    void clickHead(cocos2d::CCObject* sender = nullptr);

    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    QPMainPageCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(QPMainPageCellDelegate* delegate) { m_delegate = delegate; }
    vk::Button* imageBtn() const { return m_imageBtn; }
    vk::Button* headBtn() const { return m_headBtn; }
    vk::Label* label() const { return m_label; }
    vk::View* mask() const { return m_mask; }

private:
    QPMainPageScreenshotCell(const std::string& reuseIdentifier);
    void initUI();

    int m_row = 0;
    QPMainPageCellDelegate* m_delegate = nullptr;  // not owned
    vk::Button* m_imageBtn = nullptr;              // subviews of the content view
    vk::View* m_mask = nullptr;
    vk::Button* m_headBtn = nullptr;  // in the mask
    vk::Label* m_label = nullptr;
};

// One cell of the player strip: the head.
class QPMainPageUserHeadCell : public vk::TableViewCell {
public:
    // Autoreleased.
    static QPMainPageUserHeadCell* initWithRow(int row, const std::string& reuseIdentifier);
    const char* className() const override { return "QPMainPageUserHeadCell"; }
    void clickLivenessHead(cocos2d::CCObject* sender = nullptr);

    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    QPMainPageCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(QPMainPageCellDelegate* delegate) { m_delegate = delegate; }
    vk::Button* headBtn() const { return m_headBtn; }

private:
    QPMainPageUserHeadCell(const std::string& reuseIdentifier);

    int m_row = 0;
    QPMainPageCellDelegate* m_delegate = nullptr;  // not owned
    vk::Button* m_headBtn = nullptr;               // in the content view
};

class QPMainPageView : public QPBaseView,
                       public QPRequestObserver,
                       public QPMainPageCellDelegate,
                       public QPMainPageCarouselDataSource,
                       public QPMainPageCarouselDelegate,
                       public vk::TableViewDataSource,
                       public vk::TableViewDelegate,
                       public QPPhotoDataSource {
public:
    // Autoreleased; asks nothing until it first appears.
    static QPMainPageView* initWithFrame(vk::Rect const& frame);
    ~QPMainPageView() override;
    const char* className() const override { return "QPMainPageView"; }

    // Records the tab's event; the first time also sends the three requests. Reloads the strips
    // that have something to show.
    void viewWillAppear() override;
    void preRequest(const std::string& key) override;
    void clickRefresh(cocos2d::CCObject* sender = nullptr);
    void updateDiscussion();
    void updatePicList();
    void updatePlayer();
    void getDiscussionComplete(int errorCode, const std::string& errorMsg);
    void getPicListComplete(int errorCode, const std::string& errorMsg);
    void getPlayerComplete(int errorCode, const std::string& errorMsg);

    // ---- taps of the companion views
    void didMainPageDiscussionViewHead(int row) override;
    void didMainPageScreenshot(int row) override;
    void didMainPageScreenshotViewHead(int row) override;
    void didLivenessHead(int row) override;

    // ---- the carousel
    int numberOfPagesInCarousel(QPMainPageCarousel* carousel) override;
    vk::View* carouselPageAtIndex(QPMainPageCarousel* carousel, int index) override;
    void carouselDidSelectPage(QPMainPageCarousel* carousel, int index) override;
    void carouselDidRestOnPage(QPMainPageCarousel* carousel, int index) override;

    // ---- the strips
    int numberOfRows(vk::TableView* table, int section) override;
    vk::TableViewCell* cellForRow(vk::TableView* table, vk::IndexPath const& path) override;
    using vk::TableViewDataSource::implements;
    using vk::TableViewDelegate::implements;
    bool implements(vk::TableViewDelegate::Op op) const override
    {
        return op == Op_HeightForRow || op == Op_WillDisplayCell;
    }
    float heightForRow(vk::TableView* table, vk::IndexPath const& path) override;
    void willDisplayCell(vk::TableView* table, vk::TableViewCell* cell, vk::IndexPath const& path) override;

    // ---- the viewer
    QPList<QPGameImage> gameImageListForPhotoView(QPPhotoView* view) override;

    // ---- properties
    // The panel's delegates; unset: the shared panel while there is one.
    LoginDelegate* loginDelegate() const;
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    FollowDelegate* followDelegate() const;
    void setFollowDelegate(FollowDelegate* delegate) { m_followDelegate = delegate; }
    ShareDelegate* shareDelegate() const;
    void setShareDelegate(ShareDelegate* delegate) { m_shareDelegate = delegate; }
    QPMainPageCarousel* livenessQPDiscussionScrollView() const { return m_discussionScrollView; }
    vk::TableView* livenessQPGameImageScrollView() const { return m_imageScrollView; }
    vk::TableView* livenessQPUserScrollView() const { return m_userScrollView; }
    vk::ImageView* leftArrowView() const { return m_leftArrowView; }
    vk::ImageView* rightArrowView() const { return m_rightArrowView; }
    QPPhotoView* photoView() const { return m_photoView; }
    vk::Label* titleLabel() const { return m_titleLabel; }
    // The red label in test mode, else null.
    vk::Label* testLabel() const { return m_testLabel; }
    vk::View* discussionBox() const { return m_discussionBox; }
    vk::View* playerBox() const { return m_playerBox; }
    vk::Button* refreshButton() const { return m_refreshButton; }
    bool readyDiscussion() const { return m_readyDiscussion; }
    bool readyImage() const { return m_readyImage; }
    bool readyUser() const { return m_readyUser; }
    bool isFirstShow() const { return m_isFirstShow; }

private:
    QPMainPageView() = default;
    void initUI();
    // One callback's common part: its flag, the overlay with the third reply, the tip of a
    // failure that came last. True for a success.
    bool answered(bool& flag, int errorCode, const std::string& errorMsg);
    void openProfile(QPUser* user);

    LoginDelegate* m_loginDelegate = nullptr;              // not owned
    FollowDelegate* m_followDelegate = nullptr;            // not owned
    ShareDelegate* m_shareDelegate = nullptr;              // not owned
    QPMainPageCarousel* m_discussionScrollView = nullptr;  // subviews
    vk::TableView* m_imageScrollView = nullptr;
    vk::TableView* m_userScrollView = nullptr;
    vk::ImageView* m_leftArrowView = nullptr;
    vk::ImageView* m_rightArrowView = nullptr;
    QPPhotoView* m_photoView = nullptr;  // retained, not added
    vk::Label* m_titleLabel = nullptr;   // subviews
    vk::Label* m_testLabel = nullptr;
    vk::View* m_discussionBox = nullptr;
    vk::View* m_playerBox = nullptr;
    vk::Button* m_refreshButton = nullptr;
    bool m_readyDiscussion = false;
    bool m_readyImage = false;
    bool m_readyUser = false;
    bool m_isFirstShow = false;
};

}  // namespace qp
