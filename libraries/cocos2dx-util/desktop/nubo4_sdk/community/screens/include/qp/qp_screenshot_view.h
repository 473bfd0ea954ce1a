#pragma once
// The screenshot gallery (root of tab 2): the game's screenshot posts as a horizontal strip of
// items with their like and dislike counts, five a page, and below it a row with the creator of
// the item the strip rests on. Pulling before the first item reloads page 1, pulling past the
// last loads the next page while there are more; the two never run together (the one asked
// second waits). An item opens the photo viewer, the creator's head their profile, the footer
// button (signed in) an action sheet: the game's screenshot (only with a supplier), an album
// photo (the picker) or cancel, and then the post page with that picture, whose success reloads
// page 1. Thumbnails are cut on the image pool's worker; one that comes after its item moved on
// is dropped, as is a picture that comes after the page went. Main thread only. GL-free.
#include <atomic>
#include <memory>
#include <string>

#include "qp/qp_image_add_view.h"
#include "qp/qp_list_requests.h"
#include "qp/qp_photo_picker_view.h"
#include "qp/qp_photo_view.h"
#include "qp/qp_scoll_view.h"
#include "qp/qp_stack_view.h"
#include "vk/image_view.h"
#include "vk/view.h"

namespace vk {
class ActivityIndicator;
class Button;
class GestureRecognizer;
class Label;
}  // namespace vk

