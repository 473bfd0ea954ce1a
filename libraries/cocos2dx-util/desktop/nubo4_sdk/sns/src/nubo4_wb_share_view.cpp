/*
 * Runs the panel in which a user writes a social network post, together with a full-screen preview
 * of the attached picture. show() builds the panel and registers for keyboard and friend-picked
 * notifications; typing feeds a character count that decides whether sending is allowed. Sending,
 * friend fetches and authorisation go out through a retained helper object, and their replies come
 * back to the view as delegate calls. hide() sets m_gone, which makes the handlers for sending,
 * mentions and replies return early, and leave() then drops the helper and detaches the view. The
 * image and any starting text have to be in place before show().
 */
#include "nubo4/nubo4_wb_share_view.h"

#include <algorithm>
#include <cmath>

#include <json/json.h>

#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_auth_view.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_sns_ui.h"
#include "nubo4/nubo4_wb_friends_view.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/window.h"

namespace nubo4 {

namespace {

float theme(const std::string& key)
{
    return static_cast<float>(Nubo4SNSTheme::intValue(key));
}

void showAlert(const std::string& key, vk::AlertViewDelegate* delegate)
{
    vk::AlertView::create("", Nubo4SDKUtils::loadString(key), delegate, Nubo4SDKUtils::loadString("nubo4_string_ok"))
        ->show();
}

vk::View* container()
{
    return Nubo4SNSUtils::snsContainerView();
}

// Both codes get the same answer from the callers: the user is sent through authorisation instead
// of being shown a failure alert.
bool isTokenError(int code)
{
    return code == kErrorSnsTokenExpired || code == kErrorSnsTokenRevoked;
}

// A failed post with this code gets its own alert text instead of the general failure one.
constexpr int kErrorSnsDuplicate = 110502;

}  // namespace

// ---- the preview ----

Nubo4WBThumbnailView* Nubo4WBThumbnailView::initWithView(vk::View* parentView, int)
{
    // The preview is returned autoreleased, so a caller that wants it to outlive the current pool
    // has to retain it, as onThumbnail() does.
    auto* preview = new Nubo4WBThumbnailView();
    preview->m_parentView.set(parentView);
    preview->autorelease();
    return preview;
}

Nubo4WBThumbnailView::~Nubo4WBThumbnailView()
{
    // show() took its own reference to this view, so it has to be both detached from the container
    // and released here.
    if (m_view) {
        m_view->removeFromSuperview();
        m_view->release();
    }
    if (m_image) m_image->release();
}

void Nubo4WBThumbnailView::setPreviewImage(vk::Image* image)
{
    // The new image is retained before the old one is released, so passing the image already held
    // can't free it in between. Null just clears the picture.
    if (image) image->retain();
    if (m_image) m_image->release();
    m_image = image;
}

// The picture area is the view less 5 points on each side: a view of 320 by 480 gives a rectangle
// at (5, 5) of 310 by 470. Sides under 10 points give a size of zero instead of a negative one,
// and so does a view not yet created.
vk::Rect Nubo4WBThumbnailView::fullFrame() const
{
    const vk::Size size = m_view ? m_view->bounds().size : vk::Size();
    return vk::Rect(5, 5, std::max(0.f, size.width - 10), std::max(0.f, size.height - 10));
}

void Nubo4WBThumbnailView::show(bool animated)
{
    vk::View* host = container();
    if (!host) return;
    if (!m_view) {
        m_view = vk::View::create();
        m_view->retain();
    }
    const vk::Rect bounds(0, 0, host->bounds().size.width, host->bounds().size.height);
    m_view->setFrame(bounds);
    m_view->setBackgroundColor(vk::Color::clear());
    m_view->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    vk::Button* control = vk::Button::create(bounds);
    // The button covers the whole view, so a touch anywhere, on the picture or beside it, closes
    // the preview.
    control->setClipsToBounds(true);
    control->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    control->addTarget(this, menu_selector(Nubo4WBThumbnailView::onTouch), vk::ControlEvent_TouchUpInside);
    // The back key shrinks the picture as a touch does; the compose view under it stays.
    control->setAnswersBack(true);
    m_view->addSubview(control);
    m_imageView = vk::ImageView::create(fullFrame(), m_image);
    m_imageView->setContentMode(vk::ContentMode_ScaleAspectFit);
    m_imageView->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    // The picture lies on top of the button and must not take the touches meant for it.
    m_imageView->setUserInteractionEnabled(false);
    control->addSubview(m_imageView);
    host->addSubview(m_view);
    if (!animated) return;
    // The image view was created at its final frame, which is what an unanimated call keeps. For
    // the animation it is put back over the thumbnail first and then grows from there.
    m_imageView->setFrame(m_thumbnailFrame);
    vk::ImageView* image = m_imageView;
    const vk::Rect full = fullFrame();
    vk::animate(kMoveSeconds, [image, full] { image->setFrame(full); });
}

void Nubo4WBThumbnailView::hide(bool animated)
{
    if (!m_view || !m_view->superview()) return;
    if (!animated || !m_imageView) {
        m_view->removeFromSuperview();
        return;
    }
    // The animation blocks capture these locals and not the preview object, because onThumbnail()
    // may release the preview while the picture is still shrinking. The extra retain keeps the
    // view alive until the completion block has detached it.
    vk::ImageView* image = m_imageView;
    vk::View* view = m_view;
    const vk::Rect thumbnail = m_thumbnailFrame;
    view->retain();
    vk::animate(
        kMoveSeconds, [image, thumbnail] { image->setFrame(thumbnail); },
        [view](bool) {
            view->removeFromSuperview();
            view->release();
        });
}

void Nubo4WBThumbnailView::onTouch(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    hide(true);
}

// ---- the compose view ----

Nubo4WBShareView* Nubo4WBShareView::newInstance(const std::string& snsType, const std::string& snsName)
{
    auto* view = new Nubo4WBShareView();
    view->m_snsId = snsType;
    view->m_snsName = snsName;
    // The helper is retained for the life of the view; leave() gives it up, or the destructor does
    // if the view was never taken down that way.
    view->m_snsHelper = Nubo4SnsHelper::helper();
    view->m_snsHelper->retain();
    view->m_landscape = Nubo4SDKUtils::isOrientationLandscape();
    view->autorelease();
    return view;
}

Nubo4WBShareView::~Nubo4WBShareView()
{
    vk::NotificationCenter::shared().removeObserver(this);
    vk::Animator::shared().removeTickers(this);
    // leave() sets this pointer to null, so the helper is released here just for a view that goes
    // away without having been hidden.
    if (m_snsHelper) {
        m_snsHelper->cancelAllConnections();
        m_snsHelper->release();
    }
    if (m_thumbnail) m_thumbnail->release();
    if (m_image) m_image->release();
}

void Nubo4WBShareView::setImage2Share(vk::Image* image)
{
    // Retaining first makes it harmless to set the same image twice. The view keeps its own
    // reference until the destructor.
    if (image) image->retain();
    if (m_image) m_image->release();
    m_image = image;
}

// Gives null before the panel is built and for buttons that were left out, such as the thumbnail
// of a post without a picture, so callers have to test the result.
vk::Button* Nubo4WBShareView::button(int tag) const
{
    return m_container ? dynamic_cast<vk::Button*>(m_container->viewWithTag(tag)) : nullptr;
}

bool Nubo4WBShareView::show(bool animated)
{
    vk::View* host = container();
    if (!host) {
        NUBO4_LOG_DEBUG("no SNS container view: the compose view is not shown");
        return false;
    }
    // The limit must be known before buildPanel(), which ends by counting the starting text
    // against it.
    if (const auto info = Nubo4SnsHelper::getSNSInfoWithsnsType(m_snsId)) {
        m_charsLimit = info->charsLimit;
    } else {
        m_charsLimit = kDefaultCharsLimit;
    }
    // hide() fades the whole view to zero, so the opacity is set back here.
    setAlpha(1);
    buildPanel();
    host->addSubview(this);
    if (animated) {
        m_container->setAlpha(0);
        m_container->setScale(0.3f);
        // The times are fractions of the 0.46 second run: the panel overshoots to 1.1 at 0.2 s,
        // falls back to 0.9 at 0.33 s and settles at full size at the end.
        const std::vector<float> times{0, 0.2f / 0.46f, 0.33f / 0.46f, 1};
        vk::animateKeyframes(m_container, vk::KeyframeProperty_Scale, {0.3f, 1.1f, 0.9f, 1.0f}, times, 0.46);
        vk::animateKeyframes(m_container, vk::KeyframeProperty_Alpha, {0.f, 0.5f, 0.8f, 1.f}, times, 0.46);
    }
    auto& centre = vk::NotificationCenter::shared();
    // Earlier registrations are dropped first, so a repeated show() doesn't make each notification
    // arrive twice.
    centre.removeObserver(this);
    centre.addObserver(this, notification_selector(Nubo4WBShareView::keyboardWillShow),
                       vk::kKeyboardWillShowNotification);
    centre.addObserver(this, notification_selector(Nubo4WBShareView::keyboardWillHide),
                       vk::kKeyboardWillHideNotification);
    // The friends picker hands its choice back through this notification and not through a direct
    // call; setFriends() receives it.
    centre.addObserver(this, notification_selector(Nubo4WBShareView::setFriends), kSnsFriendPickedNotification);
    return true;
}

void Nubo4WBShareView::buildPanel()
{
    // The loop runs over a copy of the list because each removal changes the original. Clearing
    // first lets the panel be built again without stacking a second one on top.
    for (vk::View* old : std::vector<vk::View*>(subviews().begin(), subviews().end())) old->removeFromSuperview();
    vk::View* host = container();
    const vk::Rect bounds(0, 0, host->bounds().size.width, host->bounds().size.height);
    setFrame(bounds);
    setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    const bool tablet = Nubo4SDKUtils::isIpad();
    const float margin = tablet ? 20 : 8;

    // The overlay is added before the panel and so lies under it: touches beside the panel reach
    // blockerTouchesBegan().
    m_overlay = Nubo4UITouchEventBlocker::create(bounds);
    m_overlay->setBackgroundColor(vk::Color::black(0.45f));
    m_overlay->setAutoresizingMask(vk::Autoresizing_FlexibleSize);
    m_overlay->setDelegate(this);
    addSubview(m_overlay);

    m_container = Nubo4SNSUtils::createSharePanel(m_landscape);
    const float panelW = m_container->bounds().size.width;
    addSubview(m_container);
    const Json::Value& values = Nubo4SNSTheme::values();

    vk::Button* back = vk::Button::create();
    back->setTag(kTagBack);
    m_container->addSubview(back);
    Nubo4SNSUtils::setBackButton(back, values);
    back->addTarget(this, menu_selector(Nubo4WBShareView::onBack), vk::ControlEvent_TouchUpInside);
    back->setAnswersBack(true);

    vk::Label* title = vk::Label::create();
    m_container->addSubview(title);
    Nubo4SNSUtils::setTitleView(title, m_snsId, m_snsName, values);

    vk::Button* send = vk::Button::create();
    send->setTag(kTagSend);
    m_container->addSubview(send);
    Nubo4SNSUtils::setShareButton(send, m_snsId, values);
    send->addTarget(this, menu_selector(Nubo4WBShareView::onSend), vk::ControlEvent_TouchUpInside);

    const float contentY = theme("nubo4_sns_content_y");
    const float contentH = theme("nubo4_sns_content_height");
    // A background made for this network is preferred, and the common one is used when there is
    // none.
    vk::Image* contentBg = Nubo4SNSUtils::image("nubo4_content_bg_" + m_snsId);
    if (!contentBg) contentBg = Nubo4SNSUtils::image("nubo4_content_bg");
    m_textBackground = vk::ImageView::create(vk::Rect(margin, contentY, panelW - 2 * margin, contentH),
                                             Nubo4SDKUtils::createResizeableImageFromSourceImage(contentBg));
    // The resting frames of the text box, its background and the counter are remembered here;
    // shortenText() works from them when the keyboard comes and goes.
    m_textBackgroundFrame = m_textBackground->frame();
    m_container->addSubview(m_textBackground);

    // The text is inset by 6 points on each side of its background. With a panel 300 wide and a
    // margin of 8, the background starts at 8 and is 284 wide, and the text starts at 14 and is
    // 272 wide.
    m_textView = vk::TextView::create(vk::Rect(margin + 6, contentY, panelW - 2 * margin - 12, contentH - 12));
    m_textView->setBackgroundColor(vk::Color::clear());
    m_textView->setEditable(true);
    if (auto color = Nubo4SNSTheme::color("nubo4_sns_input_textcolor")) m_textView->setTextColor(*color);
    m_textView->setFont(Nubo4SNSTheme::font("nubo4_sns_input_fontsize"));
    m_textView->setDelegate(this);
    m_textFrame = m_textView->frame();
    m_container->addSubview(m_textView);

    const float counterX = panelW - margin - 30;
    const float row = contentY + contentH + 6;
    m_wordCount = vk::Label::create(vk::Rect(counterX, row, 30, 20));
    m_wordCount->setTextAlignment(vk::TextAlignment_Right);
    m_wordCount->setBackgroundColor(vk::Color::clear());
    m_wordCount->setFont(Nubo4SNSTheme::font("nubo4_sns_wordscount_fontsize"));
    m_wordCountFrame = m_wordCount->frame();
    m_container->addSubview(m_wordCount);

    vk::Image* setting = Nubo4SNSUtils::image("nubo4_setting_normal");
    // The size of the settings icon also sets the size of the thumbnail and the mention button,
    // which keeps the row even.
    const vk::Size size = setting ? Nubo4SDKUtils::imageSizeByScreenScale(setting->size()) : vk::Size(30, 30);
    // Whether the post goes out with a picture is settled here, when the panel is built. onSend()
    // reads this flag, so an image set after show() doesn't turn a text post into a picture post.
    m_hasPic = m_image != nullptr;
    if (m_hasPic) {
        vk::Button* thumbnail = vk::Button::create(vk::Rect(margin, row, size.width, size.height));
        thumbnail->setTag(kTagThumbnail);
        thumbnail->setBackgroundImage(m_image);
        thumbnail->setClipsToBounds(true);
        thumbnail->setBorderWidth(1);
        thumbnail->setBorderColor(vk::Color::white());
        thumbnail->addTarget(this, menu_selector(Nubo4WBShareView::onThumbnail), vk::ControlEvent_TouchUpInside);
        m_container->addSubview(thumbnail);
    }
    const bool mentions = Nubo4SNSUtils::isSnsCanAtFriend(m_snsId);
    if (mentions) {
        vk::Button* at = vk::Button::create(vk::Rect(counterX - (size.width + 15), row, size.width, size.height));
        at->setTag(kTagMention);
        at->setImage(Nubo4SNSUtils::image("nubo4_at_normal"));
        at->setBackgroundImage(Nubo4SNSUtils::image("nubo4_at_pressed"), vk::ControlState_Highlighted);
        at->addTarget(this, menu_selector(Nubo4WBShareView::onMention), vk::ControlEvent_TouchUpInside);
        m_container->addSubview(at);
    }
    // The buttons are placed leftwards from the counter, one icon width plus 15 points apart. With
    // the counter at 262 and icons 30 wide, mention sits at 217 and account at 172; on a network
    // without mentions, account moves up to 217.
    vk::Button* account =
        vk::Button::create(vk::Rect(counterX - (mentions ? 2 : 1) * (size.width + 15), row, size.width, size.height));
    account->setTag(kTagChangeAccount);
    account->setImage(setting);
    account->setBackgroundImage(Nubo4SNSUtils::image("nubo4_setting_pressed"), vk::ControlState_Highlighted);
    account->addTarget(this, menu_selector(Nubo4WBShareView::onChangeAccount), vk::ControlEvent_TouchUpInside);
    m_container->addSubview(account);

    // The old follow widgets were removed with the previous panel, so the pointers are cleared in
    // case this network has no follow row.
    m_followBox = nullptr;
    m_followText = nullptr;
    if (Nubo4SNSUtils::isSnsCanCreateFriendship(m_snsId)) buildFollowRow(row + size.height, panelW);

    // The text goes in before the count, so the counter and the send button match the starting
    // text from the first frame.
    m_textView->setText(m_status);
    calculateTextLength();
    fitView();
}

void Nubo4WBShareView::buildFollowRow(float y, float panelW)
{
    const bool tablet = Nubo4SDKUtils::isIpad();
    const Json::Value& separate = snsMember(Nubo4SNSTheme::values(), "nubo4_sns_use_follow_separateline");
    // The theme may give this switch as a boolean or as a whole number other than zero; a value of
    // another type means no line.
    if (separate.isBool() ? separate.asBool() : separate.isIntegral() && separate.asInt() != 0) {
        y += tablet ? 8 : 3;
        const float padding = theme("nubo4_sns_separateline_padding");
        vk::View* line = vk::View::create(vk::Rect(padding, y, std::max(0.f, panelW - 2 * padding), 2));
        line->setBackgroundColor(Nubo4SNSTheme::color("nubo4_sns_separateline_color").value_or(vk::Color::gray(0.7f)));
        m_container->addSubview(line);
    }
    y += tablet ? 6 : 4;
    vk::Image* normal = Nubo4SNSUtils::image("nubo4_checkbox_normal");
    const vk::Size box = normal ? Nubo4SDKUtils::imageSizeByScreenScale(normal->size()) : vk::Size(20, 20);
    // The box starts at x 0 because its real position depends on the width of the text, which is
    // measured further down.
    m_followBox = vk::Button::create(vk::Rect(0, y, box.width, box.height));
    m_followBox->setImage(normal);
    m_followBox->addTarget(this, menu_selector(Nubo4WBShareView::onFollow), vk::ControlEvent_TouchUpInside);
    // A description set for this network replaces the general follow text.
    const auto own = m_followDescription.find(m_snsId);
    const std::string text =
        own != m_followDescription.end() ? own->second : Nubo4SDKUtils::loadString("nubo4_string_follownubo4");
    m_followText = vk::Button::create();
    m_followText->setTitle(text);
    m_followText->setTitleFont(Nubo4SNSTheme::font("nubo4_sns_follow_fontsize"));
    m_followText->setTitleColor(Nubo4SNSTheme::color("nubo4_sns_follow_color").value_or(vk::Color::gray(0.3f)));
    m_followText->sizeToFit();
    m_followText->addTarget(this, menu_selector(Nubo4WBShareView::onFollow), vk::ControlEvent_TouchUpInside);
    const vk::Size textSize = m_followText->frame().size;
    // Box, gap of 10 and text are centred as one block. With a panel of 300, a box of 20 and text
    // of 150, the block is 180 wide, so the box starts at 60 and the text at 90.
    const float x = std::floor((panelW - (box.width + 10 + textSize.width)) / 2);
    m_followBox->setFrame(vk::Rect(x, y, box.width, box.height));
    m_followText->setFrame(
        vk::Rect(x + box.width + 10, y + (box.height - textSize.height) / 2, textSize.width, textSize.height));
    // Each newly built panel starts with the box unchecked, so following needs a deliberate tap.
    m_followChecked = false;
    m_container->addSubview(m_followBox);
    m_container->addSubview(m_followText);
}

void Nubo4WBShareView::fitView()
{
    // Puts the panel in its resting place in the middle of the container. The centre is rounded
    // down to whole points, so a width of 321 gives 160.
    vk::View* host = container();
    if (!host || !m_container) return;
    const vk::Size bounds = host->bounds().size;
    setFrame(vk::Rect(0, 0, bounds.width, bounds.height));
    m_container->setCenter(vk::Point(std::floor(bounds.width / 2), std::floor(bounds.height / 2)));
}

void Nubo4WBShareView::calculateTextLength()
{
    if (!m_textView) return;
    const std::string& text = m_textView->text();
    // May go below zero: with a limit of 140, a text counted as 150 leaves -10, which is shown in
    // red and blocks sending. Exactly 0 left may still be sent.
    m_charsLeft = m_charsLimit - snsTextLength(text);
    if (m_wordCount) {
        m_wordCount->setText(std::to_string(m_charsLeft));
        const vk::Color normal =
            Nubo4SNSTheme::color("nubo4_sns_wordscount_textcolor").value_or(vk::Color::gray(0.25f));
        m_wordCount->setTextColor(m_charsLeft < 0 ? vk::Color(1, 0, 0) : normal);
    }
    if (vk::Button* send = button(kTagSend)) {
        const bool enabled = m_charsLeft >= 0 && !text.empty();
        send->setEnabled(enabled);
        send->setTitleColor(enabled ? vk::Color::white() : vk::Color::gray(0.5f));
    }
}

void Nubo4WBShareView::setButtonsEnabled(bool enabled)
{
    // The buttons are found by walking the tags in order, so a new button is covered only if its
    // tag lies between these two. The follow row has no tags and stays usable.
    for (int tag = kTagBack; tag <= kTagThumbnail; ++tag) {
        if (vk::Button* b = button(tag)) b->setEnabled(enabled);
    }
    // The loop enables by tag alone, so the text is counted again to switch sending back off when
    // it is empty or too long.
    if (enabled) calculateTextLength();
}

bool Nubo4WBShareView::implements(vk::TextViewDelegate::Op op) const
{
    return op == vk::TextViewDelegate::Op_ShouldChangeText || op == vk::TextViewDelegate::Op_DidChange;
}

bool Nubo4WBShareView::textViewShouldChangeText(vk::TextView* view, vk::TextRange, const std::string& replacement)
{
    // Only a replacement that is exactly one line break counts as the return key. Pasted text such
    // as "a\nb" goes in with its break.
    if (replacement != "\n") return true;
    // The return key ends the editing (resigning tells the keyboard's observers).
    if (view) view->resignFirstResponder();
    return false;
}

void Nubo4WBShareView::textViewDidChange(vk::TextView*)
{
    calculateTextLength();
}

void Nubo4WBShareView::blockerTouchesBegan(const vk::Touch&)
{
    // A touch beside the panel puts the keyboard away but doesn't close the view, so no text is
    // lost by it.
    if (m_textView) m_textView->resignFirstResponder();
}

// ---- buttons ----

void Nubo4WBShareView::onBack(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    // The view is marked as gone before listeners hear of the cancellation, so replies arriving
    // from then on are ignored.
    hide(true);
    dispatchShareEvent(Nubo4SnsUI::kResultCancelled);
}

void Nubo4WBShareView::dispatchShareEvent(int code)
{
    Nubo4SnsUI::defaultInstance()->dispatchShareEvent(code);
}

void Nubo4WBShareView::onSend(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    // The buttons are still on screen during the fade, and once leave() has run there is no helper
    // left to send with.
    if (m_gone) return;
    m_textView->resignFirstResponder();
    const std::string text = m_textView->text();
    if (text.empty()) {
        showAlert("nubo4_string_empty_sharecontent", nullptr);
        return;
    }
    // The send button is normally disabled in these cases; the text is measured again here, so the
    // limit doesn't depend on the button's state.
    if (snsTextLength(text) > m_charsLimit) {
        showAlert("nubo4_string_wordslimit", nullptr);
        return;
    }
    Nubo4SnsUI::showLoading();
    // The buttons stay off until a failed reply turns them on again, which prevents a second post
    // while the first is under way.
    setButtonsEnabled(false);
    if (m_hasPic) {
        m_snsHelper->netUpdateStatusWithPic(m_snsId, text, m_latitude, m_longitude, m_image, this);
    } else {
        m_snsHelper->netUpdateStatus(m_snsId, text, m_latitude, m_longitude, this);
    }
    // The follow request goes out beside the post and doesn't wait for its result, so a failed
    // post doesn't undo it. An account set for this network takes precedence over the helper's own
    // choice.
    if (m_followChecked) {
        const auto uid = m_followUid.find(m_snsId);
        if (uid != m_followUid.end()) {
            m_snsHelper->netCreateFriendShips(m_snsId, uid->second, "", this);
        } else {
            m_snsHelper->netFollowNubo4Accounts(m_snsId, this);
        }
    }
}

void Nubo4WBShareView::onFollow(cocos2d::CCObject*)
{
    // Both the box and its text lead here, but the state is shown by the box picture alone.
    m_followChecked = !m_followChecked;
    if (m_followBox)
        m_followBox->setImage(
            Nubo4SNSUtils::image(m_followChecked ? "nubo4_checkbox_checked" : "nubo4_checkbox_normal"));
}

void Nubo4WBShareView::onThumbnail(cocos2d::CCObject* sender)
{
    auto* thumb = dynamic_cast<vk::View*>(sender);
    Nubo4WBThumbnailView* preview = Nubo4WBThumbnailView::initWithView(this, 0);
    // The new preview is retained before the old one is dropped. The old one goes without
    // animation so that two pictures don't overlap.
    preview->retain();
    if (m_thumbnail) {
        m_thumbnail->hide(false);
        m_thumbnail->release();
    }
    m_thumbnail = preview;
    // The image has to be set before show(), which builds its image view from it.
    preview->setPreviewImage(m_image);
    // The frame is converted into the coordinates of this view, which fills the container just as
    // the preview does, so the picture grows out of the thumbnail's place on screen.
    if (thumb) preview->setThumbnailFrame(thumb->convertRect(thumb->bounds(), this));
    preview->show(true);
}

void Nubo4WBShareView::onChangeAccount(cocos2d::CCObject*)
{
    vk::AlertView* alert = vk::AlertView::create("", Nubo4SDKUtils::loadString("nubo4_string_change_snsaccount"), this,
                                                 Nubo4SDKUtils::loadString("nubo4_string_ok"),
                                                 {Nubo4SDKUtils::loadString("nubo4_string_cancel")});
    // This view is the delegate of other alerts too; the tag tells alertViewDidDismiss() which one
    // was closed. Index 0 is the OK button.
    alert->setTag(kChangeAccountAlertTag);
    alert->show();
}

void Nubo4WBShareView::alertViewDidDismiss(vk::AlertView* alert, int buttonIndex)
{
    // Only the change-account question leads to an authorisation; the network notice ends here.
    if (m_gone || !alert || alert->tag() != kChangeAccountAlertTag || buttonIndex != 0) return;
    vk::CallGuard keep(this);
    Nubo4SnsUI::showLoading();
    m_snsHelper->authorize(m_snsId, this, 0);
}

// ---- replies ----

bool Nubo4WBShareView::onNubo4RequestPrepare(int)
{
    return true;
}

void Nubo4WBShareView::onNubo4RequestComplete(const Nubo4SDKResponse& response)
{
    vk::CallGuard keep(this);
    if (m_gone) return;
    const int id = response.requestId();
    // A follow reply can arrive before that of the post, so it must not take down the loading sign
    // the post still needs.
    if (id != kSnsRequestCreateFriendship) Nubo4SnsUI::hideLoading();
    if (id == kSnsRequestMutualFriends) {
        friendsPage(response);
        return;
    }
    if (id != kSnsRequestUpdateStatus && id != kSnsRequestUpdateStatusWithPic) return;
    if (response.success()) {
        Nubo4SnsUI::recordEvent("sdk_sns_sharing_success",
                                {{"sns", m_snsId}, {"media_type", id == kSnsRequestUpdateStatus ? "text" : "image"}});
        // The notice is put off with a zero delay instead of being shown from within the reply.
        // The buttons remain disabled meanwhile.
        Nubo4SnsUI::runAfter(this, 0, [this] { showSuccessNotice(); });
        return;
    }
    // Input comes back before the kind of error is looked at, so each of the failures below leaves
    // the text ready for another try.
    setButtonsEnabled(true);
    const int code = response.errorCode();
    // Authorisation starts at once, but its success handler doesn't send the post again: the text
    // stays in the box and the user presses send once more.
    if (isTokenError(code)) {
        Nubo4SnsUI::showLoading();
        m_snsHelper->authorize(m_snsId, this, 0);
    } else if (code == kErrorSnsDuplicate) {
        showAlert("nubo4_string_share_duplicate", nullptr);
    } else {
        showAlert("nubo4_string_share_failed", nullptr);
    }
}

void Nubo4WBShareView::showSuccessNotice()
{
    // The back button is disabled with the others, so a tap while the notice is up can't report a
    // cancellation for a post that went through.
    setButtonsEnabled(false);
    Nubo4SDKUtils::showInfo(this, Nubo4SDKUtils::loadString("nubo4_string_share_success"));
    Nubo4SnsUI::runAfter(this, kSuccessNoticeSeconds, [this] {
        vk::CallGuard keep(this);
        Nubo4SDKUtils::hideInfo(this);
        hide(true);
        dispatchShareEvent(Nubo4SnsUI::kResultPosted);
    });
}

// ---- account ----

void Nubo4WBShareView::processNubo4SnsAuth(const std::string&, const std::optional<std::string>& authUrl,
                                           Nubo4SnsAuthDelegate*, int)
{
    vk::CallGuard keep(this);
    Nubo4SnsUI::hideLoading();
    if (m_gone) return;
    // Without a page address there is nothing to open, so this is handled as a failed
    // authorisation.
    if (!authUrl) {
        onNubo4SnsAuthFailed(0);
        return;
    }
    // The view is hidden under the authorisation page, which also makes keyboardWillShow() ignore
    // the keyboard raised there. Each of the three outcomes below shows it again.
    setHidden(true);
    // The current account is noted before the page can change it, for the comparison in
    // onNubo4SnsAuthSuccess().
    m_lastUid = m_snsHelper->getUserIdBySnsType(m_snsId);
    Nubo4SnsAuthView* page = Nubo4SnsAuthView::newInstance();
    page->setUrl(*authUrl);
    page->setDelegate(this);
    page->setAuthTag(0);
    if (Nubo4SnsUI* ui = Nubo4SnsUI::existingInstance()) page->setParentView(ui->parentView());
    page->show();
}

void Nubo4WBShareView::onNubo4SnsAuthSuccess(int)
{
    Nubo4SnsUI::recordEvent("sdk_sns_auth_success", {{"sns", m_snsId}});
    setHidden(false);
    // The friends list belongs to one account and is dropped when another has signed in. Signing
    // in again with the same account keeps it.
    if (Nubo4SnsHelper::getAccessToken(m_snsId).value_or(Nubo4SNSAccessToken()).uid != m_lastUid) m_friends.reset();
}

void Nubo4WBShareView::onNubo4SnsAuthFailed(int)
{
    setHidden(false);
    if (vk::View* host = container()) {
        Nubo4SDKUtils::showInfo(host, Nubo4SDKUtils::loadString("nubo4_string_auth_failed"), 1.5);
    }
}

void Nubo4WBShareView::onNubo4SnsAuthCancelled(int)
{
    setHidden(false);
}

// ---- friends ----

void Nubo4WBShareView::onMention(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    if (m_gone) return;
    // Friends are looked for in memory, then in the stored cache, then on the network.
    if (m_friends) {
        openFriendsPicker();
        return;
    }
    if (m_fetch) return;  // a fetch for the picker is under way
    const std::string uid = m_snsHelper->getUserIdBySnsType(m_snsId);
    const auto cached =
        snsCachedFriends(Nubo4SDKUtils::loadDataFromPersistence(snsFriendsCacheKey(m_snsId, uid), true));
    // With nothing stored, the picker has to wait: friendsPage() opens it when the last page has
    // arrived.
    if (!cached) {
        if (!Nubo4SDKUtils::checkNetwork(this)) return;
        Nubo4SnsUI::showLoading();
        startFriendsFetch(false);
        return;
    }
    // The stored list is shown at once. On Wi-Fi a fresh one is fetched behind it; the picker gets
    // its own copy, so the new list appears the next time it is opened.
    m_friends = *cached;
    if (Nubo4SDKUtils::currentNetworkType() == "wifi") startFriendsFetch(true);
    openFriendsPicker();
}

void Nubo4WBShareView::startFriendsFetch(bool background)
{
    m_fetch = std::make_unique<Nubo4FriendsFetch>();
    m_fetchInBackground = background;
    // The account is fixed at the start of the fetch, so the result is stored under the account it
    // was requested for even if another signs in before the last page.
    m_fetchUid = m_snsHelper->getUserIdBySnsType(m_snsId);
    m_snsHelper->netGetMutualFriends(m_snsId, Nubo4FriendsFetch::kPageSize, 0, this);
}

void Nubo4WBShareView::friendsPage(const Nubo4SDKResponse& response)
{
    // A page without a running fetch belongs to one already ended and is dropped.
    if (!m_fetch) return;
    if (!response.success()) {
        // The fetch is cleared before the error is handled, because onMention() refuses to start
        // while one exists. After a new authorisation the user taps mention again.
        m_fetch.reset();
        if (isTokenError(response.errorCode())) {
            m_snsHelper->authorize(m_snsId, this, kSnsRequestMutualFriends);
        } else {
            showAlert("nubo4_string_get_friends_failed", nullptr);
        }
        return;
    }
    // As long as addPage() gives a next position, another page is requested from there and nothing
    // is stored; an incomplete list therefore doesn't reach the cache.
    if (const auto next = m_fetch->addPage(response.response())) {
        m_snsHelper->netGetMutualFriends(m_snsId, Nubo4FriendsFetch::kPageSize, *next, this);
        return;
    }
    Json::Value stored(Json::objectValue);
    stored["friends"] = m_fetch->friends();
    Nubo4SDKUtils::saveDataToPersistence(snsFriendsCacheKey(m_snsId, m_fetchUid), &stored);
    const bool background = m_fetchInBackground;
    m_friends = m_fetch->friends();
    m_fetch.reset();
    // In the background case the picker was already opened from the cache, and a second one must
    // not appear on top.
    if (!background) openFriendsPicker();
}

void Nubo4WBShareView::openFriendsPicker()
{
    Nubo4WBFriendsView* picker =
        Nubo4WBFriendsView::newInstance(m_snsId, m_snsName, m_friends.value_or(Json::Value(Json::arrayValue)));
    picker->setPrevView(this);
    picker->setKeyboardShowingOnParentView(m_keyboardShowing);
    picker->show(false);
}

void Nubo4WBShareView::setFriends(const vk::Notification& notification)
{
    Json::Value info;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 20;
    std::string errors;
    const std::string text = notification.text(kSnsFriendInfoKey);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A notification whose text isn't valid JSON leaves the post as it is.
    if (!reader->parse(text.data(), text.data() + text.size(), &info, &errors) || !m_textView) return;
    const std::string updated = snsTextWithMention(m_textView->text(), snsMentionName(m_snsId, info));
    // If adding the mention changed nothing, the text isn't set again. Otherwise it is counted by
    // hand afterwards, as buildPanel() does after its own setText().
    if (updated == m_textView->text()) return;
    m_textView->setText(updated);
    calculateTextLength();
}

// ---- showing and hiding ----

void Nubo4WBShareView::keyboardWillShow(const vk::Notification& notification)
{
    // Further notifications while the panel is raised are ignored, so it keeps the position worked
    // out for the first.
    if (m_keyboardShowing || isHidden() || !m_container) return;
    const bool tablet = Nubo4SDKUtils::isIpad();
    // A tablet in portrait leaves the panel where it is.
    if (tablet && !m_landscape) return;
    m_keyboardShowing = true;
    // This is the panel's new centre. On a phone, a height of 240 gives 140 and so a top edge at
    // 20; a height of 180 gives the minimum of 120 and a top edge at 30.
    float y = tablet ? 215.f : std::max(120.f, m_container->frame().size.height / 2 + 20);
    vk::View* panel = m_container;
    const float x = panel->center().x;
    // The counter stays above the keyboard: the panel rises further (to the top at most), then
    // the text box is shortened (never below three lines' worth).
    float cut = 0;
    if (vk::Window* screen = window()) {
        const vk::Rect keyboard = notification.rect(vk::kKeyboardFrameEndKey);
        const float keyboardTop = screen->convertPoint(keyboard.origin, this).y;
        const float panelTop = y - panel->frame().size.height / 2;
        // The overlap is how far the counter, plus 2 points, reaches below the keyboard's top.
        // Take a panel 240 high with its top at 20, a counter ending at 200 and a keyboard
        // starting at 180: 202 less 160 is 42. The panel rises by 20 to the top edge, and the
        // remaining 22 are cut from the text box.
        const float over = m_wordCountFrame.maxY() + 2 - (keyboardTop - panelTop);
        const float rise = std::clamp(over, 0.f, std::max(0.f, panelTop));
        y -= rise;
        // At least 54 points of the background remain: one of 100 loses 46 at most, even if the
        // counter then stays partly covered.
        cut = std::clamp(over - rise, 0.f, std::max(0.f, m_textBackgroundFrame.size.height - 54));
    }
    vk::animate(0.3, [this, panel, x, y, cut] {
        panel->setCenter(vk::Point(x, y));
        shortenText(cut);
    });
}

void Nubo4WBShareView::shortenText(float cut)
{
    if (!m_textView || !m_textBackground || !m_wordCount) return;
    // The frames are computed from the resting ones and not from the current ones, so repeated
    // calls don't add up and a cut of 0 restores the layout. The counter moves up by the amount
    // the box loses.
    vk::Rect text = m_textFrame, background = m_textBackgroundFrame, count = m_wordCountFrame;
    text.size.height -= cut;
    background.size.height -= cut;
    count.origin.y -= cut;
    m_textView->setFrame(text);
    m_textBackground->setFrame(background);
    m_wordCount->setFrame(count);
}

void Nubo4WBShareView::keyboardWillHide(const vk::Notification&)
{
    // If the panel was not raised, it is still in its resting place and needs no animation.
    if (!m_keyboardShowing) return;
    m_keyboardShowing = false;
    vk::animate(0.3, [this] {
        fitView();
        shortenText(0);
    });
}

void Nubo4WBShareView::hide(bool animated)
{
    vk::CallGuard keep(this);
    if (m_gone) return;
    // Set before anything else, so a second call, or a reply arriving during the fade, finds the
    // view already closing.
    m_gone = true;
    // The observers go before the keyboard is dismissed; otherwise keyboardWillHide() would move
    // the panel back to the middle during the fade.
    vk::NotificationCenter::shared().removeObserver(this);
    if (m_textView) m_textView->resignFirstResponder();
    if (m_thumbnail) m_thumbnail->hide(false);
    if (!animated) {
        leave();
        return;
    }
    // This reference carries the view through the fade even if its owner lets go, and the
    // completion block gives it back after leave().
    retain();
    vk::animate(
        0.3, [this] { setAlpha(0); },
        [this](bool) {
            leave();
            release();
        });
}

void Nubo4WBShareView::leave()
{
    // Requests still running are cancelled: nobody hears their replies.
    vk::Animator::shared().removeTickers(this);
    m_fetch.reset();
    // A request held for a token keeps its receiver: the client goes with the view.
    if (Nubo4SnsHelper* helper = m_snsHelper) {
        // The member is cleared before the cancelling, so nothing reached from there can use or
        // release the helper again, and the destructor finds null.
        m_snsHelper = nullptr;
        helper->cancelAllConnections();
        helper->release();
    }
    // Detaching comes last because the parent's reference may be the last one left when hide()
    // wasn't animated.
    removeFromSuperview();
}

}  // namespace nubo4
