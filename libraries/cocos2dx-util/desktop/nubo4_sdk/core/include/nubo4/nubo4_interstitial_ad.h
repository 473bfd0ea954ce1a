#pragma once
// An interstitial ad over the interstitial-ad SDK (Nubo4InterstitialAd with its implementation
// Nubo4InterstitialAd4AdSDK). The game shows its interstitials through the cross promotion
// instead; this completes the ad layer. Main thread only.
#include <string>

#include "CCObject.h"
#include "platform/interstitial_ad_sdk.h"
#include "vk/geometry.h"
#include "vk/weak.h"

namespace vk {
class View;
}

namespace nubo4 {

class Nubo4InterstitialAd;

// Every operation is optional: the ad asks implements() before it calls.
class Nubo4InterstitialAdDelegate : public vk::WeakTarget {
public:
    enum Op {
        Op_WillLoad,
        Op_DidLoad,
        Op_DidFailToLoad,
        Op_WillPresentScreen,
        Op_DidDismissScreen,
        Op_WillPresentModalView,
        Op_DidDismissModalView,
        Op_WillBeginAction,
    };
    virtual bool implements(Op op) const
    {
        (void)op;
        return false;
    }
    virtual void nubo4InterstitialAdWillLoad(Nubo4InterstitialAd* ad) { (void)ad; }
    virtual void nubo4InterstitialAdDidLoad(Nubo4InterstitialAd* ad) { (void)ad; }
    virtual void nubo4InterstitialAdDidFailToLoad(Nubo4InterstitialAd* ad, const std::string& error)
    {
        (void)ad;
        (void)error;
    }
    virtual void nubo4InterstitialAdWillPresentScreen(Nubo4InterstitialAd* ad) { (void)ad; }
    virtual void nubo4InterstitialAdDidDismissScreen(Nubo4InterstitialAd* ad) { (void)ad; }
    virtual void nubo4InterstitialAdWillPresentModalView(Nubo4InterstitialAd* ad) { (void)ad; }
    virtual void nubo4InterstitialAdDidDismissModalView(Nubo4InterstitialAd* ad) { (void)ad; }
    virtual void nubo4InterstitialAdWillBeginAction(Nubo4InterstitialAd* ad, bool willLeaveApplication)
    {
        (void)ad;
        (void)willLeaveApplication;
    }
};

// The interstitial's size in points for a size code 0-5 (300 x 250, 320 x 50, 300 x 250,
// 488 x 80, 728 x 90, 600 x 500); other codes get 300 x 250.
vk::Size interstitialAdSize(int code);

class Nubo4InterstitialAdImplDelegate {
public:
    virtual ~Nubo4InterstitialAdImplDelegate() = default;
    virtual void loadAd() = 0;
    virtual void presentInView(vk::View* view) = 0;
    virtual bool isLoaded() = 0;
};

// The implementation: an SDK controller with the "AD_large" key, loading at once.
class Nubo4InterstitialAd4AdSDK : public Nubo4InterstitialAdImplDelegate, public platform::InterstitialAdSdkDelegate {
public:
    Nubo4InterstitialAd4AdSDK(Nubo4InterstitialAd* interstitialAd, Nubo4InterstitialAdDelegate* delegate, int size);
    ~Nubo4InterstitialAd4AdSDK() override;

    void loadAd() override;
    void presentInView(vk::View* view) override;
    bool isLoaded() override;
    void interstitialSdkEvent(int controllerId, platform::InterstitialEvent event, const std::string& error) override;

    int controllerId() const { return m_controllerId; }

private:
    Nubo4InterstitialAd* m_interstitialAd;  // not owned: it owns this object
    vk::Weak<Nubo4InterstitialAdDelegate> m_delegate;
    int m_controllerId = 0;
};

class Nubo4InterstitialAd : public cocos2d::CCObject {
public:
    // Autoreleased; the implementation is made (and loads) at once.
    static Nubo4InterstitialAd* create(Nubo4InterstitialAdDelegate* delegate, int size);
    ~Nubo4InterstitialAd() override;

    Nubo4InterstitialAdDelegate* delegate() const { return m_delegate.get(); }
    int adSize() const { return m_adSize; }
    bool autoLoadNextAd() const { return m_autoLoadNextAd; }
    void setAutoLoadNextAd(bool on) { m_autoLoadNextAd = on; }
    Nubo4InterstitialAd4AdSDK* adImpl() const { return m_adImpl; }

    // Reports feature 17, then loads.
    void loadAd();
    // Presents in the key window's first subview.
    void showAd();
    bool isAdReady() const;

private:
    Nubo4InterstitialAd(Nubo4InterstitialAdDelegate* delegate, int size);

    vk::Weak<Nubo4InterstitialAdDelegate> m_delegate;
    int m_adSize = 0;
    bool m_autoLoadNextAd = false;
    Nubo4InterstitialAd4AdSDK* m_adImpl = nullptr;  // owned
};

}  // namespace nubo4
