#pragma once
// The page on which a signed-in player writes a new discussion: at most 1000 UTF-16 units of
// text and up to 5 images from a game screenshot or the album. Text and images are kept as the
// discussion draft (type 0: "content", "filepaths" and the image files) until the discussion
// was created. Registered as the page "write_discussion" (its model: the list that opened it,
// told postDiscussionSuccess). GL-free.
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "CCWeakRef.h"
#include "qp/qp_engine.h"
#include "qp/qp_photo_picker_view.h"
#include "qp/qp_stack_view.h"
#include "vk/table_view.h"
#include "vk/weak.h"

namespace vk {
class Button;
class Image;
class ImageView;
class Label;
class TextView;
struct Notification;
}  // namespace vk

namespace qp {

class LoginDelegate;
class QPOperationQueue;
class QPSheetView;

constexpr size_t kDiscussionTextLimit = 1000;
constexpr size_t kDiscussionImageLimit = 5;
constexpr int kDraftTypeDiscussion = 0;
// The server's answer when it no longer accepts the token.
constexpr int kTokenRefusedCode = 150102;

// The text and image keys of a discussion draft; entries of the wrong kind are left out.
struct DiscussionDraft {
    std::string content;
    std::vector<std::string> filepaths;
};
DiscussionDraft readDiscussionDraft(const Json::Value& draft);

class QPSelectedPhotoCellDelegate : public vk::WeakTarget {
public:
    virtual void deletePhoto(int row) {}
    virtual void clickPhoto(int row, vk::ImageView* view) {}
};

// A row of the image column: the thumbnail with a delete button on its top-left corner.
class QPSelectedPhotoCell : public vk::TableViewCell {
public:
    // Autoreleased; left_menu_width square.
    static QPSelectedPhotoCell* initWithStyle(vk::TableViewCellStyle style, const std::string& reuseIdentifier);
    const char* className() const override { return "QPSelectedPhotoCell"; }

    void clickPhoto(cocos2d::CCObject* sender = nullptr);
    void deletePhoto(cocos2d::CCObject* sender = nullptr);

    QPSelectedPhotoCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(QPSelectedPhotoCellDelegate* delegate) { m_delegate.set(delegate); }
    vk::ImageView* imgView() const { return m_imgView; }
    vk::Button* deleteButton() const { return m_deleteButton; }
    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }

private:
    QPSelectedPhotoCell(vk::TableViewCellStyle style, const std::string& reuseIdentifier);
    void initUI();

    vk::Weak<QPSelectedPhotoCellDelegate> m_delegate;
    vk::ImageView* m_imgView = nullptr;  // subviews
    vk::Button* m_deleteButton = nullptr;
    int m_row = 0;
};

class QPWriteDiscussionView : public QPBaseView,
                              public vk::TableViewDataSource,
                              public vk::TableViewDelegate,
                              public QPPhotoPickerViewDelegate,
                              public QPSelectedPhotoCellDelegate,
                              public QPRequestObserver {
public:
    // Autoreleased. The opener (a PostDiscussionDelegate) is held weakly.
    static QPWriteDiscussionView* initWithFrame(const vk::Rect& frame, cocos2d::CCObject* opener = nullptr);
    ~QPWriteDiscussionView() override;
    const char* className() const override { return "QPWriteDiscussionView"; }

    // Controls.
    void clickBack(cocos2d::CCObject* sender = nullptr);
    void postDiscussion(cocos2d::CCObject* sender = nullptr);
    void clickKeyBoard(cocos2d::CCObject* sender = nullptr) override;
    void clickAddImgBtn(cocos2d::CCObject* sender = nullptr);
    void clickSheetScreenshot(cocos2d::CCObject* sender);
    void clickSheetPhotoPicker(cocos2d::CCObject* sender);
    void clickSheetCancel(cocos2d::CCObject* sender);
    void photoPicked(QPPhotoPickerView* picker, vk::Image* image) override;
    void deletePhoto(int row) override;
    void clickPhoto(int row, vk::ImageView* view) override;

    // Notifications.
    void keyboardWillShow(const vk::Notification& notification);
    void keyboardDidShow(const vk::Notification& notification);
    void keyboardWillHide(const vk::Notification& notification);
    void textChanged(const vk::Notification& notification);

    // Requests.
    void preRequest(const std::string& key) override;
    void postDiscussionComplete(int code, const std::string& errorMsg);

    // Image column.
    int numberOfRows(vk::TableView* table, int section) override;
    vk::TableViewCell* cellForRow(vk::TableView* table, const vk::IndexPath& path) override;
    using vk::TableViewDataSource::implements;
    using vk::TableViewDelegate::implements;
    bool implements(vk::TableViewDelegate::Op op) const override { return op == Op_HeightForRow; }
    float heightForRow(vk::TableView* table, const vk::IndexPath& path) override;

    // Stores an encoded picture as the next image (JPEG bytes).
    void storeImageBytes(const std::string& jpeg);
    // Encodes a picture as JPEG at quality 60 and stores it; false when it has no pixels.
    bool storeImage(vk::Image* image);

    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }
    LoginDelegate* loginDelegate() const;
    vk::TextView* textView() const { return m_textView; }
    vk::Label* labelLimit() const { return m_labelLimit; }
    vk::TableView* tableView() const { return m_tableView; }
    vk::Button* addImageButton() const { return m_addButton; }
    const std::vector<std::string>& datasource() const { return m_datasource; }
    const Json::Value& draftDict() const { return m_draftDict; }
    int maxHeight() const { return m_maxHeight; }
    int minHeight1() const { return m_minHeight1; }
    int minHeight2() const { return m_minHeight2; }
    QPOperationQueue& localQueue() { return *m_localQueue; }
    bool isSending() const { return m_sending; }

private:
    QPWriteDiscussionView() = default;
    void initUI();
    void didMoveToWindow() override;
    void saveDraft();
    void hideKeyboard();
    // A key no listed image has: "<seconds>.jpg", else "<seconds>-1.jpg", ...
    std::string newImageKey() const;

    cocos2d::CCWeakRef<cocos2d::CCObject> m_opener;
    LoginDelegate* m_loginDelegate = nullptr;  // not owned; null: the shared panel
    vk::TextView* m_textView = nullptr;        // subviews
    vk::Label* m_labelLimit = nullptr;
    std::vector<std::string> m_datasource;
    int m_maxHeight = 0;
    int m_minHeight1 = 0;
    int m_minHeight2 = 0;
    vk::TableView* m_tableView = nullptr;
    vk::Button* m_addButton = nullptr;
    Json::Value m_draftDict{Json::objectValue};
    std::unique_ptr<QPOperationQueue> m_localQueue;
    // Read on the main thread by the screenshot wait's hand-over; null once the page is gone.
    std::shared_ptr<QPWriteDiscussionView*> m_alive;
    bool m_sending = false;
    bool m_keyboardAsked = false;  // the text view takes the keyboard once the page is on screen
};

}  // namespace qp
