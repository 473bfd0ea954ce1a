#pragma once
// Bridges that hand the publisher SDK's events to a host game engine as text messages
// {"what": code} addressed to a named object and method. This game is no such host: the
// message entry records each message (object, method, JSON) to the call recorder under
// "hostengine". Main thread only.
#include <string>

#include "nubo4/nubo4_banner_ad.h"
#include "nubo4/nubo4_basic_promotion.h"
#include "nubo4/nubo4_interstitial_promotion.h"
#include "nubo4/nubo4_sns_helper.h"
#include "nubo4/nubo4_sns_ui.h"
#include "platform/nubo4_community.h"

// The host engine's message entry.
void UnitySendMessage(const char* gameObjectName, const char* methodName, const char* message);

namespace nubo4 {

class Nubo4UnityObj {
public:
    virtual ~Nubo4UnityObj() = default;
    void setCallBack(const char* gameObjName, const char* methodName);
    void removeCallBack();
    // With both names set, UnitySendMessage(object, method, {"what": code}); else nothing.
    void sendUnityMessage(int code);

    const std::string& gameObjName() const { return m_gameObjName; }
    const std::string& methordName() const { return m_methordName; }

private:
    std::string m_gameObjName;
    std::string m_methordName;
};

// Placement flags of the banner bridge.
enum {
    kUnityAlignLeft = 1,
    kUnityAlignCenterX = 2,
    kUnityAlignRight = 4,
    kUnityAlignTop = 8,
    kUnityAlignCenterY = 16,
    kUnityAlignBottom = 32,
};

// One banner container, placed by flags and offsets once an ad loaded. Codes: will load 0,
// did load 1, failed (backup flag) 2, new ad 3, action begins 4, action finished 5, tapped 6.
class Nubo4UnityBannerAd : public Nubo4UnityObj, public Nubo4BannerAdDelegate {
public:
    static Nubo4UnityBannerAd& shared();
    // Destroys the shared bridge and its container (tests, shutdown).
    static void purge();
    ~Nubo4UnityBannerAd() override;

    // Makes the container on first use and adds it to the key window's first subview.
    void show(int align, int offsetX, int offsetY);
    // Takes the container out of its superview.
    void hide();
    Nubo4BannerAdView* ad() const { return m_ad; }
    int lastAlign() const { return m_lastAlign; }

    // The container's origin for its ad size on a screen of that size.
    static vk::Point placement(int align, int offsetX, int offsetY, vk::Size screen, vk::Size ad);

    bool implements(Op op) const override;
    void nubo4BannerAdWillLoad(Nubo4BannerAdView* ad) override;
    void nubo4BannerAdDidLoad(Nubo4BannerAdView* ad) override;
    void nubo4BannerAdDidFailToLoadUsingBackup(Nubo4BannerAdView* ad, bool usingBackup) override;
    void nubo4BannerAdDidAnimateToNewAdIn(Nubo4BannerAdView* ad) override;
    void nubo4BannerAdWillBeginAction(Nubo4BannerAdView* ad) override;
    void nubo4BannerAdDidFinishAction(Nubo4BannerAdView* ad) override;
    void nubo4BannerAdDidClickAd(Nubo4BannerAdView* ad) override;

private:
    Nubo4UnityBannerAd() = default;
    Nubo4BannerAdView* m_ad = nullptr;  // retained
    int m_lastAlign = 0;
    int m_lastOffsetX = 0;
    int m_lastOffsetY = 0;
};

// Codes: will load 0, did load 1, failed 2, will present 3, did dismiss 4, action 5.
class Nubo4UnityBasicPromotion : public Nubo4UnityObj, public Nubo4BasicPromotionDelegate {
public:
    bool implements(Op op) const override;
    void nubo4BasicPromotionWillLoad(Nubo4BasicPromotion*) override { sendUnityMessage(0); }
    void nubo4BasicPromotionDidLoad(Nubo4BasicPromotion*) override { sendUnityMessage(1); }
    void nubo4BasicPromotionDidFailWithError(Nubo4BasicPromotion*, const std::string&) override { sendUnityMessage(2); }
    void nubo4BasicPromotionWillPresent(Nubo4BasicPromotion*) override { sendUnityMessage(3); }
    void nubo4BasicPromotionDidDismiss(Nubo4BasicPromotion*) override { sendUnityMessage(4); }
    void nubo4BasicPromotionWillBeginAction(Nubo4BasicPromotion*, bool) override { sendUnityMessage(5); }
};

// Code 0 when the banner list was closed.
class Nubo4UnityMoreGames : public Nubo4UnityObj, public Nubo4BasicPromotionDelegate {
public:
    bool implements(Op op) const override { return op == Op_DidDismiss; }
    void nubo4BasicPromotionDidDismiss(Nubo4BasicPromotion*) override { sendUnityMessage(0); }
};

// An SNS authorisation's end: success 0, failure 1, cancelled 2 (with a console line).
class Nubo4UnityAuth : public Nubo4UnityObj, public Nubo4SnsAuthDelegate {
public:
    void onNubo4SnsAuthSuccess(int tag) override;
    void onNubo4SnsAuthFailed(int tag) override;
    void onNubo4SnsAuthCancelled(int tag) override;
};

// A share's result code as it came (with a console line).
class Nubo4UnitySnsUI : public Nubo4UnityObj, public Nubo4ShareDelegate {
public:
    void onNubo4ShareResult(int result) override;
};

// An interstitial promotion's events. Codes: will load 0, did load 1, failed 2, will present 3,
// did dismiss 4, action 5.
class Nubo4UnityInterstitialPromotion : public Nubo4UnityObj, public Nubo4InterstitialPromotionDelegate {
public:
    ~Nubo4UnityInterstitialPromotion() override;
    Nubo4InterstitialPromotion* promotion() const { return m_promotion; }
    // Retained; the bridge becomes its delegate.
    void setPromotion(Nubo4InterstitialPromotion* promotion);

    bool implements(Op) const override { return true; }
    void nubo4InterstitialPromotionWillLoad(Nubo4InterstitialPromotion*) override { sendUnityMessage(0); }
    void nubo4InterstitialPromotionDidLoad(Nubo4InterstitialPromotion*) override { sendUnityMessage(1); }
    void nubo4InterstitialPromotionDidFailWithError(Nubo4InterstitialPromotion*, const std::string&) override
    {
        sendUnityMessage(2);
    }
    void nubo4InterstitialPromotionWillPresent(Nubo4InterstitialPromotion*) override { sendUnityMessage(3); }
    void nubo4InterstitialPromotionDidDismiss(Nubo4InterstitialPromotion*) override { sendUnityMessage(4); }
    void nubo4InterstitialPromotionWillBeginAction(Nubo4InterstitialPromotion*, bool) override { sendUnityMessage(5); }

private:
    Nubo4InterstitialPromotion* m_promotion = nullptr;  // retained
};

// The community panel's host delegate: expanded 0, collapsed 1, screenshot 2 (no image).
class Nubo4UnityCommunityDelegate : public Nubo4UnityObj,
                                    public platform::Nubo4CommunityViewDelegate,
                                    public platform::Nubo4CommunityScreenshotDelegate {
public:
    void nubo4CommunityViewExpanded() override { sendUnityMessage(0); }
    void nubo4CommunityViewCollapsed() override { sendUnityMessage(1); }
    cocos2d::CCObject* nubo4CommuntiyScreenshot() override
    {
        sendUnityMessage(2);
        return nullptr;
    }
};

}  // namespace nubo4
