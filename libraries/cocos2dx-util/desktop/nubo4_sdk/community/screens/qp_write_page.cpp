/*
 * Builds and runs a composer page: a text box with a countdown of characters, a column of picture
 * thumbnails and the common part of sending. A concrete page calls setUp(), then initUI() with a
 * `Kind` that carries its texts, spacings, draft type and send selector. Pictures are kept as JPEG
 * files in the draft; `m_datasource` holds only their keys, and the table is reloaded after each
 * change to that list. To send, the concrete page takes the common fields from sendParameters(),
 * adds its own, and passes the answer to sendFinished(). Work that can outlive the page reaches it
 * through `m_alive`, which the destructor sets to null.
 */
#include "qp/qp_write_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CCImage.h"
#include "http/http.h"
#include "platform/platform.h"
#include "qp/qp_account_fields.h"
#include "qp/qp_data_center.h"
#include "qp/qp_drafts.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_keyboard_panel.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_pic_view.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_sheet_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/text_input.h"
#include "vk/utf.h"
#include "vk/window.h"

namespace qp {

namespace {

constexpr const char* kCellIdentifier = "cell";
constexpr int kJpegQuality = 60;

// Measures a sample with a tall letter and a descending one, and drops the fraction so that
// layouts built on it use whole points.
int lineHeight(const vk::Font& font)
{
    return static_cast<int>(vk::measureText("Ag", font).height);
}

bool padDevice()
{
    return QPUIProperty::deviceKind() == "pad";
}

// Counts UTF-16 units, so a character outside the basic plane, such as most emoji, uses up two.
// The subtraction is signed: a text over the limit would give a negative number, not a huge one.
std::string charactersLeft(const std::string& text)
{
    const long long left = static_cast<long long>(kWriteTextLimit) - static_cast<long long>(vk::utf16Length(text));
    return formatText(QPUtils::loadString("s_wordcount_tip"), {left});
}

}  // namespace

// ---- thumbnail cell

QPSelectedPhotoCell::QPSelectedPhotoCell(vk::TableViewCellStyle style, const std::string& reuseIdentifier)
    : vk::TableViewCell(style, reuseIdentifier)
{
}

// The cell comes back autoreleased, so a caller that wants to keep it must retain it or hand it to
// something that does.
QPSelectedPhotoCell* QPSelectedPhotoCell::initWithStyle(vk::TableViewCellStyle style,
                                                        const std::string& reuseIdentifier)
{
    auto* cell = new QPSelectedPhotoCell(style, reuseIdentifier);
    cell->initUI();
    cell->autorelease();
    return cell;
}

void QPSelectedPhotoCell::initUI()
{
    const float L = static_cast<float>(QPUIProperty::shareUIProperty()->left_menu_width());
    // Without the picture both sizes fall to 0, and the layout below still works out.
    vk::Image* del = QPImagePool::shareImagePool()->DOVAVImageForName("del_img_btn.png");
    const int dw = del ? static_cast<int>(del->size().width) : 0;
    const int dh = del ? static_cast<int>(del->size().height) : 0;
    setFrame(vk::Rect(0, 0, L, L));
    setBackgroundColor(vk::Color::clear());
    contentView()->setBackgroundColor(vk::Color::clear());

    // The picture is inset so the delete button can sit centred on its top left corner. With L =
    // 100 and a 30 x 20 button image, the picture lies at (15, 10) with sides of 80, and the
    // button's frame starts at (0, 0).
    m_imgView = vk::ImageView::create(vk::Rect(static_cast<float>(dw / 2), 10, L - 20, L - 20));
    // The touch button is a child of this view, so the view has to let touches through.
    m_imgView->setUserInteractionEnabled(true);
    m_imgView->setBorderColor(vk::Color::black());
    m_imgView->setBorderWidth(1);
    contentView()->addSubview(m_imgView);

    vk::Button* touch = vk::Button::create(m_imgView->bounds());
    touch->addTarget(this, menu_selector(QPSelectedPhotoCell::clickPhoto), vk::ControlEvent_TouchDown);
    m_imgView->addSubview(touch);

    const vk::Rect img = m_imgView->frame();
    m_deleteButton =
        vk::Button::create(vk::Rect(img.minX() - static_cast<float>(dw) / 2, img.minY() - static_cast<float>(dh) / 2,
                                    static_cast<float>(dw), static_cast<float>(dh)));
    m_deleteButton->setBackgroundImage(del);
    m_deleteButton->addTarget(this, menu_selector(QPSelectedPhotoCell::deletePhoto), vk::ControlEvent_TouchUpInside);
    // Added after the picture because the two overlap at the corner and the button belongs on top.
    contentView()->addSubview(m_deleteButton);
}

void QPSelectedPhotoCell::clickPhoto(cocos2d::CCObject*)
{
    // `m_row` is whatever cellForRow() last set on this cell; the page checks it against its list
    // before using it.
    if (QPSelectedPhotoCellDelegate* delegate = m_delegate.get()) delegate->clickPhoto(m_row, m_imgView);
}

void QPSelectedPhotoCell::deletePhoto(cocos2d::CCObject*)
{
    if (QPSelectedPhotoCellDelegate* delegate = m_delegate.get()) delegate->deletePhoto(m_row);
}

// ---- page

void QPWritePage::setUp(const vk::Rect& frame, cocos2d::CCObject* opener)
{
    setFrame(frame);
    m_opener.set(opener);
    // Callbacks copy this shared holder instead of `this`, so they can find out later whether the
    // page still exists.
    m_alive = std::make_shared<QPWritePage*>(this);
    m_localQueue = std::make_unique<QPOperationQueue>();
    auto& centre = vk::NotificationCenter::shared();
    centre.addObserver(this, notification_selector(QPWritePage::keyboardWillShow), vk::kKeyboardWillShowNotification);
    centre.addObserver(this, notification_selector(QPWritePage::keyboardWillHide), vk::kKeyboardWillHideNotification);
    centre.addObserver(this, notification_selector(QPWritePage::keyboardDidShow), vk::kKeyboardDidShowNotification);
    centre.addObserver(this, notification_selector(QPWritePage::textChanged), vk::kTextViewTextDidChangeNotification);
    addPageBackground(this);
}

QPWritePage::~QPWritePage()
{
    // Cleared before anything else goes, so a block still waiting on the main thread finds null
    // and returns. The holder is missing if setUp() never ran.
    if (m_alive) *m_alive = nullptr;
    vk::NotificationCenter::shared().removeObserver(this);
    // Cancels the screenshot wait; it calls nothing once cancelled.
    m_localQueue.reset();
}

// The page's own delegate wins over the panel's. The result can still be null, so callers test it
// before asking for a login.
LoginDelegate* QPWritePage::loginDelegate() const
{
    return m_loginDelegate ? m_loginDelegate : QPPanelLink::current();
}

void QPWritePage::initUI(const Kind& kind)
{
    m_draftType = kind.draftType;
    m_sheetCancelKey = kind.sheetCancelKey;
    m_send = kind.send;
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float H = static_cast<float>(theme->container_height());
    const float N = static_cast<float>(theme->right_container_nav_hegiht());
    const float L = static_cast<float>(theme->left_menu_width());
    const float hs = kind.hs;
    const float vs = kind.vs;
    const float lh = static_cast<float>(lineHeight(kind.limitFont));

    setHeaderView(this);
    setHeaderButton(this, QPHeaderButton_Back, "", this, menu_selector(QPWritePage::clickBack), QPHeaderPosition_Left);

    // A restored draft is counted from the start.
    const std::string restored = cutToUtf16Units(kind.text, kWriteTextLimit);
    const float cw = kind.counterWidth;
    m_labelLimit = vk::Label::create(vk::Rect(W - hs - L - cw, N, cw, lh));
    m_labelLimit->setText(kind.firstCounter);
    m_labelLimit->setBackgroundColor(vk::Color::clear());
    m_labelLimit->setTextAlignment(vk::TextAlignment_Right);
    m_labelLimit->setFont(kind.limitFont);
    // Sized to the widest count, keeping its right edge.
    const float right = m_labelLimit->frame().maxX();
    // Must run while the label still shows `firstCounter`, since that text decides the width. With
    // W = 800, hs = 10, L = 100 and cw = 80 the right edge is 690; a fitted width of 50 then moves
    // the left edge from 610 to 640.
    const vk::Size fit = m_labelLimit->sizeThatFits(vk::Size(W, lh));
    m_labelLimit->setFrame(vk::Rect(right - fit.width, N, fit.width, lh));
    if (!restored.empty()) m_labelLimit->setText(charactersLeft(restored));
    addSubview(m_labelLimit);

    // The box starts one counter line below the header in either case. With `textUnderCounter`
    // that line is taken off the height, so the box ends at H - 2 * vs; without it the box ends
    // `lh` lower.
    const float textHeight = H - 2 * vs - N - (kind.textUnderCounter ? lh : 0);
    m_textView = vk::TextView::create(vk::Rect(hs, N + lh, W - 2 * hs - L, textHeight));
    m_textView->setBackgroundColor(vk::Color::clear());
    if (auto font = theme->post_text_font()) m_textView->setFont(*font);
    m_textView->setTextColor(theme->post_text_fontcolor());
    m_textView->setPlaceholder(kind.placeholder);
    addSubview(m_textView);

    // The full height is remembered because keyboardWillHide() passes it on after the box has been
    // resized for the keyboard.
    m_maxHeight = static_cast<int>(m_textView->frame().size.height);
    const float f = static_cast<float>(lineHeight(m_textView->font()));
    const bool pad = padDevice();
    // Two lower bounds in lines of the text box's own font, which must be set by now. A line of 20
    // gives 40 and 60, or 100 and 120 on a pad.
    m_minHeight1 = static_cast<int>(f * (pad ? 5 : 2));
    m_minHeight2 = static_cast<int>(f * (pad ? 6 : 3));

    m_textView->setText(restored);
    // Filled before the table gets its data source and is reloaded, as the rows are read straight
    // from this list.
    m_datasource = kind.images;

    const vk::Rect text = m_textView->frame();
    // The column stands in the strip the text box left free, after a gap of half of `hs` in whole
    // points. With W = 800, hs = 15 and L = 100 the text ends at 685 and the column runs from 692
    // to 792.
    m_tableView = vk::TableView::create(vk::Rect(text.maxX() + static_cast<float>(static_cast<int>(hs) / 2),
                                                 text.minY(), L, static_cast<float>(m_maxHeight)));
    m_tableView->setBackgroundColor(vk::Color::clear());
    m_tableView->setSeparatorStyle(vk::TableViewCellSeparatorStyle_None);
    m_tableView->setRowHeight(L);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    vk::Image* add = QPImagePool::shareImagePool()->DOVAVImageForName("add_screenshot_btn.png");
    const int w = add ? static_cast<int>(add->size().width) : 0;
    const int h = add ? static_cast<int>(add->size().height) : 0;
    // The add button lives in the table's header, not in a row, so row numbers match the indexes
    // of `m_datasource`.
    vk::View* header = vk::View::create(vk::Rect(0, 0, L, L));
    header->setBackgroundColor(vk::Color::clear());
    m_addButton = vk::Button::create(vk::Rect(static_cast<float>((static_cast<int>(L) - w) / 2),
                                              static_cast<float>((static_cast<int>(L) - h) / 2), static_cast<float>(w),
                                              static_cast<float>(h)));
    m_addButton->setBackgroundImage(add);
    // The title takes a smaller size when a language's text is wider than the button.
    const std::string title = QPUtils::loadString("s_addpic");
    vk::Font font = theme->add_screenshot_btn_font().value_or(vk::Font::system(13));
    const float room = static_cast<float>(w) - 4;
    const float need = vk::measureText(title, font).width;
    // Scales the font by room over need, rounds down to half a point and stops at 7. Size 13 with
    // room 60 and need 80 gives 9.75, so 9.5. A missing button image makes `room` negative, and
    // the size is then left alone.
    if (need > room && room > 0) font.size = std::max(7.0f, std::floor(font.size * room / need * 2) / 2);
    m_addButton->setTitle(title);
    m_addButton->setTitleFont(font);
    m_addButton->setTitleColor(theme->add_screenshot_btn_fontcolor());
    m_addButton->addTarget(this, menu_selector(QPWritePage::clickAddImgBtn), vk::ControlEvent_TouchUpInside);
    header->addSubview(m_addButton);
    m_tableView->setTableHeaderView(header);
    addSubview(m_tableView);
    m_tableView->reloadData();

    m_keyboard.ask(m_textView);
}

void QPWritePage::didMoveToWindow()
{
    QPBaseView::didMoveToWindow();
    // The flag is true when the page has arrived in a window and false when it has left one.
    m_keyboard.pageMoved(m_textView, window() != nullptr);
}

void QPWritePage::hideKeyboard()
{
    if (m_textView && m_textView->isFirstResponder()) m_textView->resignFirstResponder();
}

// ---- keyboard

void QPWritePage::keyboardWillShow(const vk::Notification& notification)
{
    keyboardWillShowOnPage(notification, this, m_textView, m_minHeight1, m_minHeight2, m_send);
}

void QPWritePage::keyboardDidShow(const vk::Notification&)
{
    raisePanelOverKeyboard();
}

void QPWritePage::keyboardWillHide(const vk::Notification&)
{
    keyboardWillHideOnPage(this, m_textView, m_maxHeight, m_send);
}

void QPWritePage::clickKeyBoard(cocos2d::CCObject*)
{
    hideKeyboard();
}

// ---- text

void QPWritePage::textChanged(const vk::Notification&)
{
    std::string text = m_textView->text();
    // The text is cut before the hook and the counter see it, so both work with what stays in the
    // box. If an emoji straddles the limit it is dropped whole, and the counter then shows 1.
    if (vk::utf16Length(text) > kWriteTextLimit) {
        text = cutToUtf16Units(text, kWriteTextLimit);
        m_textView->setText(text);
    }
    textDidChange(text);
    m_labelLimit->setText(charactersLeft(text));
}

// ---- images

void QPWritePage::clickAddImgBtn(cocos2d::CCObject*)
{
    if (m_datasource.size() >= kWriteImageLimit) {
        showDelayTip(this, QPUtils::loadString("s_uppic_limit"));
        return;
    }
    hideKeyboard();
    // The sheet is presented on the stack that holds the page; a page that is in no stack shows
    // none.
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    showImageSourceSheet(stack, this, menu_selector(QPWritePage::clickSheetScreenshot),
                         menu_selector(QPWritePage::clickSheetPhotoPicker),
                         menu_selector(QPWritePage::clickSheetCancel), m_sheetCancelKey);
}

void QPWritePage::clickSheetScreenshot(cocos2d::CCObject*)
{
    platform::Nubo4CommunityScreenshotDelegate* supplier = QPUtils::screenshotDelegate();
    if (!supplier) return;
    showLoading(this);
    std::shared_ptr<QPWritePage*> alive = m_alive;
    // The completion may run on the wait's thread: it only encodes the picture there and hands
    // hiding the overlay and storing the picture to the main thread, in that order.
    QPUtils::getScreenShotImgAys(supplier, *m_localQueue, [alive](cocos2d::CCObject* object) {
        // The picture is only borrowed for this call, so it is encoded here and just the bytes
        // travel on. The cast also copes with null, which is what arrives when the wait runs out.
        auto* image = dynamic_cast<vk::Image*>(object);
        std::vector<unsigned char> jpeg;
        const cocos2d::CCImage* pixels = image ? image->pixels() : nullptr;
        // True only when a picture came but could not be encoded. A wait that ended without a
        // picture stores nothing and shows no tip.
        const bool unusable =
            image && !(pixels && pixels->saveToMemory(jpeg, cocos2d::CCImage::kFmtJpg, true, kJpegQuality));
        http::defaultQueue()->post([alive, unusable, jpeg = std::move(jpeg)] {
            // Read here and not before posting, because the page may go while the block waits its
            // turn.
            QPWritePage* page = *alive;
            if (!page) return;
            hideLoading(page);
            if (!jpeg.empty()) page->storeImageBytes(std::string(jpeg.begin(), jpeg.end()));
            if (unusable) showDelayTip(page, QPUtils::loadString("s_pic_unusable"));
        });
    });
}

void QPWritePage::clickSheetPhotoPicker(cocos2d::CCObject*)
{
    auto* stack = dynamic_cast<QPStackView*>(superview());
    if (!stack) return;
    QPPhotoPickerView::presentOn(stack, this);
}

void QPWritePage::clickSheetCancel(cocos2d::CCObject*)
{
}

void QPWritePage::photoPicked(QPPhotoPickerView*, vk::Image* image)
{
    // A photo that no longer decodes comes as none.
    if (!image || !storeImage(image)) showDelayTip(this, QPUtils::loadString("s_pic_unusable"));
}

// Encodes first and stores only on success, so false means that neither the draft nor the list has
// changed.
bool QPWritePage::storeImage(vk::Image* image)
{
    std::vector<unsigned char> jpeg;
    if (!image || !image->pixels() ||
        !image->pixels()->saveToMemory(jpeg, cocos2d::CCImage::kFmtJpg, true, kJpegQuality)) {
        return false;
    }
    storeImageBytes(std::string(jpeg.begin(), jpeg.end()));
    return true;
}

// Names a picture after the wall clock in whole seconds, with a counter when the name is taken:
// "1000.jpg", then "1000-1.jpg", then "1000-2.jpg". Both the list and the draft's files are
// searched, since a file may exist that this page does not list, and a listed key may have lost
// its file.
std::string QPWritePage::newImageKey() const
{
    char base[64];
    std::snprintf(base, sizeof(base), "%.f", std::round(platform::wallClock().now()));
    std::string key = std::string(base) + ".jpg";
    // Two pictures of one second keep their own files.
    for (int n = 1; std::find(m_datasource.begin(), m_datasource.end(), key) != m_datasource.end() ||
                    !QPUtils::imageDraftPath(key, m_draftType).empty();
         ++n) {
        key = std::string(base) + "-" + std::to_string(n) + ".jpg";
    }
    return key;
}

void QPWritePage::storeImageBytes(const std::string& jpeg)
{
    const std::string key = newImageKey();
    // The file is written before the key is listed, because the reload loads each thumbnail from
    // the draft.
    QPUtils::saveImageToDraft(jpeg, key, m_draftType);
    m_datasource.push_back(key);
    m_tableView->reloadData();
}

void QPWritePage::deletePhoto(int row)
{
    if (row < 0 || row >= static_cast<int>(m_datasource.size())) return;
    // The file is deleted while the key can still be looked up; the erase then moves later
    // pictures up by one. The reload gives the cells their new rows: after row 0 is deleted, the
    // old row 1 answers as row 0.
    QPUtils::deleImageFromDraft(m_datasource[static_cast<size_t>(row)], m_draftType);
    m_datasource.erase(m_datasource.begin() + row);
    m_tableView->reloadData();
}

void QPWritePage::clickPhoto(int row, vk::ImageView* view)
{
    if (row < 0 || row >= static_cast<int>(m_datasource.size())) return;
    // The zoom loads the picture from the draft again; if it cannot be loaded, the tap does
    // nothing.
    vk::Image* image = QPUtils::loadImageFromDraft(m_datasource[static_cast<size_t>(row)], m_draftType);
    if (image) showPhotoZoom(image, view);
}

int QPWritePage::numberOfRows(vk::TableView*, int)
{
    // This hook runs each time the table asks for its row count, not only when the list has
    // changed.
    imagesListed();
    return static_cast<int>(m_datasource.size());
}

float QPWritePage::heightForRow(vk::TableView*, const vk::IndexPath&)
{
    return static_cast<float>(QPUIProperty::shareUIProperty()->left_menu_width());
}

vk::TableViewCell* QPWritePage::cellForRow(vk::TableView* table, const vk::IndexPath& path)
{
    auto* cell = dynamic_cast<QPSelectedPhotoCell*>(table->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = QPSelectedPhotoCell::initWithStyle(vk::TableViewCellStyle_Default, kCellIdentifier);
        cell->setSelectionStyle(vk::TableViewCellSelectionStyle_None);
        cell->setDelegate(this);
    }
    // A reused cell still carries its former row and picture, so both are set on every pass, and a
    // picture that fails to load clears the old one. The delegate is the same page each time and
    // is set just once.
    cell->setRow(path.row);
    vk::Image* image = nullptr;
    if (path.row >= 0 && path.row < static_cast<int>(m_datasource.size()))
        image = QPUtils::loadImageFromDraft(m_datasource[static_cast<size_t>(path.row)], m_draftType);
    cell->imgView()->setImage(image);
    return cell;
}

// ---- sending

bool QPWritePage::sendParameters(Json::Value* parameters)
{
    // Text is required even when pictures are attached, while a text of spaces alone passes. This
    // is the only case that returns false, and the user has been told by then.
    if (!m_textView || m_textView->text().empty()) {
        showDelayTip(this, QPUtils::loadString("s_content_empty_limit"));
        return false;
    }
    // A missing user gives an empty token here and not a failure, so the calling page has to check
    // the sign-in itself.
    const QPRef<QPCurrentUser>& user = QPDataCenter::shareDataCenter()->currentUser();
    *parameters = Json::Value(Json::objectValue);
    (*parameters)["token"] = user ? user->token : std::string();
    (*parameters)["content"] = m_textView->text();
    Json::Value paths(Json::arrayValue);
    for (const std::string& key : m_datasource) {
        // A listed image whose file is gone is left out.
        const std::string path = QPUtils::imageDraftPath(key, m_draftType);
        if (!path.empty()) paths.append(path);
    }
    if (!paths.empty()) (*parameters)["filePath"] = paths;
    // Joins everything that makes this post the same post: member 7 with the text "hi" and one
    // picture gives "7", "hi" and the path, split by newlines. Sending it unchanged keeps its key;
    // editing the text or adding a picture brings a new one.
    std::string contents = (user ? std::to_string(user->userId) : std::string()) + "\n" + m_textView->text();
    for (const Json::Value& path : paths) contents += "\n" + path.asString();
    (*parameters)["post_key"] = m_postKey.forPost(contents);
    return true;
}

// Ends a send in one of three ways: `created` runs on code 0, a refused token leads to the login,
// and any other code shows a tip. Text and pictures are not touched here, so after a failure the
// user can send again.
void QPWritePage::sendFinished(int code, const std::string& errorMsg, bool cancelOnRefusal,
                               const std::function<void()>& created)
{
    // The calls below may pop this page, as the reply page's `created` does through clickBack(),
    // so the guard is taken before any of them.
    vk::CallGuard guard(this);
    m_sending = false;
    hideLoading(this);
    if (code == 0) {
        created();
    } else if (code == kTokenRefusedCode) {
        // With the user forgotten, the next send sees that nobody is signed in and does not reuse
        // the refused token.
        QPDataCenter::shareDataCenter()->clearCurrentUser();
        if (cancelOnRefusal) QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
        hideKeyboard();
        if (LoginDelegate* login = loginDelegate()) login->willLogin(this);
    } else {
        // A refusal without a message is still told.
        showDelayTip(this, errorMsg.empty() ? QPUtils::loadString("s_post_failed") : errorMsg);
    }
}

void QPWritePage::clickBack(cocos2d::CCObject*)
{
    // Requests are cancelled before the pop, so no answer is delivered to a page that has left the
    // stack.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    hideLoadingWheel(this);
    if (auto* stack = dynamic_cast<QPStackView*>(superview())) stack->popView();
}

}  // namespace qp
