#pragma once
// The publisher SDK's interstitial promotions (banners are the SDK's banner containers over
// the mediation SDK, platform/banner_mediation.h). Each load is answered later (never from
// inside the call), through dispatchAnswers(), by a script: loaded, failed or nothing.
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum AdLoadAnswer {
    AdLoadNothing,  // the load never answers
    AdLoadLoaded,
    AdLoadFailed,
};

class PublisherAdsListener {
public:
    virtual ~PublisherAdsListener() = default;
    virtual void onInterstitialDidLoad(int interstitialId) {}
    virtual void onInterstitialDidFail(int interstitialId) {}
    virtual void onInterstitialDidDismiss(int interstitialId) {}
};

class IPublisherAds {
public:
    static constexpr const char* kServiceName = "ads";

    virtual ~IPublisherAds() = default;

    // An interstitial promotion (ids > 0); load() starts a load, present() shows a loaded one.
    virtual int createInterstitial(PublisherAdsListener* listener) = 0;
    virtual void loadInterstitial(int interstitialId) = 0;
    virtual bool isInterstitialLoaded(int interstitialId) = 0;
    virtual void presentInterstitial(int interstitialId) = 0;

    // Drops the answers still owed to a listener that is going away.
    virtual void forgetListener(PublisherAdsListener* listener) = 0;
    // Delivers the answers due (called once per frame through pumpCallbacks()).
    virtual void dispatchAnswers() = 0;

    static std::unique_ptr<IPublisherAds> createDefault();
};

class DesktopPublisherAds : public IPublisherAds {
public:
    int createInterstitial(PublisherAdsListener* listener) override;
    void loadInterstitial(int interstitialId) override;
    bool isInterstitialLoaded(int interstitialId) override;
    void presentInterstitial(int interstitialId) override;
    void forgetListener(PublisherAdsListener* listener) override;
    void dispatchAnswers() override;

    // Answers for the next interstitial loads, in order; with the queue empty a load answers
    // nothing.
    void scriptInterstitialAnswer(AdLoadAnswer answer) { m_interstitialScript.push_back(answer); }
    // Dismisses a presented interstitial (the player closed it).
    void dismissInterstitial(int interstitialId);

private:
    struct Interstitial {
        int id;
        PublisherAdsListener* listener;
        bool loaded = false;
        bool presented = false;
    };
    struct Pending {
        int id;
        AdLoadAnswer answer;
        bool dismiss = false;
    };
    Interstitial* interstitial(int id);
    AdLoadAnswer nextAnswer(std::deque<AdLoadAnswer>& script);

    std::vector<Interstitial> m_interstitials;
    std::deque<AdLoadAnswer> m_interstitialScript;
    std::vector<Pending> m_pending;
    int m_nextId = 1;
};

const char* adLoadAnswerName(AdLoadAnswer answer);

}  // namespace platform
