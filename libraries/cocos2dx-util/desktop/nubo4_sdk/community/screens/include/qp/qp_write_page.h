#pragma once
// What the writing pages (a discussion, a reply) share: the counter, the text view of at most
// 1000 UTF-16 units, the keyboard handling, the image column of up to 5 images kept as files of
// the page's draft folder, the image-source sheet, the screenshot wait, the album picker, the
// photo zoom and the parts of a send. Each page says where it differs. GL-free.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "CCWeakRef.h"
#include "qp/qp_keyboard_panel.h"
#include "qp/qp_photo_picker_view.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_utils.h"
#include "vk/font.h"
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

constexpr size_t kWriteTextLimit = 1000;
constexpr size_t kWriteImageLimit = 5;
// The server's answer when it no longer accepts the token.
constexpr int kTokenRefusedCode = 150102;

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

class QPWritePage : public QPBaseView,
                    public vk::TableViewDataSource,
                    public vk::TableViewDelegate,
                    public QPPhotoPickerViewDelegate,
                    public QPSelectedPhotoCellDelegate {
public:
    ~QPWritePage() override;
    const char* className() const override { return "QPWritePage"; }

    // Controls.
    void clickBack(cocos2d::CCObject* sender = nullptr);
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
    int maxHeight() const { return m_maxHeight; }
    int minHeight1() const { return m_minHeight1; }
    int minHeight2() const { return m_minHeight2; }
    QPOperationQueue& localQueue() { return *m_localQueue; }
    bool isSending() const { return m_sending; }
    int draftType() const { return m_draftType; }

protected:
    // Where a page differs.
    struct Kind {
        int draftType = 0;
        float hs = 0;  // horizontal and vertical spacing
        float vs = 0;
        vk::Font limitFont;
        float counterWidth = 50;
        bool textUnderCounter = true;  // the text view's height leaves room for the counter's line
        std::string placeholder;
        std::string firstCounter;  // the counter until the first edit
        std::string sheetCancelKey;
        std::string text;  // what the page starts with
        std::vector<std::string> images;
        cocos2d::SEL_MenuHandler send = nullptr;  // the header's send button
    };

    QPWritePage() = default;
    // Opener held weakly; observers, queue and background.
    void setUp(const vk::Rect& frame, cocos2d::CCObject* opener);
    void initUI(const Kind& kind);
    cocos2d::CCObject* opener() const { return m_opener.get(); }
    void hideKeyboard();
    // Lets go of the listed images without touching their files.
    void forgetImages() { m_datasource.clear(); }
    // A text cut to the limit (never half a character) after every edit.
    virtual void textDidChange(const std::string& text) {}
    // The column asked for its rows.
    virtual void imagesListed() {}
    // The send's token, content and the image files that exist ("filePath"); false after the tip
    // "s_content_empty_limit" when the text is empty.
    // With "post_key": the same for a send again of the same text and images.
    bool sendParameters(Json::Value* parameters);
    // The end of a send: the overlay goes; code 0 runs `created`, 150102 signs the member out,
    // drops the keyboard and asks to sign in (forgetting the page's callbacks first when
    // `cancelOnRefusal`), any other code shows its message.
    void sendFinished(int code, const std::string& errorMsg, bool cancelOnRefusal,
                      const std::function<void()>& created);

    bool m_sending = false;
    QPPostKey m_postKey;

private:
    void didMoveToWindow() override;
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
    int m_draftType = 0;
    std::string m_sheetCancelKey;
    cocos2d::SEL_MenuHandler m_send = nullptr;
    std::unique_ptr<QPOperationQueue> m_localQueue;
    // Read on the main thread by the screenshot wait's hand-over; null once the page is gone.
    std::shared_ptr<QPWritePage*> m_alive;
    KeyboardRequest m_keyboard;  // the text view takes the keyboard once the page is on screen
};

}  // namespace qp
