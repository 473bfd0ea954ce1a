/*
 * Shows a full-screen, paged picture viewer with a bar for creator, description, counts and
 * buttons. It keeps no picture list of its own: images() asks the data source each time, and
 * m_currIndex selects the picture that the bar and the buttons act on. Like and report requests
 * remember an album id rather than the index, because the page may turn before the reply comes.
 * Closing goes through remove(), which cancels the viewer's requests, detaches it and then tells
 * the delegate. Sharing, liking and reporting all need a signed-in user and otherwise lead to
 * askSignIn.
 */
#include "qp/qp_photo_view.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <json/value.h>

#include "CCCommon.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_panel_link.h"
#include "qp/qp_protocol_engine.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/button.h"
#include "vk/font.h"
#include "vk/gesture.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/text_input.h"

namespace qp {
namespace {

// The networks by their bit of snsFeatures: share code, bind code, chooser text key.
struct Network {
    // A mask within snsFeatures and also the argument by which share() finds its entry again.
    int bit;
    int shareCode;
    int bindCode;
    const char* key;
};
constexpr Network kNetworks[] = {
    {1, kSnsSinaWeibo, 0xff30002, "s_sinashare"},
    {2, kSnsTencentWeibo, 0xff30003, "s_tencentshare"},
    {4, kSnsQQZone, 0xff30001, "s_qzoneshare"},
};

std::string number(long long value)
{
    // The longest long long has 19 digits and a sign, so 32 characters hold it with its
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

vk::Image* bundleImage(const char* name)
{
    return QPImagePool::shareImagePool()->DOVAVImageForName(name);
}

float lineHeight(const std::optional<vk::Font>& font)
{
    // The sample holds a capital and a descender, so the height covers a full line; system font 17
    // serves when the theme gives no font.
    return vk::measureText("Xg", font.value_or(vk::Font::system(17))).height;
}

// A button with the bundle image as its background, at the image's size.
vk::Button* imageButton(const char* name)
{
    vk::Image* image = bundleImage(name);
    // A missing image gives a button of zero size instead of a null pointer, so callers can place
    // it unchecked. The casts cut the size to whole points: 31.5 becomes 31.
    const vk::Size size = image ? image->size() : vk::Size();
    vk::Button* button = vk::Button::create(vk::Rect(0, 0, static_cast<float>(static_cast<int>(size.width)),
                                                     static_cast<float>(static_cast<int>(size.height))));
    if (image) button->setBackgroundImage(image);
    return button;
}

}  // namespace

QPPhotoViewCell* QPPhotoViewCell::create(vk::Rect const& frame)
{
    auto* cell = new QPPhotoViewCell();
    cell->setFrame(frame);
    cell->autorelease();
    return cell;
}

QPPhotoView* QPPhotoView::initWithFrame(vk::Rect const&)
{
    // The frame argument is ignored; initUI sizes the viewer to the whole screen.
    auto* view = new QPPhotoView();
    view->initUI();
    view->autorelease();
    return view;
}

QPPhotoView::~QPPhotoView()
{
    // Pending replies hold this viewer weakly: they find nobody.
    releaseChooser();
    if (m_qpScollView) {
        // The scroll view calls back into this viewer, so both links are cut before the release in
        // case something else still holds it.
        m_qpScollView->setDataSource(nullptr);
        m_qpScollView->setDelegate(nullptr);
        m_qpScollView->release();
    }
}

void QPPhotoView::initUI()
{
    QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const vk::Size screen = QPUtils::getScreenSize();
    setFrame(vk::Rect(0, 0, screen.width, screen.height));
    m_screenWidth = screen.width;
    m_screenHeight = screen.height;
    setBackgroundColor(vk::Color::black());
    m_currIndex = 0;
    m_pageSpace = theme->photoview_page_space();

    m_qpScollView = QPScollView::create(bounds());
    // This reference belongs to the viewer and is the one the destructor releases.
    m_qpScollView->retain();
    m_qpScollView->setDelegate(this);
    m_qpScollView->setDataSource(this);
    addSubview(m_qpScollView);

    const float barHeight = static_cast<float>(theme->photoview_creator_height());
    m_creatorView = vk::View::create(vk::Rect(0, m_screenHeight - barHeight, m_screenWidth, barHeight));
    m_creatorView->setClipsToBounds(true);
    m_creatorView->setBackgroundColor(vk::Color::black(0.6f));
    addSubview(m_creatorView);

    const float headX = static_cast<float>(theme->photoview_creatorhead_spaceH());
    const float headW = static_cast<float>(theme->photoview_creatorhead_width());
    vk::View* headBox = vk::View::create(vk::Rect(headX, static_cast<float>(theme->photoview_creatorhead_spaceV()),
                                                  headW, static_cast<float>(theme->photoview_creatorhead_height())));
    headBox->setBackgroundColor(vk::Color::white());
    headBox->setCornerRadius(2);
    m_creatorView->addSubview(headBox);
    const vk::Size box = headBox->frame().size;
    // The picture is inset by 2 points, which leaves the white box as a rim: a 40 point wide box
    // holds a 36 point wide picture.
    m_headImageView = vk::ImageView::create(vk::Rect(2, 2, box.width - 4, box.height - 4));
    headBox->addSubview(m_headImageView);

    const float labelSpaceH = static_cast<float>(theme->photoview_label_spaceH());
    const float labelSpaceV = static_cast<float>(theme->photoview_label_spaceV());
    const float labelW = static_cast<float>(theme->photoview_label_width());
    const float labelH = static_cast<float>(theme->photoview_label_height());
    const float textX = headX + headW + labelSpaceH;
    const std::optional<vk::Font> nicknameFont = theme->photoview_nickname_font();
    m_nicknameLabel = vk::Label::create(vk::Rect(textX, labelSpaceV, labelW, labelH));
    if (nicknameFont) m_nicknameLabel->setFont(*nicknameFont);
    m_nicknameLabel->setTextColor(theme->photoview_nickname_fontcolor());
    m_nicknameLabel->setBackgroundColor(vk::Color::clear());
    m_creatorView->addSubview(m_nicknameLabel);

    m_timeLabel = vk::Label::create(vk::Rect(m_screenWidth - labelW - labelSpaceH, labelSpaceV, labelW, labelH));
    m_timeLabel->setTextAlignment(vk::TextAlignment_Right);
    if (std::optional<vk::Font> font = theme->photoview_time_font()) m_timeLabel->setFont(*font);
    m_timeLabel->setTextColor(theme->photoview_time_fontcolor());
    m_timeLabel->setBackgroundColor(vk::Color::clear());
    m_creatorView->addSubview(m_timeLabel);

    // The text starts one nickname line below the top spacing. Its width takes off the head and
    // two label spaces, so it ends labelSpaceH short of the right edge of the screen.
    m_commnet = vk::TextView::create(vk::Rect(textX, lineHeight(nicknameFont) + labelSpaceV,
                                              m_screenWidth - headX - headW - 2 * labelSpaceH,
                                              static_cast<float>(theme->photoview_label_comment_height())));
    m_commnet->setEditable(false);
    if (std::optional<vk::Font> font = theme->photoview_comment_font()) m_commnet->setFont(*font);
    m_commnet->setTextColor(theme->photoview_comment_fontcolor());
    m_commnet->setBackgroundColor(vk::Color::clear());
    m_creatorView->addSubview(m_commnet);

    const float space = static_cast<float>(theme->photoview_btn_space());
    const float bottom = static_cast<float>(theme->photoview_btn_bottom_space());
    const std::optional<vk::Font> titleFont = theme->photoview_btntitle_font();
    // Places a button in the bar's own coordinates, with its lower edge the bottom space above the
    // bar's end whatever its height.
    auto place = [&](vk::Button* button, float x) {
        vk::Rect frame = button->frame();
        frame.origin = vk::Point(x, barHeight - frame.size.height - bottom);
        button->setFrame(frame);
        m_creatorView->addSubview(button);
    };
    // The count label is a child of its button, so it moves along when the button is placed
    // elsewhere.
    auto countLabel = [&](vk::Button* button) {
        vk::Label* label = vk::Label::create(
            vk::Rect(static_cast<float>(theme->photoview_btnlabel_space()), 0,
                     static_cast<float>(theme->photoview_btnlabel_width()), button->frame().size.height),
            "0");
        label->setTextColor(vk::Color::white());
        label->setBackgroundColor(vk::Color::clear());
        if (titleFont) label->setFont(*titleFont);
        button->addSubview(label);
        return label;
    };
    m_downButton = imageButton("dislike_btn.png");
    // The buttons are laid out from the right edge. With a 480 point screen, 60 point buttons and
    // a space of 10, dislike sits at x 410, like at 340 and share at 270.
    place(m_downButton, m_screenWidth - (m_downButton->frame().size.width + space));
    m_downButton->addTarget(this, menu_selector(QPPhotoView::clickDownBtn), vk::ControlEvent_TouchUpInside);
    m_downLabel = countLabel(m_downButton);
    m_upButton = imageButton("like_btn.png");
    place(m_upButton, m_screenWidth - 2 * (m_upButton->frame().size.width + space));
    m_upButton->addTarget(this, menu_selector(QPPhotoView::clickUpBtn), vk::ControlEvent_TouchUpInside);
    m_upLabel = countLabel(m_upButton);
    m_shareButton = imageButton("share_btn.png");
    place(m_shareButton, m_screenWidth - 3 * space - 3 * m_shareButton->frame().size.width);
    m_shareButton->addTarget(this, menu_selector(QPPhotoView::clickShareBtn), vk::ControlEvent_TouchUpInside);

    vk::Button* report = imageButton("report_btn.png");
    const vk::Size reportSize = report->frame().size;
    // The margin from the left and top is half the button's height in whole points: a height of 31
    // gives 15.
    const float half = static_cast<float>(static_cast<int>(reportSize.height) / 2);
    report->setFrame(vk::Rect(half, half, reportSize.width, reportSize.height));
    // No member holds this button; reportButton() finds it again by this tag.
    report->setTag(kPhotoReportTag);
    report->setTitle("举报");
    if (titleFont) report->setTitleFont(*titleFont);
    report->addTarget(this, menu_selector(QPPhotoView::clickReportBtn), vk::ControlEvent_TouchUpInside);
    addSubview(report);
}

vk::Button* QPPhotoView::reportButton() const
{
    // The cast is needed because viewWithTag is not called on a const view; a result that is no
    // button comes back as null.
    return dynamic_cast<vk::Button*>(const_cast<QPPhotoView*>(this)->viewWithTag(kPhotoReportTag));
}

QPList<QPGameImage> QPPhotoView::images()
{
    QPPhotoDataSource* source = dataSource();
    // Without a data source the list is empty, so the callers' range checks end their work early.
    if (!source) return {};
    // Keeps the viewer alive while the data source runs, in case it lets go of the viewer during
    // the call.
    vk::CallGuard keep(this);
    return source->gameImageListForPhotoView(this);
}

QPRef<QPGameImage> QPPhotoView::currentImage()
{
    const QPList<QPGameImage> list = images();
    // Returns an empty reference for an index outside the list, which can happen when the source's
    // list shrinks while the viewer is open.
    if (m_currIndex < 0 || static_cast<size_t>(m_currIndex) >= list.size()) return {};
    return list[static_cast<size_t>(m_currIndex)];
}

QPCurrentUser* QPPhotoView::signedInUser()
{
    const QPRef<QPCurrentUser>& user = QPDataCenter::shareDataCenter()->currentUser();
    // No user and a user who is not logged in both give null, so callers need one check.
    return user && user->isLogined() ? user.get() : nullptr;
}

void QPPhotoView::reloadData()
{
    m_qpScollView->reloadData();
}

void QPPhotoView::show(int index)
{
    vk::CallGuard keep(this);
    // The index is set on both sides before the reload, so the pages are built around the wanted
    // picture.
    m_qpScollView->setCurrentPageIndex(index);
    m_currIndex = index;
    reloadData();
    // An index outside the list leaves the viewer off screen: with 3 pictures, show(3) reloads the
    // pages but never adds the view to a parent.
    if (index < 0 || static_cast<size_t>(index) >= images().size()) return;
    fillBar(index);
    if (vk::View* parent = QPUtils::parentView()) parent->addSubview(this);
}

void QPPhotoView::fillBar(int index)
{
    const QPList<QPGameImage> list = images();
    if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[static_cast<size_t>(index)]) return;
    // Holding a reference keeps the picture's data valid while the labels are filled, whatever
    // happens to the source's list.
    const QPRef<QPGameImage> image = list[static_cast<size_t>(index)];
    const QPRef<QPUser>& creator = image->creator;
    m_nicknameLabel->setText(creator ? creator->nickname : "");
    m_commnet->setText(image->description);
    m_upLabel->setText(number(image->likeCount));
    m_downLabel->setText(number(image->dislikeCount));
    m_timeLabel->setText(QPUtils::getFriendlyTime(static_cast<double>(image->ctime)));
    QPCurrentUser* user = QPDataCenter::shareDataCenter()->currentUser().get();
    if (vk::Button* report = reportButton()) {
        // Users cannot report their own picture, so the button is hidden there; it is shown again
        // for the next creator, since one button serves all pages.
        report->setHidden(creator && user && creator->userId == user->userId);
        // A reported picture only dims the button; a tap still arrives and clickReportBtn answers
        // it with a tip.
        const bool reported = QPDataCenter::shareDataCenter()->isReported(kPhotoReportTypeId, image->album_id);
        report->setAlpha(reported ? kReportedButtonAlpha : 1.0f);
    }
    if (creator) QPImagePool::shareImagePool()->loadImage(creator->headurl, m_headImageView);
}

void QPPhotoView::remove()
{
    // Leaving the superview may drop the last reference, and the delegate call at the end still
    // needs the viewer.
    vk::CallGuard keep(this);
    // Only this viewer's replies are dropped; the pages' lists stay as they are.
    QPProtocolEngine::shareQPProtocolEngine()->cancelAllReq(this);
    // A cancelled request brings no reply to likeDone, so the loading sign has to be taken down
    // here.
    if (m_loading) {
        m_loading = false;
        hideLoading(this);
    }
    removeFromSuperview();
    // The delegate is told last, when the viewer is already detached, and gets the index of the
    // picture shown at the end.
    if (QPPhotoViewDelegate* delegate = photoViewDelegate()) delegate->didRemovePhotoView(m_currIndex, this);
}

void QPPhotoView::askSignIn(bool closeFirst)
{
    // Callers go on to return through this object, and remove() may release it.
    vk::CallGuard keep(this);
    // closeFirst decides the order: true detaches the viewer before the login delegate runs, false
    // calls the delegate while the viewer is still on screen. The viewer closes in both cases,
    // even without a login delegate.
    if (closeFirst) remove();
    if (m_loginDelegate) m_loginDelegate->willLogin(this);
    if (!closeFirst) remove();
}

void QPPhotoView::tip(const std::string& text)
{
    showDelayTip(this, text);
}

// ---- like and dislike

void QPPhotoView::clickUpBtn(cocos2d::CCObject*)
{
    sendLike(1);
}

void QPPhotoView::clickDownBtn(cocos2d::CCObject*)
{
    sendLike(2);
}

void QPPhotoView::sendLike(int action)
{
    const QPRef<QPGameImage> image = currentImage();
    if (!image) return;
    QPCurrentUser* user = signedInUser();
    if (!user) {
        askSignIn(true);
        return;
    }
    m_loading = true;
    showLoading(this);
    // The reply carries no album id, so the picture is remembered here for likeDone to find.
    m_likeAlbum = image->album_id;
    Json::Value parameters(Json::objectValue);
    parameters["token"] = user->token;
    parameters["album_id"] = number(image->album_id);
    parameters["action"] = action == 1 ? "1" : "2";
    // The reply does not say which action it answers, so the choice of callback records it.
    if (action == 1) {
        QPProtocolEngine::shareQPProtocolEngine()->reqGamePicLike(parameters, this, &QPPhotoView::likeComplete);
    } else {
        QPProtocolEngine::shareQPProtocolEngine()->reqGamePicLike(parameters, this, &QPPhotoView::disLikeComplete);
    }
}

void QPPhotoView::likeComplete(int code, const std::string& message)
{
    likeDone(code, message, true);
}

void QPPhotoView::disLikeComplete(int code, const std::string& message)
{
    likeDone(code, message, false);
}

void QPPhotoView::likeDone(int code, const std::string& message, bool like)
{
    // The sign-in path and the data source may release the viewer while this reply is still being
    // handled.
    vk::CallGuard keep(this);
    m_loading = false;
    hideLoading(this);
    // This code is tested before the general failure, because it needs a new sign-in rather than a
    // tip with the message.
    if (code == kPhotoSignInAgainCode) {
        signInAgain();
        return;
    }
    // On any other failure the message is shown and the counts stay as they were.
    if (code != 0) {
        tip(message);
        return;
    }
    // The liked picture counts one more, on screen while it is the one shown; the store gives
    // the counts to its other list and to the cached first pages.
    const QPList<QPGameImage> list = images();
    // The search goes by album id, since the page may have turned or the list may have changed
    // since the request. A picture no longer listed is skipped without an update.
    auto liked = std::find_if(list.begin(), list.end(), [this](const QPRef<QPGameImage>& image) {
        return image && image->album_id == m_likeAlbum;
    });
    if (liked == list.end()) return;
    QPGameImage* image = liked->get();
    // The conditional yields the field itself, not a copy, so the increment reaches the picture: 5
    // likes become 6 and the dislikes stay.
    ++(like ? image->likeCount : image->dislikeCount);
    // After a page turn the labels belong to another picture, so they are rewritten only if the
    // counted one is still shown.
    if (currentImage().get() == image) {
        m_upLabel->setText(number(image->likeCount));
        m_downLabel->setText(number(image->dislikeCount));
    }
    QPDataCenter::shareDataCenter()->updateImageCounts(image->album_id, image->likeCount, image->dislikeCount);
}

void QPPhotoView::signInAgain()
{
    // The user is cleared before the login delegate is called, and the viewer closes after that
    // call.
    QPDataCenter::shareDataCenter()->clearCurrentUser();
    askSignIn(false);
}

// ---- report

void QPPhotoView::clickReportBtn(cocos2d::CCObject*)
{
    const QPRef<QPGameImage> image = currentImage();
    if (!image) return;
    QPCurrentUser* user = signedInUser();
    if (!user) {
        askSignIn(true);
        return;
    }
    // The checks run from sign-in to own picture to already reported, and the first that applies
    // ends the click, so no request is sent for it.
    if (image->creator && image->creator->userId == user->userId) {
        tip(QPUtils::loadString("s_report_error"));
        return;
    }
    if (QPDataCenter::shareDataCenter()->isReported(kPhotoReportTypeId, image->album_id)) {
        tip(QPUtils::loadString("s_report_already"));
        return;
    }
    // Remembered for reportComplete, which must mark the picture that was reported, not the one
    // shown when the reply comes.
    m_reportingId = image->album_id;
    Json::Value parameters(Json::objectValue);
    parameters["token"] = user->token;
    parameters["content"] = kPhotoReportContent;
    parameters["type"] = kPhotoReportType;
    parameters["type_id"] = number(image->album_id);
    QPProtocolEngine::shareQPProtocolEngine()->reqReport(parameters, this, &QPPhotoView::reportComplete);
}

void QPPhotoView::reportComplete(int code, const std::string& message)
{
    vk::CallGuard keep(this);
    if (code == kPhotoSignInAgainCode) {
        signInAgain();
    } else if (code == 0) {
        // The report is stored by album id, so fillBar dims the button whenever this picture is
        // shown again.
        QPDataCenter::shareDataCenter()->markReported(kPhotoReportTypeId, m_reportingId);
        const QPRef<QPGameImage> image = currentImage();
        vk::Button* report = reportButton();
        // Dims the button only while the reported picture is still on screen; the tip appears
        // either way.
        if (image && report && image->album_id == m_reportingId) report->setAlpha(kReportedButtonAlpha);
        tip(QPUtils::loadString("s_report_success"));
    } else {
        tip(message);
    }
}

// ---- share

void QPPhotoView::clickShareBtn(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    cocos2d::CCLog("%i", m_currIndex);
    if (!currentImage()) return;
    QPCurrentUser* user = signedInUser();
    if (!user) {
        // Signed out: sign in first; nothing is shared and no chooser opens.
        askSignIn(false);
        return;
    }
    const int features = user->snsFeatures();
    std::vector<std::string> titles;
    for (const Network& network : kNetworks) {
        // With no network bound, all three are offered, for binding. Otherwise only the bound ones
        // are: features 5 has bits 1 and 4, which gives Sina and QZone, while features 2 gives
        // Tencent alone.
        if (features == 0 || (features & network.bit)) titles.push_back(QPUtils::loadString(network.key));
    }
    // One bound network needs no choice and is shared to at once. With zero titles, as for
    // features 8, no bit matches and the click ends without effect.
    if (titles.size() < 2) {
        for (const Network& network : kNetworks) {
            if (features & network.bit) {
                share(network.bit);
                return;
            }
        }
        return;
    }
    // A chooser from an earlier click is let go first, so m_chooser holds one reference at most.
    releaseChooser();
    m_chooser = vk::AlertView::create("", "", this, QPUtils::loadString("s_cancel"), titles);
    // This reference is given back by releaseChooser, either on the answer or in the destructor.
    m_chooser->retain();
    m_chooser->show();
}

void QPPhotoView::share(int bit)
{
    vk::CallGuard keep(this);
    for (const Network& network : kNetworks) {
        if (network.bit != bit) continue;
        // The delegate gets the index before remove() closes the viewer. A bit that no entry has
        // falls through the loop, and the viewer stays open.
        if (m_shareDelegate) m_shareDelegate->shareImgWithType(m_currIndex, network.shareCode, m_sorttype);
        remove();
        return;
    }
}

void QPPhotoView::alertViewClickedButton(vk::AlertView* alert, int buttonIndex)
{
    vk::CallGuard keep(this);
    // The title and the cancel index are read before releaseChooser, which may destroy the alert.
    const std::string title = alert ? alert->buttonTitle(buttonIndex) : "";
    const bool cancel = !alert || buttonIndex == alert->cancelButtonIndex();
    // Only the current chooser is released here; an answer from an earlier one leaves the newer
    // reference alone.
    if (alert == m_chooser) releaseChooser();
    // The chooser of a viewer that closed meanwhile, or of a picture gone from the list.
    if (cancel || !superview() || !currentImage()) return;
    const Network* chosen = nullptr;
    for (const Network& network : kNetworks) {
        // The button is matched by its text, because its position depends on which networks were
        // offered: with features 5, the second button is QZone, the third table entry.
        if (title == QPUtils::loadString(network.key)) {
            chosen = &network;
            break;
        }
    }
    if (!chosen) return;
    QPCurrentUser* user = signedInUser();
    // The user may have been signed out while the chooser was open, so the state is read again.
    if (!user) {
        askSignIn(false);
        return;
    }
    // The bound networks decide again at this point: any bound network means share, none means
    // bind.
    if (user->snsFeatures() != 0) {
        share(chosen->bit);
        return;
    }
    // Nothing bound yet: bind the network chosen.
    if (m_loginDelegate) m_loginDelegate->willBindSns(chosen->bindCode);
    remove();
}

void QPPhotoView::releaseChooser()
{
    if (!m_chooser) return;
    vk::AlertView* chooser = m_chooser;
    // The member is cleared before the release, so a call that comes back in during it finds
    // nothing to release twice.
    m_chooser = nullptr;
    chooser->release();
}

// ---- pages

int QPPhotoView::numberOfPagesInQPScollView(QPScollView*)
{
    return static_cast<int>(images().size());
}

vk::Size QPPhotoView::sizeForPageInQPScollView(QPScollView*)
{
    // A page is wider than the screen by the page space, and the picture sits in its middle. With
    // a 480 point screen and a space of 20, pages are 500 wide, pictures start at 10, and
    // neighbours are 20 apart.
    return vk::Size(m_screenWidth + static_cast<float>(m_pageSpace), m_screenHeight);
}

vk::View* QPPhotoView::cellForPageAtIndex(QPScollView* view, int index)
{
    // The pool may be empty, in which case the null result leads to a new cell below.
    auto* cell = dynamic_cast<QPPhotoViewCell*>(view->dequeueReusableCell());
    const auto newPicture = [this](vk::ScrollView* zoom) {
        vk::ImageView* picture = vk::ImageView::create(vk::Rect(0, 0, m_screenWidth, m_screenHeight));
        // Centred content keeps the picture at its own size instead of stretching it to the
        // screen.
        picture->setContentMode(vk::ContentMode_Center);
        zoom->insertSubview(picture, 0);  // the view that zooms is the first subview
        return picture;
    };
    if (cell) {
        // A page from the pool gets a picture view of its own: nothing of its former picture
        // shows, and a load still under way for the old one fills a view nobody shows.
        cell->scrollView()->setZoomScale(1.0f);
        cell->scrollView()->setContentOffset(vk::Point(0, 0));
        cell->imageView()->removeFromSuperview();
        cell->setImageView(newPicture(cell->scrollView()));
    } else {
        cell = QPPhotoViewCell::create(vk::Rect(0, 0, m_screenWidth + static_cast<float>(m_pageSpace), m_screenHeight));
        vk::ScrollView* zoom =
            vk::ScrollView::create(vk::Rect(static_cast<float>(m_pageSpace / 2), 0, m_screenWidth, m_screenHeight));
        zoom->setMinimumZoomScale(1.0f);
        zoom->setMaximumZoomScale(2.0f);
        // The viewer answers viewForZooming for this scroll view, which names the view to scale.
        zoom->setDelegate(this);
        cell->addSubview(zoom);
        cell->setScrollView(zoom);
        cell->setImageView(newPicture(zoom));
        // Added only to a new cell: a reused one still has its recognizer, and a second would call
        // clickPhotoView twice for one tap.
        cell->addGestureRecognizer(vk::TapGestureRecognizer::create(
            this, static_cast<vk::GestureRecognizer::Action>(&QPPhotoView::clickPhotoView)));
    }
    // The tag follows the page index on every use, so didScrollToPage can find the neighbouring
    // pages by number.
    cell->scrollView()->setTag(kPhotoZoomTagBase + index);
    const QPList<QPGameImage> list = images();
    // An index outside the list or an empty entry gives a page without a picture, never a null
    // cell.
    if (index >= 0 && static_cast<size_t>(index) < list.size() && list[static_cast<size_t>(index)]) {
        QPImagePool::shareImagePool()->loadImage(list[static_cast<size_t>(index)]->urlString, cell->imageView());
    }
    return cell;
}

void QPPhotoView::didScrollToPage(int index, QPScollView* view)
{
    m_currIndex = index;
    // A page that was just left goes back to normal size. A neighbour without a built cell is not
    // found and is skipped.
    auto reset = [this](int page) {
        if (auto* zoom = dynamic_cast<vk::ScrollView*>(viewWithTag(kPhotoZoomTagBase + page))) zoom->setZoomScale(1.0f);
    };
    if (index > 0) reset(index - 1);
    // The ends have one neighbour only: with 3 pages, arriving at index 2 resets page 1 and
    // nothing else.
    if (index < view->pageCount() - 1) reset(index + 1);
    fillBar(index);
}

vk::View* QPPhotoView::viewForZooming(vk::ScrollView* scrollView)
{
    // newPicture inserts the picture at position 0, so the first subview is the picture; an empty
    // scroll view gives null, which means nothing zooms.
    return scrollView->subviews().empty() ? nullptr : scrollView->subviews().front();
}

void QPPhotoView::clickPhotoView(vk::GestureRecognizer*)
{
    remove();
}

bool QPPhotoView::backKey()
{
    // The base class gets the key first, and the viewer closes only if it was not used there. The
    // result is true either way, so the key does not travel on to the pages beneath.
    if (vk::View::backKey()) return true;
    remove();
    return true;
}

void QPPhotoView::touchesBegan(const vk::Touch&)
{
    // The touch is only logged; closing on a tap is the work of the recognizer on each cell.
    cocos2d::CCLog("click  sub children....");
}

}  // namespace qp
