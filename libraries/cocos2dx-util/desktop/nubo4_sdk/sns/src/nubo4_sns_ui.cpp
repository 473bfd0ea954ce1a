/*
 * Takes one share, or one standalone authorisation, from request to result through a single
 * reference-counted instance. A share stores its text, picture and position in m_values, loads the
 * list of services, picks one and opens the share page, with a detour through an authorisation
 * page when the service is not yet authorised. Standalone authorisation uses the same helper
 * callback but carries its own tag and reports to the delegate handed in. m_task tells the alert
 * handler which of the two is running. Reporting a share result also gives up the instance, so
 * methods that can lead there hold a CallGuard on themselves.
 */
#include "nubo4/nubo4_sns_ui.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "nubo4/nubo4_log_center.h"
#include "nubo4/nubo4_overlays.h"
#include "nubo4/nubo4_sdk_features.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "nubo4/nubo4_sns_auth_view.h"
#include "nubo4/nubo4_sns_theme.h"
#include "nubo4/nubo4_wb_share_view.h"
#include "platform/platform.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"

namespace nubo4 {

namespace {

// Owns the reference made by new. Both purge and dispatchShareEvent give it up, and each clears
// this pointer before releasing.
Nubo4SnsUI* s_instance = nullptr;  // retained

// Text is looked up by key. The tag is what alertViewDidDismiss later uses to choose a result, and
// with a null delegate the dismissal is not reported here.
void showAlert(const std::string& key, vk::AlertViewDelegate* delegate, int tag)
{
    vk::AlertView* alert = vk::AlertView::create("", Nubo4SDKUtils::loadString(key), delegate,
                                                 Nubo4SDKUtils::loadString("nubo4_string_ok"));
    alert->setTag(tag);
    alert->show();
}

}  // namespace

// Builds the instance on first use, and builds a fresh one after purge or a delivered share
// result. Follow accounts and delegates set on the old instance do not carry over, so do not keep
// the pointer across a finished share.
Nubo4SnsUI* Nubo4SnsUI::defaultInstance()
{
    if (!s_instance) s_instance = new Nubo4SnsUI();
    return s_instance;
}

// Returns null when there is no instance, for callers that must not create one just by asking.
Nubo4SnsUI* Nubo4SnsUI::existingInstance()
{
    return s_instance;
}

// The static pointer is cleared before the release, so code reached from the destructor cannot
// pick up an instance that is being destroyed.
void Nubo4SnsUI::purge()
{
    Nubo4SnsUI* instance = s_instance;
    s_instance = nullptr;
    if (instance) instance->release();
}

// The lambda looks up the instance when it is called, not when it is installed, so it keeps
// working after the present instance has been released.
void Nubo4SnsUI::installStandaloneAuthorizer()
{
    Nubo4SnsHelper::setStandaloneAuthorizer([](const std::string& snsType, Nubo4SnsAuthDelegate* delegate, int tag) {
        defaultInstance()->authorize(snsType, delegate, tag);
    });
}

Nubo4SnsUI::Nubo4SnsUI()
{
    m_snsHelper = Nubo4SnsHelper::helper();
    m_snsHelper->retain();
}

Nubo4SnsUI::~Nubo4SnsUI()
{
    // Delayed calls registered with this object as owner are dropped first, before the members
    // they might use go away.
    vk::Animator::shared().removeTickers(this);
    clearValues();
    // Cancels its requests: nobody hears their replies.
    if (m_snsHelper) m_snsHelper->release();
}

// Gives up the reference startShare took on the picture, then replaces the whole struct so that no
// released pointer stays behind. Calling it with nothing stored does no harm.
void Nubo4SnsUI::clearValues()
{
    if (m_values.pic) m_values.pic->release();
    m_values = Nubo4ShareValues();
}

void Nubo4SnsUI::setFontName(const std::string& family)
{
    Nubo4SNSTheme::setFontName(family);
}

void Nubo4SnsUI::showLoading()
{
    if (vk::View* container = Nubo4SNSUtils::snsContainerView()) Nubo4SDKUtils::showLoading(container);
}

void Nubo4SnsUI::hideLoading()
{
    if (vk::View* container = Nubo4SNSUtils::snsContainerView()) Nubo4SDKUtils::hideLoading(container);
}

void Nubo4SnsUI::recordEvent(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    platform::secondAnalyticsSdk().event(name, attributes);
}

// Runs the call once after the delay, driven by the animator's ticks. Returning true keeps waiting
// and false ends it. With a delay of 0.5 and steps of 0.25 the count reads 0, 0.25, 0.5 and the
// call runs on the third tick; a delay of 0 runs on the first. Removing the owner's tickers
// cancels it.
void Nubo4SnsUI::runAfter(cocos2d::CCObject* owner, double seconds, std::function<void()> call)
{
    // Shared rather than captured by value, because the lambda is not mutable and copies of it
    // must go on with the same count. The -1 marks that no tick has come yet.
    auto elapsed = std::make_shared<double>(-1);
    vk::Animator::shared().addTicker(owner, [elapsed, seconds, call = std::move(call)](double step) {
        // The first tick is the next pass; the delay counts from there.
        *elapsed = *elapsed < 0 ? 0 : *elapsed + step;
        // The small tolerance keeps rounding in the summed steps from costing an extra tick.
        if (*elapsed + 1e-9 < seconds) return true;
        call();
        return false;
    });
}

// ---- sharing ----

void Nubo4SnsUI::shareText(const std::string& text, float latitude, float longitude)
{
    startShare(text, nullptr, latitude, longitude);
}

void Nubo4SnsUI::shareImage(const std::string& text, vk::Image* image, float latitude, float longitude)
{
    startShare(text, image, latitude, longitude);
}

void Nubo4SnsUI::shareText(const std::string& snsType, const std::string& text, float latitude, float longitude)
{
    // Must be set before startShare, which can reach chooseSns in the same call; a fixed type
    // makes chooseSns skip both the list and the sheet.
    m_fixedSnsType = snsType;
    startShare(text, nullptr, latitude, longitude);
}

void Nubo4SnsUI::shareImage(const std::string& snsType, const std::string& text, vk::Image* image, float latitude,
                            float longitude)
{
    m_fixedSnsType = snsType;
    startShare(text, image, latitude, longitude);
}

// An absent value leaves the earlier entry for that service as it was, so the uid and the
// description can be set in separate calls.
void Nubo4SnsUI::setFollowAccount(const std::string& snsType, const std::optional<std::string>& uid,
                                  const std::optional<std::string>& description)
{
    if (uid) m_followUid[snsType] = *uid;
    if (description) m_followDescription[snsType] = *description;
}

void Nubo4SnsUI::startShare(const std::string& text, vk::Image* image, float latitude, float longitude)
{
    // The steps below can end in dispatchShareEvent, which releases this object.
    vk::CallGuard keep(this);
    // Set ahead of the network check, since alertViewDidDismiss reads m_task to decide who hears
    // of a failure.
    m_task = kTaskShare;
    if (!Nubo4SDKUtils::checkNetwork(this)) return;
    clearValues();
    m_values.status = text;
    if (image) {
        // This reference is held until clearValues, which may be much later when the user has to
        // authorise first.
        image->retain();
        m_values.pic = image;
    }
    // Zero in either coordinate counts as no position: 0 and 30 store nothing, 10 and 30 store
    // both. The two are therefore set together or not at all.
    if (latitude != 0 && longitude != 0) {
        m_values.latitude = latitude;
        m_values.longitude = longitude;
    }
    Nubo4SDKFeatureNotifier::notifyFeatureImplemented(Nubo4SDKFeatures::kSns);
    const Json::Value list =
        Nubo4SDKUtils::loadPropertyList(Nubo4SDKUtils::bundleBySDKFeature(Nubo4SDKFeatures::kSns), "nubo4_sns_info");
    // The helper must have the list before chooseSns asks it for the infos.
    Nubo4SnsHelper::setSNSInofs(list);
    chooseSns();
}

// Decides how the service is picked: a fixed type wins, an empty or absent list ends the share
// with an alert, a single entry is taken without asking, and two or more bring up the sheet.
void Nubo4SnsUI::chooseSns()
{
    if (m_fixedSnsType) {
        nav2SharePage(*m_fixedSnsType);
        return;
    }
    const auto& infos = Nubo4SnsHelper::getSNSInfos();
    const size_t count = infos ? infos->size() : 0;
    if (count == 0) {
        hideLoading();
        // With no delegate on this alert, dismissing it does not produce a share result as well.
        showAlert("nubo4_string_share_failed", nullptr, 0);
        endShareWithoutResult();
        return;
    }
    if (count == 1) {
        nav2SharePage((*infos)[0].snsType);
        return;
    }
    showSnsChoice();
}

// Drops the pending share but, unlike dispatchShareEvent, tells no delegate and keeps the instance
// for another try.
void Nubo4SnsUI::endShareWithoutResult()
{
    clearValues();
    m_fixedSnsType.reset();
}

// May run twice for one share. An unauthorised service sends it to the helper and returns with
// m_values untouched; onNubo4SnsAuthSuccess then calls it again to open the page. The launch event
// is recorded on both passes.
void Nubo4SnsUI::nav2SharePage(const std::string& snsType)
{
    vk::CallGuard keep(this);
    m_selectedSnsType = snsType;
    recordEvent("sdk_sns_launch_sharing", {{"sns", snsType}});
    if (!Nubo4SnsHelper::isAuthorized(snsType)) {
        showLoading();
        // Tag 0 keeps the reply on the share path in processNubo4SnsAuth, which treats
        // kStandaloneAuthTag as the other case.
        m_snsHelper->authorize(snsType, this, 0);
        return;
    }
    hideLoading();
    Nubo4WBShareView* view = Nubo4WBShareView::newInstance(snsType, Nubo4SNSUtils::getSnsName(snsType));
    if (m_values.latitude && m_values.longitude) {
        view->setLatitude(*m_values.latitude);
        view->setLongitude(*m_values.longitude);
    }
    view->setImage2Share(m_values.pic);
    view->setStatus2Share(m_values.status.value_or(""));
    view->setFollowUid(m_followUid);
    view->setFollowDescription(m_followDescription);
    // Comes after the setters above because it empties the values they read and releases the
    // picture.
    clearValues();
    // When called from chooseSns, snsType refers to the string inside m_fixedSnsType, so it must
    // not be read after this reset.
    m_fixedSnsType.reset();
    view->show(true);
}

// ---- the SNS choice ----

void Nubo4SnsUI::showSnsChoice()
{
    vk::View* container = Nubo4SNSUtils::snsContainerView();
    const auto& infos = Nubo4SnsHelper::getSNSInfos();
    if (!container || !infos) return;
    // An earlier sheet goes first, so two are not stacked.
    removeSnsChoice();
    const bool tablet = Nubo4SDKUtils::isIpad();
    const float margin = tablet ? 80 : 30;
    const float spacing = tablet ? 40 : 25;
    const vk::Rect bounds(0, 0, container->bounds().size.width, container->bounds().size.height);

    Nubo4UITouchEventBlocker* overlay = Nubo4UITouchEventBlocker::create(bounds);
    overlay->setBackgroundColor(vk::Color::black(0.45f));
    overlay->setTag(kSheetTag);
    vk::View* plain = vk::View::create(bounds);
    overlay->addSubview(plain);

    const size_t n = infos->size();
    vk::Image* first = Nubo4SNSUtils::image("nubo4_sns_btn_" + (*infos)[0].snsType);
    // The first service's image sets the size of all buttons, with 57 by 57 when it cannot be
    // loaded.
    const vk::Size button = first ? Nubo4SDKUtils::imageSizeByScreenScale(first->size()) : vk::Size(57, 57);
    // On a phone with three buttons 57 wide this gives 30 + 3 * (57 + 25) = 276.
    const float panelW = margin + static_cast<float>(n) * (button.width + spacing);

    // The height of 100 is provisional; the real one is set once the names have been placed.
    vk::View* panel = Nubo4SNSUtils::createPanel(vk::Size(panelW, 100));

    vk::Label* title =
        vk::Label::create(vk::Rect(5, 5, panelW, tablet ? 40 : 20), Nubo4SDKUtils::loadString("nubo4_string_shareto"));
    title->setFont(vk::Font::bold(tablet ? 18 : 14));
    title->setTextColor(vk::Color::gray(0.3f));
    title->setTextAlignment(vk::TextAlignment_Center);
    panel->addSubview(title);
    const float titleBottom = title->frame().origin.y + title->frame().size.height;

    vk::View* separator = vk::View::create(vk::Rect(15, titleBottom, panelW - 30, 1));
    separator->setBackgroundColor(vk::Color::gray(0.9f, 0.7f));
    panel->addSubview(separator);

    const float rowY = titleBottom + 1 + (tablet ? 25 : 15);
    // Centres the row. The sum counts one spacing too many, so one is added back: (25 + 276 - 246)
    // / 2 = 27.5, and three buttons with two gaps take 221, leaving 27.5 on the right too.
    float x = (spacing + panelW - static_cast<float>(n) * (button.width + spacing)) / 2;
    float bottom = rowY + button.height;
    // Each name keeps an eighth of the spacing clear on both sides, so neighbours never touch.
    const float nameGap = spacing / 8;
    std::vector<vk::Label*> names;
    for (size_t i = 0; i < n; ++i) {
        const std::string& type = (*infos)[i].snsType;
        vk::Button* sns = vk::Button::create(vk::Rect(x, rowY, button.width, button.height));
        sns->setImage(Nubo4SNSUtils::image("nubo4_sns_btn_" + type));
        // The tag is the index into the infos, which onSnsButton uses to find the service again.
        sns->setTag(static_cast<int>(i));
        sns->addTarget(this, menu_selector(Nubo4SnsUI::onSnsButton), vk::ControlEvent_TouchUpInside);
        panel->addSubview(sns);
        const float nameH = tablet ? 30 : 20;
        vk::Label* name = vk::Label::create(vk::Rect(x - spacing / 2 + nameGap, rowY + button.height + (tablet ? 6 : 1),
                                                     button.width + spacing - 2 * nameGap, nameH),
                                            Nubo4SNSUtils::getSnsName(type));
        name->setTextColor(vk::Color::gray(0.4f));
        name->setFont(tablet ? vk::Font::bold(24) : vk::Font::system(14));
        name->setTextAlignment(vk::TextAlignment_Center);
        name->setAdjustsFontSizeToFitWidth(true);
        name->setMinimumFontSize(8);
        panel->addSubview(name);
        names.push_back(name);
        bottom = name->frame().origin.y + nameH;
        x += button.width + spacing;
    }
    // The names share the size of the one shrunk most.
    float nameSize = names.empty() ? 0 : names.front()->font().size;
    // All names are measured before any is changed, because the smallest size is known only after
    // the last one.
    for (vk::Label* name : names) nameSize = std::min(nameSize, name->layoutText().font.size);
    for (vk::Label* name : names) name->setFont(name->font().withSize(nameSize));
    const float panelH = bottom + (tablet ? 25 : 15);
    panel->setFrame(vk::Rect(std::floor((bounds.size.width - panelW) / 2),
                             std::floor((bounds.size.height - panelH) / 2), panelW, panelH));

    vk::Image* closeImage = Nubo4SDKUtils::loadImageAsQualityAutoFit("nubo4_close_commons_normal");
    const vk::Size close = closeImage ? Nubo4SDKUtils::imageSizeByScreenScale(closeImage->size()) : vk::Size(30, 30);
    // Hangs over the top right corner: a 30 by 30 button starts 12 inside the right edge, sticks
    // out 18 beyond it and rises 9 above the panel.
    vk::Button* closeButton = vk::Button::create(
        vk::Rect(panelW - close.width + 0.6f * close.width, -0.3f * close.height, close.width, close.height));
    closeButton->setImage(closeImage);
    if (vk::Image* pressed = Nubo4SDKUtils::loadImageAsQualityAutoFit("nubo4_close_commons_pressed")) {
        closeButton->setImage(pressed, vk::ControlState_Highlighted);
    }
    closeButton->addTarget(this, menu_selector(Nubo4SnsUI::onCloseChoice), vk::ControlEvent_TouchUpInside);
    closeButton->setAnswersBack(true);
    panel->addSubview(closeButton);

    plain->addSubview(panel);
    container->addSubview(overlay);
    Nubo4SDKUtils::showBounceAnim(panel);
}

void Nubo4SnsUI::removeSnsChoice()
{
    vk::View* container = Nubo4SNSUtils::snsContainerView();
    if (!container) return;
    while (vk::View* sheet = container->viewWithTag(kSheetTag)) {
        // The tag search may answer with the container itself, which must stay; without this check
        // the loop would remove it.
        if (sheet == container) break;
        sheet->removeFromSuperview();
    }
}

void Nubo4SnsUI::onSnsButton(cocos2d::CCObject* sender)
{
    vk::CallGuard keep(this);
    const auto* button = dynamic_cast<vk::View*>(sender);
    // The tag is read and the info copied before the sheet goes, since the button is part of that
    // sheet. A sender that is not a view, or an unknown index, just closes the sheet.
    const auto info = button ? Nubo4SnsHelper::getSNSInfoWithIndex(button->tag()) : std::nullopt;
    removeSnsChoice();
    if (info) nav2SharePage(info->snsType);
}

void Nubo4SnsUI::onCloseChoice(cocos2d::CCObject*)
{
    vk::CallGuard keep(this);
    removeSnsChoice();
    dispatchShareEvent(kResultCancelled);
}

// ---- results ----

void Nubo4SnsUI::dispatchShareEvent(int code)
{
    vk::CallGuard keep(this);
    // The delegate hears the result first and may call purge while doing so. The comparison below
    // then fails and the reference is not released twice. The guard keeps this object alive until
    // the method returns.
    if (Nubo4ShareDelegate* delegate = m_shareDelegate.get()) delegate->onNubo4ShareResult(code);
    if (s_instance == this) {
        s_instance = nullptr;
        release();
    }
}

// ---- authorisation ----

void Nubo4SnsUI::authorize(const std::string& snsType, Nubo4SnsAuthDelegate* authDelegate, int tag)
{
    vk::CallGuard keep(this);
    m_task = kTaskStandaloneAuth;
    // The delegate, its object and its tag are stored before the network check, because a
    // dismissed alert may need them in tellStandaloneFailed.
    m_standaloneDelegate = authDelegate;
    m_standaloneObject.set(dynamic_cast<cocos2d::CCObject*>(authDelegate));
    m_standaloneTag = tag;
    if (!Nubo4SDKUtils::checkNetwork(this)) return;
    showLoading();
    // The helper replies to this object under the internal tag; the caller's own tag waits in
    // m_standaloneTag and is passed on to the page.
    m_snsHelper->authorize(snsType, this, kStandaloneAuthTag);
}

Nubo4SnsAuthDelegate* Nubo4SnsUI::standaloneDelegate() const
{
    // An engine object that went is no delegate any more.
    if (dynamic_cast<cocos2d::CCObject*>(m_standaloneDelegate) && !m_standaloneObject.get()) return nullptr;
    return m_standaloneDelegate;
}

// Quietly does nothing when the delegate is gone or does not implement the failure call.
void Nubo4SnsUI::tellStandaloneFailed()
{
    Nubo4SnsAuthDelegate* delegate = standaloneDelegate();
    if (delegate && delegate->implements(Nubo4SnsAuthDelegate::Op_Failed))
        delegate->onNubo4SnsAuthFailed(m_standaloneTag);
}

// Receives the helper's answer for both tasks. Without an address the standalone case shows an
// alert whose dismissal reports the failure, while a share shows a short notice and ends without a
// result.
void Nubo4SnsUI::processNubo4SnsAuth(const std::string&, const std::optional<std::string>& authUrl,
                                     Nubo4SnsAuthDelegate*, int tag)
{
    vk::CallGuard keep(this);
    hideLoading();
    if (tag == kStandaloneAuthTag) {
        if (!authUrl) {
            showAlert("nubo4_string_network_error", this, kNetworkErrorAlertTag);
            return;
        }
        Nubo4SnsAuthView* page = Nubo4SnsAuthView::newInstance();
        page->setUrl(*authUrl);
        // The page reports straight to the caller's delegate here, whereas on the share path below
        // it reports to this object so that the share can go on.
        page->setDelegate(standaloneDelegate());
        page->setAuthTag(m_standaloneTag);
        page->setParentView(m_parentView.get());
        page->show();
        return;
    }
    if (!authUrl) {
        if (vk::View* container = Nubo4SNSUtils::snsContainerView()) {
            Nubo4SDKUtils::showInfo(container, Nubo4SDKUtils::loadString("nubo4_string_sns_not_bind"), 1.0);
        }
        endShareWithoutResult();
        return;
    }
    Nubo4SnsAuthView* page = Nubo4SnsAuthView::newInstance();
    page->setUrl(*authUrl);
    page->setDelegate(this);
    page->setAuthTag(0);
    page->setParentView(m_parentView.get());
    page->show();
}

void Nubo4SnsUI::onNubo4SnsAuthSuccess(int)
{
    vk::CallGuard keep(this);
    recordEvent("sdk_sns_auth_success", {{"sns", m_selectedSnsType}});
    // The callback brings only a tag, so the service comes from m_selectedSnsType; the text and
    // picture are still waiting in m_values.
    nav2SharePage(m_selectedSnsType);
}

void Nubo4SnsUI::onNubo4SnsAuthFailed(int)
{
    vk::CallGuard keep(this);
    if (vk::View* container = Nubo4SNSUtils::snsContainerView()) {
        Nubo4SDKUtils::showInfo(container, Nubo4SDKUtils::loadString("nubo4_string_auth_failed"), 1.5);
    }
    dispatchShareEvent(kResultFailed);
}

void Nubo4SnsUI::onNubo4SnsAuthCancelled(int)
{
    dispatchShareEvent(kResultCancelled);
}

// Turns a dismissed alert into a result. Other tags are ignored, and a null alert counts as tag 0.
// Standalone authorisation reports a plain failure; a share gets kResultNoNetwork for kSheetTag
// and kResultFailed for kNetworkErrorAlertTag.
void Nubo4SnsUI::alertViewDidDismiss(vk::AlertView* alert, int)
{
    vk::CallGuard keep(this);
    const int tag = alert ? alert->tag() : 0;
    if (tag != kSheetTag && tag != kNetworkErrorAlertTag) return;
    if (m_task == kTaskStandaloneAuth) {
        tellStandaloneFailed();
        return;
    }
    dispatchShareEvent(tag == kSheetTag ? kResultNoNetwork : kResultFailed);
}

// ---- the SNS list request ----

bool Nubo4SnsUI::onNubo4RequestPrepare(int)
{
    // A failed reply takes this loading view down again in onNubo4RequestComplete.
    showLoading();
    return true;
}

void Nubo4SnsUI::onNubo4RequestComplete(const Nubo4SDKResponse& response)
{
    vk::CallGuard keep(this);
    if (response.success()) {
        if (response.requestId() != kSnsRequestList) return;
        // A reply that is not an object is replaced by an empty one, because adding a named member
        // to an array or a string is an error in JsonCpp.
        Json::Value stored = response.response().isObject() ? response.response() : Json::Value(Json::objectValue);
        // Stored as an absolute time in seconds, hence the division of the millisecond clock.
        stored["expiration"] = static_cast<Json::Int64>(Nubo4SDKUtils::timeNowAsMillis() / 1000 + kSnsListLifeSeconds);
        Nubo4SDKUtils::saveDataToPersistence(kSnsListKey, &stored);
        chooseSns();
        return;
    }
    hideLoading();
    // A failed friendship request ends silently and leaves the share alone; other failures go
    // through the alert to alertViewDidDismiss.
    if (response.requestId() == kSnsRequestCreateFriendship) return;
    showAlert("nubo4_string_network_error", this, kNetworkErrorAlertTag);
}

}  // namespace nubo4