namespace qp {

class FollowDelegate;
class LoginDelegate;
class QPOperationQueue;
class ShareDelegate;

constexpr int kScreenshotItemTagBase = 0x5010001;  // + index: a strip item
constexpr int kScreenshotHeadTagBase = 0x5020001;  // + index: the creator's head
constexpr const char* kPhotoTabEvent = "sdk_community_switchingtab_photo";
constexpr int kScreenshotPageSize = 5;
constexpr float kScreenshotMarkerWidth = 50;

// The pull markers before the first and after the last item: a spinner and a text.
class RefreshMarkerView : public vk::View {
public:
    static RefreshMarkerView* create(vk::Rect const& frame);
    const char* className() const override { return "RefreshMarkerView"; }
    vk::Label* label() const { return m_label; }
    vk::ActivityIndicator* indicator() const { return m_indicator; }

private:
    vk::Label* m_label = nullptr;  // subviews
    vk::ActivityIndicator* m_indicator = nullptr;
};
using RefreshHeadView = RefreshMarkerView;
using RefreshEndView = RefreshMarkerView;

// One strip item: background, thumbnail with its spinner, like and dislike counts.
class QPImageItemView : public vk::ImageView {
public:
    static QPImageItemView* create();
    ~QPImageItemView() override;
    const char* className() const override { return "QPImageItemView"; }
    vk::Label* labelUp() const { return m_labelUp; }
    vk::Label* labelDown() const { return m_labelDown; }
    vk::ImageView* imageView() const { return m_imageView; }
    vk::ActivityIndicator* activityIndicatorView() const { return m_activityIndicatorView; }
    // Sets the view tag and the token a thumbnail load compares on the worker.
    void setItemTag(int tag);
    std::weak_ptr<std::atomic<int>> shownTag() const { return m_shownTag; }

private:
    QPImageItemView() = default;
    vk::Label* m_labelUp = nullptr;  // subviews
    vk::ActivityIndicator* m_activityIndicatorView = nullptr;
    vk::ImageView* m_imageView = nullptr;
    vk::Label* m_labelDown = nullptr;
    // The tag the item shows now; 0 once the item is gone.
    std::shared_ptr<std::atomic<int>> m_shownTag = std::make_shared<std::atomic<int>>(0);
};

class QPScreenshotView : public QPBaseView,
                         public QPScollViewDataSource,
                         public QPScollViewDelegate,
                         public QPPhotoDataSource,
                         public QPPhotoViewDelegate,
                         public QPPhotoPickerViewDelegate,
                         public PostImageDelegate {
public:
    // Autoreleased; shows at once what the store holds, page 1 asked for on the first appearance.
    static QPScreenshotView* initWithFrame(vk::Rect const& frame);
    ~QPScreenshotView() override;
    const char* className() const override { return "QPScreenshotView"; }

    void viewWillAppear() override;

    void updatePicList();
    void getMorePic();
    void getPicListComplete(int errorCode, const std::string& errorMsg);
    void getMorePicComplete(int errorCode, const std::string& errorMsg);
    void reloadData();
    void moreData();
    // The creator row without a picture: the text on the description's line, the rest empty.
    void showCreatorText(const std::string& text);
    void reloadCreatorView();

    // ---- actions
    void clickImageListImage(vk::GestureRecognizer* recognizer);
    void clickUserHead(vk::GestureRecognizer* recognizer = nullptr);
    void clickBottomBtn(cocos2d::CCObject* sender = nullptr);
    void clickSheetScreenshot(cocos2d::CCObject* sender = nullptr);
    void clickSheetPhotoPicker(cocos2d::CCObject* sender = nullptr);
    void clickSheetCancel(cocos2d::CCObject* sender = nullptr);
    // ---- the album picker: a picture opens the post page, null nothing
    void photoPicked(QPPhotoPickerView* picker, vk::Image* image) override;
    // ---- the post page: a posted picture reloads page 1
    void postImageSuccess() override;
    // Opens the viewer on the item of the index.
    void openViewer(int index);

    // ---- the strip
    bool implements(QPScollViewDataSource::Op op) const override { return op == Op_NumberOfPages; }
    int numberOfPagesInQPScollView(QPScollView* view) override;
    vk::View* cellForPageAtIndex(QPScollView* view, int index) override;
    bool implements(QPScollViewDelegate::Op) const override { return true; }
    vk::Size sizeForPageInQPScollView(QPScollView* view) override;
    void didScrollToPage(int index, QPScollView* view) override;
    void isScrollBeforeHead(QPScollView* view) override;
    void isScrollAfterEnd(QPScollView* view) override;
    // ---- the viewer
    QPList<QPGameImage> gameImageListForPhotoView(QPPhotoView* view) override;
    void didRemovePhotoView(int index, QPPhotoView* view) override;

    // ---- properties
    // The panel's delegates; unset: the shared panel while there is one.
    FollowDelegate* followDelegate() const;
    void setFollowDelegate(FollowDelegate* delegate) { m_followDelegate = delegate; }
    LoginDelegate* loginDelegate() const;
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    ShareDelegate* shareDelegate() const;
    void setShareDelegate(ShareDelegate* delegate) { m_shareDelegate = delegate; }
    int currIndex() const { return m_currIndex; }
    bool isRun() const { return m_isRun; }
    vk::ImageView* headImageView() const { return m_headImageView; }
    QPScollView* imageScrollView() const { return m_imageScrollView; }
    vk::View* imageCreatorView() const { return m_imageCreatorView; }
    vk::Label* nicknameLabel() const { return m_nicknameLabel; }
    vk::Label* timeLabel() const { return m_timeLabel; }
    vk::Label* commnetLabel() const { return m_commnetLabel; }
    QPPhotoView* photoView() const { return m_photoView; }
    RefreshEndView* endView() const { return m_endView; }
    RefreshHeadView* headView() const { return m_headView; }
    vk::Button* bottomButton() const { return m_bottomButton; }
    // Waits until the thumbnails and the screenshot asked for so far were handed over (tests).
    void waitForWorkers();

private:
    QPScreenshotView();
    void initUI();
    void initImageList();
    void initCreatorView();
    void initBottomBar();
    // The answer of a list request: the waiting one goes out, or a next page no longer needed
    // is dropped with its marker.
    void answered();
    void fillCreator(const QPGameImage& image);
    void screenshotArrived(vk::Image* image);
    // Pushes the post page with the picture over the gallery.
    void openPostPage(vk::Image* image);
    static void endMarker(RefreshMarkerView* marker, const char* key);

    FollowDelegate* m_followDelegate = nullptr;  // not owned
    int m_currIndex = 0;
    vk::ImageView* m_headImageView = nullptr;  // subview
    LoginDelegate* m_loginDelegate = nullptr;  // not owned
    QPScollView* m_imageScrollView = nullptr;  // subview
    bool m_isRun = false;
    vk::View* m_imageCreatorView = nullptr;    // subview
    ShareDelegate* m_shareDelegate = nullptr;  // not owned
    vk::Label* m_nicknameLabel = nullptr;      // subviews of the creator row
    vk::Label* m_timeLabel = nullptr;
    vk::Label* m_commnetLabel = nullptr;
    QPPhotoView* m_photoView = nullptr;     // retained
    RefreshEndView* m_endView = nullptr;    // retained
    RefreshHeadView* m_headView = nullptr;  // retained
    std::unique_ptr<QPOperationQueue> m_localQueue;
    vk::ActivityIndicator* m_activityIndicatorViewHeadImage = nullptr;  // subview, never started
    vk::Button* m_bottomButton = nullptr;                               // subview
    // Page 1 and the next page, one at a time.
    QPListRequests m_requests{[this](QPListRequests::Kind kind) {
        if (kind == QPListRequests::FirstPage) {
            updatePicList();
        } else {
            getMorePic();
        }
    }};
    // Cleared when the page goes, so a screenshot handed over later finds nobody.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace qp
