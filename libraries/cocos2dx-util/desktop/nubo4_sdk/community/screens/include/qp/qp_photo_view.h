#pragma once
// The full-screen photo viewer: screenshot posts one page each over the whole landscape screen,
// swiped between and zoomed up to twice their size, with a bar at the bottom (the creator's head,
// nickname, friendly upload time and description; like and dislike with their counts; share)
// and a report button at the top left. It never owns the list: it asks its data source every
// time and checks every index against the list as it is then. Liking, disliking and reporting
// go to the community server; sharing goes to the ShareDelegate, signing in and binding a
// network to the LoginDelegate (the panel). A tap on the picture closes it. Main thread only.
// GL-free.
#include <string>

#include "qp/qp_data_center.h"
#include "qp/qp_models.h"
#include "qp/qp_scoll_view.h"
#include "vk/alert_view.h"
#include "vk/scroll_view.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class TextView;
}  // namespace vk

namespace qp {

class LoginDelegate;
class QPPhotoView;
class ShareDelegate;

constexpr int kPhotoZoomTagBase = 0x4010001;  // + page index: a page's zoom container
constexpr int kPhotoReportTag = 0x4030001;
// The list kinds passed on when sharing: the gallery's screenshots and the main page's list.
constexpr int kPhotoSortAll = 300;
constexpr int kPhotoSortLiveness = 301;
// The server's answer for a token it does not know: sign in again.
constexpr int kPhotoSignInAgainCode = 150102;
// The report's fixed content and kind (a picture).
constexpr const char* kPhotoReportContent = "来自 DOVAV";
constexpr const char* kPhotoReportType = "6";
constexpr int kPhotoReportTypeId = 6;

class QPPhotoDataSource : public vk::WeakTarget {
public:
    // The list shown now; asked at every use, never kept.
    virtual QPList<QPGameImage> gameImageListForPhotoView(QPPhotoView* view) = 0;
};

class QPPhotoViewDelegate : public vk::WeakTarget {
public:
    // The viewer closed on the page of the index.
    virtual void didRemovePhotoView(int index, QPPhotoView* view) = 0;
};

// One page: a zoom container with the picture, centred at its own size.
class QPPhotoViewCell : public vk::View {
public:
    static QPPhotoViewCell* create(vk::Rect const& frame);
    const char* className() const override { return "QPPhotoViewCell"; }
    vk::ScrollView* scrollView() const { return m_scrollView; }
    vk::ImageView* imageView() const { return m_imageView; }
    void setScrollView(vk::ScrollView* view) { m_scrollView = view; }
    void setImageView(vk::ImageView* view) { m_imageView = view; }

private:
    vk::ScrollView* m_scrollView = nullptr;  // subview
    vk::ImageView* m_imageView = nullptr;    // subview of the zoom container
};

class QPPhotoView : public vk::View,
                    public QPScollViewDataSource,
                    public QPScollViewDelegate,
                    public vk::ScrollViewDelegate,
                    public vk::AlertViewDelegate {
public:
    // The frame given is not used: the viewer covers the landscape screen. Autoreleased.
    static QPPhotoView* initWithFrame(vk::Rect const& frame = vk::Rect());
    ~QPPhotoView() override;
    const char* className() const override { return "QPPhotoView"; }

    // Opens the viewer on the page of the index over QPUtils::parentView(); an index outside the
    // list reloads the pages but leaves the viewer off screen.
    void show(int index);
    // Closes it: forgets its own pending replies, leaves the screen, tells the photo delegate.
    void remove();
    void reloadData();

    // ---- actions (the bar's buttons, the picture's tap)
    void clickUpBtn(cocos2d::CCObject* sender = nullptr);
    void clickDownBtn(cocos2d::CCObject* sender = nullptr);
    void clickShareBtn(cocos2d::CCObject* sender = nullptr);
    void clickReportBtn(cocos2d::CCObject* sender = nullptr);
    void clickPhotoView(vk::GestureRecognizer* recognizer);
    // ---- replies of the community server
    void likeComplete(int code, const std::string& message);
    void disLikeComplete(int code, const std::string& message);
    void reportComplete(int code, const std::string& message);

    // ---- the pages
    bool implements(QPScollViewDataSource::Op op) const override { return op == Op_NumberOfPages; }
    int numberOfPagesInQPScollView(QPScollView* view) override;
    vk::View* cellForPageAtIndex(QPScollView* view, int index) override;
    bool implements(QPScollViewDelegate::Op op) const override
    {
        return op == Op_SizeForPage || op == Op_DidScrollToPage;
    }
    vk::Size sizeForPageInQPScollView(QPScollView* view) override;
    void didScrollToPage(int index, QPScollView* view) override;
    // The pages' zoom containers zoom their picture.
    bool implements(vk::ScrollViewDelegate::Op op) const override { return op == Op_ViewForZooming; }
    vk::View* viewForZooming(vk::ScrollView* scrollView) override;
    // The share chooser.
    bool implements(vk::AlertViewDelegate::Op op) const override { return op == Op_ClickedButton; }
    void alertViewClickedButton(vk::AlertView* alert, int buttonIndex) override;

    // The back key closes the viewer as a tap on the picture does (what lies over it, a
    // loading overlay, hears it first); nothing under the viewer hears it.
    bool backKey() override;

    // Every touch that reaches the viewer ends here.
    void touchesBegan(const vk::Touch& touch) override;
    void touchesMoved(const vk::Touch&) override {}
    void touchesEnded(const vk::Touch&) override {}
    void touchesCancelled(const vk::Touch&) override {}

    // ---- properties
    int sorttype() const { return m_sorttype; }
    void setSorttype(int sorttype) { m_sorttype = sorttype; }
    int currIndex() const { return m_currIndex; }
    int pageSpace() const { return m_pageSpace; }
    float screenWidth() const { return m_screenWidth; }
    float screenHeight() const { return m_screenHeight; }
    QPPhotoDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(QPPhotoDataSource* source) { m_dataSource.set(source); }
    QPPhotoViewDelegate* photoViewDelegate() const { return m_photoViewDelegate.get(); }
    void setPhotoViewDelegate(QPPhotoViewDelegate* delegate) { m_photoViewDelegate.set(delegate); }
    // Not owned; the owner sets them before every show.
    LoginDelegate* loginDelegate() const { return m_loginDelegate; }
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    ShareDelegate* shareDelegate() const { return m_shareDelegate; }
    void setShareDelegate(ShareDelegate* delegate) { m_shareDelegate = delegate; }

    QPScollView* qpScollView() const { return m_qpScollView; }
    vk::View* creatorView() const { return m_creatorView; }
    vk::ImageView* headImageView() const { return m_headImageView; }
    vk::Label* nicknameLabel() const { return m_nicknameLabel; }
    vk::Label* timeLabel() const { return m_timeLabel; }
    vk::TextView* commnet() const { return m_commnet; }
    vk::Label* upLabel() const { return m_upLabel; }
    vk::Label* downLabel() const { return m_downLabel; }
    vk::Button* upButton() const { return m_upButton; }
    vk::Button* downButton() const { return m_downButton; }
    vk::Button* shareButton() const { return m_shareButton; }
    vk::Button* reportButton() const;
    // The share chooser while it is up, else null.
    vk::AlertView* chooser() const { return m_chooser; }

private:
    QPPhotoView() = default;
    void initUI();
    QPList<QPGameImage> images();
    // The image at currIndex in the list as it is now, or null.
    QPRef<QPGameImage> currentImage();
    void fillBar(int index);
    // A signed-in member, or null.
    static QPCurrentUser* signedInUser();
    // Asks the login delegate to sign in and closes the viewer (closeFirst: closes, then asks).
    void askSignIn(bool closeFirst);
    void sendLike(int action);
    void likeDone(int code, const std::string& message, bool like);
    void signInAgain();
    void tip(const std::string& text);
    void share(int bit);
    void releaseChooser();

    int m_sorttype = kPhotoSortAll;
    QPScollView* m_qpScollView = nullptr;  // retained
    vk::Label* m_nicknameLabel = nullptr;  // the rest: subviews
    int m_pageSpace = 0;
    vk::View* m_creatorView = nullptr;
    vk::Label* m_timeLabel = nullptr;
    vk::TextView* m_commnet = nullptr;
    LoginDelegate* m_loginDelegate = nullptr;
    float m_screenWidth = 0;
    float m_screenHeight = 0;
    long long m_reportingId = 0;  // the picture whose report is on its way
    int m_currIndex = 0;
    vk::Label* m_upLabel = nullptr;
    vk::Weak<QPPhotoViewDelegate> m_photoViewDelegate;
    vk::Label* m_downLabel = nullptr;
    vk::Weak<QPPhotoDataSource> m_dataSource;
    vk::ImageView* m_headImageView = nullptr;
    ShareDelegate* m_shareDelegate = nullptr;
    vk::Button* m_upButton = nullptr;
    vk::Button* m_downButton = nullptr;
    vk::Button* m_shareButton = nullptr;
    vk::AlertView* m_chooser = nullptr;  // retained while up
    // The picture a like or dislike under way is for; the loading overlay is up meanwhile.
    long long m_likeAlbum = 0;
    bool m_loading = false;
};

}  // namespace qp
