/*
 * Every SDK callback here ends in sendUnityMessage, which reads the two names held by its own
 * bridge object, so setCallBack has to run before the first event that must be heard. The banner
 * bridge also works in two stages: show() stores the flags and offsets and attaches the container,
 * and the load callback later computes the position from them. The banner bridge is one shared
 * object living until purge().
 */
#include "nubo4/nubo4_unity.h"

#include <memory>

#include "CCCommon.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/call_recorder.h"

void UnitySendMessage(const char* gameObjectName, const char* methodName, const char* message)
{
    platform::recordCall(
        "hostengine", "UnitySendMessage",
        platform::CallArgs().set("object", gameObjectName).set("method", methodName).set("message", message));
}

namespace nubo4 {

namespace {
// Returns the slot itself by reference, so shared() can fill it and purge() can empty it.
std::unique_ptr<Nubo4UnityBannerAd>& bannerBridge()
{
    static std::unique_ptr<Nubo4UnityBannerAd> bridge;
    return bridge;
}
}  // namespace

void Nubo4UnityObj::setCallBack(const char* gameObjName, const char* methodName)
{
    // A null name becomes an empty one, which mutes the bridge just as removeCallBack() does.
    m_gameObjName = gameObjName ? gameObjName : "";
    m_methordName = methodName ? methodName : "";
}

void Nubo4UnityObj::removeCallBack()
{
    m_gameObjName.clear();
    m_methordName.clear();
}

void Nubo4UnityObj::sendUnityMessage(int code)
{
    if (m_gameObjName.empty() || m_methordName.empty()) return;
    Json::Value message(Json::objectValue);
    message["what"] = code;
    // The JSON text is a temporary that lasts only until this call returns.
    UnitySendMessage(m_gameObjName.c_str(), m_methordName.c_str(), writeJson(message).c_str());
}

// ---- banner ----

Nubo4UnityBannerAd& Nubo4UnityBannerAd::shared()
{
    // The constructor is private, so std::make_unique could not build the object.
    if (!bannerBridge()) bannerBridge().reset(new Nubo4UnityBannerAd());
    return *bannerBridge();
}

void Nubo4UnityBannerAd::purge()
{
    // References obtained from shared() dangle after this; the next shared() starts with no names
    // and no container.
    bannerBridge().reset();
}

Nubo4UnityBannerAd::~Nubo4UnityBannerAd()
{
    if (m_ad) {
        m_ad->removeFromSuperview();
        m_ad->release();
    }
}

void Nubo4UnityBannerAd::show(int align, int offsetX, int offsetY)
{
    // Stored before the container exists, because its load callback reads these values.
    m_lastAlign = align;
    m_lastOffsetX = offsetX;
    m_lastOffsetY = offsetY;
    if (!m_ad) {
        m_ad = Nubo4Ad::bannerAdWithDelegate(this);
        m_ad->retain();
    }
    m_ad->setHidden(false);
    if (vk::View* root = Nubo4SDKUtils::rootView()) root->addSubview(m_ad);
}

void Nubo4UnityBannerAd::hide()
{
    // The container stays retained, so a later show() attaches the same one again.
    if (m_ad) m_ad->removeFromSuperview();
}

// On each axis the first matching flag wins: left or top, then right or bottom, then centre. With
// no flag the coordinate is 0 and the offset is ignored. For a 320x50 ad on a 960x640 screen,
// flags 36 (right and bottom) with offsets 10 and 20 give x = 960 - 320 - 10 = 630 and y = 640 -
// 50 - 20 = 570.
vk::Point Nubo4UnityBannerAd::placement(int align, int offsetX, int offsetY, vk::Size screen, vk::Size ad)
{
    float x = 0;
    if (align & kUnityAlignLeft) {
        x = static_cast<float>(offsetX);
    } else if (align & kUnityAlignRight) {
        x = screen.width - ad.width - static_cast<float>(offsetX);
    } else if (align & kUnityAlignCenterX) {
        x = static_cast<float>(offsetX) + (screen.width - ad.width) / 2;
    }
    float y = 0;
    if (align & kUnityAlignTop) {
        y = static_cast<float>(offsetY);
    } else if (align & kUnityAlignBottom) {
        y = screen.height - ad.height - static_cast<float>(offsetY);
    } else if (align & kUnityAlignCenterY) {
        y = static_cast<float>(offsetY) + (screen.height - ad.height) / 2;
    }
    return vk::Point(x, y);
}

bool Nubo4UnityBannerAd::implements(Op op) const
{
    return op != Op_DidFailToLoadWithError && op != Op_DidDisableAllAds && op != Op_TimeOutInterval;
}

void Nubo4UnityBannerAd::nubo4BannerAdWillLoad(Nubo4BannerAdView*)
{
    sendUnityMessage(0);
}

void Nubo4UnityBannerAd::nubo4BannerAdDidLoad(Nubo4BannerAdView* ad)
{
    vk::View* root = Nubo4SDKUtils::rootView();
    const vk::Size screen = root ? root->bounds().size : vk::Size();
    const vk::Point origin = placement(m_lastAlign, m_lastOffsetX, m_lastOffsetY, screen, ad->actualAdSize());
    const vk::Rect frame = ad->frame();
    // Only the origin moves; the frame keeps its size even where the actual ad size differs.
    ad->setFrame(vk::Rect(origin.x, origin.y, frame.size.width, frame.size.height));
    sendUnityMessage(1);
}

void Nubo4UnityBannerAd::nubo4BannerAdDidFailToLoadUsingBackup(Nubo4BannerAdView*, bool)
{
    // The backup flag is dropped, so both cases send the same code.
    sendUnityMessage(2);
}

void Nubo4UnityBannerAd::nubo4BannerAdDidAnimateToNewAdIn(Nubo4BannerAdView*)
{
    sendUnityMessage(3);
}

void Nubo4UnityBannerAd::nubo4BannerAdWillBeginAction(Nubo4BannerAdView*)
{
    sendUnityMessage(4);
}

void Nubo4UnityBannerAd::nubo4BannerAdDidFinishAction(Nubo4BannerAdView*)
{
    sendUnityMessage(5);
}

void Nubo4UnityBannerAd::nubo4BannerAdDidClickAd(Nubo4BannerAdView*)
{
    sendUnityMessage(6);
}

// ---- promotion ----

bool Nubo4UnityBasicPromotion::implements(Op) const
{
    return true;
}

// ---- Nubo4UnityInterstitialPromotion ----

Nubo4UnityInterstitialPromotion::~Nubo4UnityInterstitialPromotion()
{
    // Detaches the promotion, so it does not keep a pointer to a destroyed delegate.
    setPromotion(nullptr);
}

void Nubo4UnityInterstitialPromotion::setPromotion(Nubo4InterstitialPromotion* promotion)
{
    if (promotion) {
        promotion->retain();
        promotion->setDelegate(this);
    }
    if (m_promotion) {
        // A promotion that has since been given another delegate keeps it.
        if (m_promotion->delegate() == this) m_promotion->setDelegate(nullptr);
        m_promotion->release();
    }
    m_promotion = promotion;
}

}  // namespace nubo4

namespace nubo4 {

void Nubo4UnityAuth::onNubo4SnsAuthSuccess(int tag)
{
    // The tag appears only in this log line; the host's message carries just the code.
    cocos2d::CCLog("Nubo4UnityAuth: authorisation %d succeeded", tag);
    sendUnityMessage(0);
}

void Nubo4UnityAuth::onNubo4SnsAuthFailed(int tag)
{
    cocos2d::CCLog("Nubo4UnityAuth: authorisation %d failed", tag);
    sendUnityMessage(1);
}

void Nubo4UnityAuth::onNubo4SnsAuthCancelled(int tag)
{
    cocos2d::CCLog("Nubo4UnityAuth: authorisation %d cancelled", tag);
    sendUnityMessage(2);
}

void Nubo4UnitySnsUI::onNubo4ShareResult(int result)
{
    cocos2d::CCLog("Nubo4UnitySnsUI: share result %d", result);
    // The result is forwarded unmapped, so its values are the share interface's own.
    sendUnityMessage(result);
}

}  // namespace nubo4
