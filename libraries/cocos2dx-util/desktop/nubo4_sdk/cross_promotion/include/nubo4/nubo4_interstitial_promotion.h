#pragma once
// The interstitial promotion: a full-screen panel over the game showing one promoted game. The
// facade (Nubo4InterstitialPromotion) stands behind the online switch "FullScreenAd" and hands
// its calls to an aggregator, which picks by online parameters either the SDK's own view over
// the exchange's interstitial slot (Nubo4InterstitialPromotion4Exchange: one promoter drawn at
// random, its image from the SDK image cache, the promoter list kept in the user defaults) or
// the interstitial-ad SDK (Nubo4InterstitialPromotion4AdSDK). Main thread only.
#include <string>

#include <json/value.h>

#include "CCObject.h"
#include "nubo4/nubo4_image_cache.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/exchange_sdk.h"
#include "platform/interstitial_ad_sdk.h"
#include "vk/alert_view.h"
#include "vk/geometry.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace vk {
class ActivityIndicator;
class Button;
class Image;
class ImageView;
class Label;
}  // namespace vk

namespace nubo4 {

class Nubo4InterstitialPromotion;
class Nubo4ExchangeLoader;

// Every operation is optional: the promotion asks implements() before it calls.
class Nubo4InterstitialPromotionDelegate : public vk::WeakTarget {
public:
    enum Op {
        Op_WillLoad,
        Op_DidLoad,
        Op_WillPresent,
        Op_DidDismiss,
        Op_WillBeginAction,
        Op_DidFail,
    };
    virtual bool implements(Op op) const
    {
        (void)op;
        return false;
    }
    virtual void nubo4InterstitialPromotionWillLoad(Nubo4InterstitialPromotion* promotion) { (void)promotion; }
    virtual void nubo4InterstitialPromotionDidLoad(Nubo4InterstitialPromotion* promotion) { (void)promotion; }
    virtual void nubo4InterstitialPromotionWillPresent(Nubo4InterstitialPromotion* promotion) { (void)promotion; }
    virtual void nubo4InterstitialPromotionDidDismiss(Nubo4InterstitialPromotion* promotion) { (void)promotion; }
    // willLeaveApplication: the link cannot be shown in the in-app store sheet.
    virtual void nubo4InterstitialPromotionWillBeginAction(Nubo4InterstitialPromotion* promotion,
                                                           bool willLeaveApplication)
    {
        (void)promotion;
        (void)willLeaveApplication;
    }
    // error "" when there was simply no data.
    virtual void nubo4InterstitialPromotionDidFailWithError(Nubo4InterstitialPromotion* promotion,
                                                            const std::string& error)
    {
        (void)promotion;
        (void)error;
    }
};

class Nubo4InterstitialPromotionImplDelegate {
public:
    virtual ~Nubo4InterstitialPromotionImplDelegate() = default;
    virtual bool isLoaded() = 0;
    virtual bool load() = 0;
    virtual bool presentInView(vk::View* view) = 0;
};

class Nubo4InterstitialPromotionConfigDelegate {
public:
    virtual ~Nubo4InterstitialPromotionConfigDelegate() = default;
    virtual bool autoLoadNextPromotion() const = 0;
};

// Implementation types of the aggregator.
enum {
    kInterstitialImplExchange = 1,
    kInterstitialImplAdSDK = 2,
};

// View tags of the exchange's panel.
enum {
    kInterstitialContainerTag = 65537,
    kInterstitialIndicatorTag = 65538,
    kInterstitialImageTag = 65539,
    kInterstitialInfoTag = 65540,
    kInterstitialButtonTag = 65541,
    kInterstitialCornerLogoTag = 65542,
};

class Nubo4InterstitialPromotion4Exchange : public vk::View,
                                            public Nubo4InterstitialPromotionImplDelegate,
                                            public platform::ExchangeLoaderDelegate,
                                            public Nubo4ImageDownloadDelegate,
                                            public vk::AlertViewDelegate,
                                            public Nubo4StoreSheetDelegate {
public:
    static constexpr const char* kSlotIdParameter = "nubo4_gmg_interstitial_slotid";
    static constexpr int kViewType = 15;
    static constexpr const char* kPersistenceKey = "promex_interstitial_data";

    // Autoreleased; reads the slot id at once.
    static Nubo4InterstitialPromotion4Exchange* create(Nubo4InterstitialPromotion* promotion,
                                                       Nubo4InterstitialPromotionDelegate* delegate,
                                                       Nubo4InterstitialPromotionConfigDelegate* configDelegate);
    const char* className() const override { return "Nubo4InterstitialPromotion4Exchange"; }

    void checkInterstitialStatus();
    bool isInterstitialAvailabe();
    bool load() override;
    bool isLoaded() override;
    bool presentInView(vk::View* view) override;
    // Closes the panel; with the flag the next promotion loads (when the facade wants it).
    void dismissPromotion(bool loadNext);
    void prepareNextAd();
    void updateImage(vk::Image* image);
    void didLoadPromoters() { prepareNextAd(); }
    void didClickInterstitialView(cocos2d::CCObject* sender);
    void didClickCloseButton(cocos2d::CCObject* sender);
    void showLoading();
    void hideLoading();
    void showInfo(const std::string& text);
    void hideInfo();
    void initUI();
    // {"games": promoters, "expiration": now in ms + 600} under "promex_interstitial_data".
    static void savePromotersToPersistence(const Json::Value& promoters);
    // The stored promoters fit to show (an empty array when none); with the flag an
    // "expiration" before now (in ms) counts as none.
    static Json::Value loadPromotersFromPersistence(bool checkExpiration);
    // Cuts every tie to the facade, its delegate and the aggregator and stops what runs: the
    // aggregator calls it before it lets the view go.
    void detach();

    const std::string& interstitialSlotId() const { return m_slotId; }
    Nubo4ExchangeLoader* exchangeLoader() const { return m_loader; }
    const Json::Value& exchangePromoters() const { return m_promoters; }
    int selectedAd() const { return m_selectedAd; }
    const std::string& selectedAdImageUrl() const { return m_selectedUrl; }
    Nubo4ImageDownloader* imageDownloader() const { return m_downloader; }
    vk::View* parentView() const { return m_parentView; }
    bool isLoading() const { return m_isLoading; }
    bool isInitializedUI() const { return m_isInitializedUI; }

    void exchangeLoaderFinished(int loaderId) override;
    void exchangeLoaderFailed(int loaderId, const std::string& error) override;
    void nubo4ImageDownloaderDidDownloadImage(Nubo4ImageDownloader* downloader, vk::Image* image,
                                              const std::string& url) override;
    void nubo4ImageDownloaderFailedToDownloadImageFromUrl(Nubo4ImageDownloader* downloader,
                                                          const std::string& url) override;
    // Touches on the panel go nowhere.
    void touchesBegan(const vk::Touch&) override {}
    void touchesMoved(const vk::Touch&) override {}
    void touchesEnded(const vk::Touch&) override {}
    void touchesCancelled(const vk::Touch&) override {}

private:
    Nubo4InterstitialPromotion4Exchange() = default;
    ~Nubo4InterstitialPromotion4Exchange() override;
    template <class Call>
    void tell(Nubo4InterstitialPromotionDelegate::Op op, Call call);
    void dropLoader();
    void takePromoters(const Json::Value& promoters);
    const Json::Value& selectedPromoter() const;
    void setSelectedImage(vk::Image* image);
    void forgetSubviews();

    Nubo4InterstitialPromotion* m_promotion = nullptr;  // not retained
    vk::Weak<Nubo4InterstitialPromotionDelegate> m_delegate;
    Nubo4InterstitialPromotionConfigDelegate* m_configDelegate = nullptr;
    std::string m_slotId;
    Nubo4ExchangeLoader* m_loader = nullptr;  // retained
    Json::Value m_promoters;                  // null: no list held
    int m_selectedAd = 0;
    std::string m_selectedUrl;
    vk::Image* m_selectedImage = nullptr;          // retained: the downloaded image of the URL
    Nubo4ImageDownloader* m_downloader = nullptr;  // retained
    vk::View* m_parentView = nullptr;              // not retained
    bool m_isLoading = false;
    bool m_isInitializedUI = false;
    bool m_detached = false;
    vk::View* m_container = nullptr;  // subviews, while built
    vk::ImageView* m_imageView = nullptr;
    vk::ImageView* m_cornerLogo = nullptr;
    vk::Button* m_button = nullptr;
    vk::ActivityIndicator* m_indicator = nullptr;
    vk::Label* m_info = nullptr;
};

class Nubo4InterstitialPromotion4AdSDK : public cocos2d::CCObject,
                                         public Nubo4InterstitialPromotionImplDelegate,
                                         public platform::InterstitialAdSdkDelegate {
public:
    // Autoreleased; the controller is made with the "AD_large" key and loads at once.
    static Nubo4InterstitialPromotion4AdSDK* create(Nubo4InterstitialPromotion* promotion,
                                                    Nubo4InterstitialPromotionDelegate* delegate);
    ~Nubo4InterstitialPromotion4AdSDK() override;

    // 600 x 500 on a tablet, else 300 x 250.
    static vk::Size getInterstitialAdSize();

    bool load() override;
    bool isLoaded() override;
    bool presentInView(vk::View* view) override;
    void interstitialSdkEvent(int controllerId, platform::InterstitialEvent event, const std::string& error) override;
    void detach() { m_promotion = nullptr; }
    int controllerId() const { return m_controllerId; }

private:
    Nubo4InterstitialPromotion4AdSDK() = default;
    Nubo4InterstitialPromotion* m_promotion = nullptr;  // not retained
    vk::Weak<Nubo4InterstitialPromotionDelegate> m_delegate;
    int m_controllerId = 0;
};

class Nubo4InterstitialPromotion4Agg : public Nubo4InterstitialPromotionImplDelegate,
                                       public Nubo4InterstitialPromotionConfigDelegate {
public:
    explicit Nubo4InterstitialPromotion4Agg(Nubo4InterstitialPromotion* promotion);
    ~Nubo4InterstitialPromotion4Agg() override;

    // 1 (exchange) unless "nubo4_interstitalad_switcher_promex" is not "on" and
    // "nubo4_interstitalad_switcher_adhub" is "on" (any case): 2.
    static int checkImplType();
    void prepareImpl();
    bool isLoaded() override;
    bool load() override;
    bool presentInView(vk::View* view) override;
    bool autoLoadNextPromotion() const override;

    int curImplType() const { return m_curImplType; }
    Nubo4InterstitialPromotionImplDelegate* promotionImpl() const { return m_impl; }
    Nubo4InterstitialPromotion4Exchange* exchange() const;
    Nubo4InterstitialPromotion4AdSDK* adSDK() const;

private:
    void dropImpl();
    Nubo4InterstitialPromotion* m_promotion;  // not retained: it owns this object
    Nubo4InterstitialPromotionImplDelegate* m_impl = nullptr;
    cocos2d::CCObject* m_implObject = nullptr;  // retained, the same object
    int m_curImplType = 0;
};

class Nubo4InterstitialPromotion : public cocos2d::CCObject {
public:
    // Autoreleased, with autoLoadNextPromotion on.
    static Nubo4InterstitialPromotion* create();
    ~Nubo4InterstitialPromotion() override;

    Nubo4InterstitialPromotionDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(Nubo4InterstitialPromotionDelegate* delegate) { m_delegate.set(delegate); }
    bool autoLoadNextPromotion() const { return m_autoLoadNextPromotion; }
    void setAutoLoadNextPromotion(bool on) { m_autoLoadNextPromotion = on; }
    Nubo4InterstitialPromotion4Agg* promotionImpl() const { return m_impl; }

    void prepareImpl();
    bool isLoaded();
    void load();
    // Shows the promotion over the key window.
    void present();

private:
    Nubo4InterstitialPromotion() = default;
    vk::Weak<Nubo4InterstitialPromotionDelegate> m_delegate;
    Nubo4InterstitialPromotion4Agg* m_impl = nullptr;  // owned
    bool m_autoLoadNextPromotion = true;
};

}  // namespace nubo4
