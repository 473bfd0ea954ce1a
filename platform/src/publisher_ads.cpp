#include "platform/publisher_ads.h"

#include <algorithm>

#include "platform/call_recorder.h"

namespace platform {

const char* adLoadAnswerName(AdLoadAnswer answer)
{
    switch (answer) {
    case AdLoadLoaded: return "loaded";
    case AdLoadFailed: return "failed";
    default: return "nothing";
    }
}

std::unique_ptr<IPublisherAds> IPublisherAds::createDefault()
{
    return std::make_unique<DesktopPublisherAds>();
}

DesktopPublisherAds::Banner* DesktopPublisherAds::banner(int id)
{
    for (Banner& b : m_banners) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

DesktopPublisherAds::Interstitial* DesktopPublisherAds::interstitial(int id)
{
    for (Interstitial& i : m_interstitials) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

AdLoadAnswer DesktopPublisherAds::nextAnswer(std::deque<AdLoadAnswer>& script)
{
    if (script.empty()) return AdLoadNothing;
    AdLoadAnswer answer = script.front();
    script.pop_front();
    return answer;
}

int DesktopPublisherAds::createBanner(int preferSize, bool transparentBackground, PublisherAdsListener* listener)
{
    Banner b{m_nextId++, preferSize, listener};
    m_banners.push_back(b);
    recordCall(kServiceName, "createBanner",
               CallArgs()
                   .set("id", b.id)
                   .set("preferSize", preferSize)
                   .set("logEnable", true)
                   .set("transparent", transparentBackground));
    return b.id;
}

void DesktopPublisherAds::addBannerToRootView(int bannerId)
{
    Banner* b = banner(bannerId);
    if (!b || b->inRootView) return;
    b->inRootView = true;
    const AdLoadAnswer answer = nextAnswer(m_bannerScript);
    recordCall(kServiceName, "addBannerToRootView",
               CallArgs().set("id", bannerId).set("answer", adLoadAnswerName(answer)));
    if (answer != AdLoadNothing) m_pending.push_back(Pending{true, bannerId, answer});
}

void DesktopPublisherAds::setBannerHidden(int bannerId, bool hidden)
{
    if (Banner* b = banner(bannerId)) {
        b->hidden = hidden;
        recordCall(kServiceName, "setBannerHidden", CallArgs().set("id", bannerId).set("hidden", hidden));
    }
}

bool DesktopPublisherAds::isBannerHidden(int bannerId)
{
    Banner* b = banner(bannerId);
    return !b || b->hidden;
}

BannerAdSize DesktopPublisherAds::actualAdSize(int bannerId)
{
    Banner* b = banner(bannerId);
    if (!b || !b->loaded) return BannerAdSize{};
    return b->preferSize == 4 ? BannerAdSize{728, 90} : BannerAdSize{320, 50};
}

int DesktopPublisherAds::createInterstitial(PublisherAdsListener* listener)
{
    Interstitial i{m_nextId++, listener};
    m_interstitials.push_back(i);
    recordCall(kServiceName, "createInterstitial", CallArgs().set("id", i.id));
    return i.id;
}

void DesktopPublisherAds::loadInterstitial(int interstitialId)
{
    if (!interstitial(interstitialId)) return;
    const AdLoadAnswer answer = nextAnswer(m_interstitialScript);
    recordCall(kServiceName, "loadInterstitial",
               CallArgs().set("id", interstitialId).set("answer", adLoadAnswerName(answer)));
    if (answer != AdLoadNothing) m_pending.push_back(Pending{false, interstitialId, answer});
}

bool DesktopPublisherAds::isInterstitialLoaded(int interstitialId)
{
    Interstitial* i = interstitial(interstitialId);
    return i && i->loaded;
}

void DesktopPublisherAds::presentInterstitial(int interstitialId)
{
    Interstitial* i = interstitial(interstitialId);
    if (!i || !i->loaded) return;
    i->loaded = false;
    i->presented = true;
    recordCall(kServiceName, "presentInterstitial", CallArgs().set("id", interstitialId));
}

void DesktopPublisherAds::dismissInterstitial(int interstitialId)
{
    Interstitial* i = interstitial(interstitialId);
    if (!i || !i->presented) return;
    i->presented = false;
    recordCall(kServiceName, "dismissInterstitial", CallArgs().set("id", interstitialId));
    m_pending.push_back(Pending{false, interstitialId, AdLoadNothing, true});
    // The promotion loads the next one by itself once one was shown.
    loadInterstitial(interstitialId);
}

int DesktopPublisherAds::addImageView(const std::string& image, float x, float y, float width, float height,
                                      bool hidden)
{
    const int id = m_nextId++;
    m_imageViews.emplace_back(id, hidden);
    recordCall(kServiceName, "addImageView",
               CallArgs()
                   .set("id", id)
                   .set("image", image)
                   .set("x", x)
                   .set("y", y)
                   .set("width", width)
                   .set("height", height)
                   .set("hidden", hidden));
    return id;
}

void DesktopPublisherAds::setImageViewHidden(int viewId, bool hidden)
{
    for (auto& view : m_imageViews) {
        if (view.first == viewId) {
            view.second = hidden;
            recordCall(kServiceName, "setImageViewHidden", CallArgs().set("id", viewId).set("hidden", hidden));
        }
    }
}

void DesktopPublisherAds::forgetListener(PublisherAdsListener* listener)
{
    for (Banner& b : m_banners) {
        if (b.listener == listener) b.listener = nullptr;
    }
    for (Interstitial& i : m_interstitials) {
        if (i.listener == listener) i.listener = nullptr;
    }
}

void DesktopPublisherAds::dispatchAnswers()
{
    // Only the answers due now; loads started by a listener wait for the next round.
    std::vector<Pending> due;
    due.swap(m_pending);
    for (const Pending& p : due) {
        if (p.banner) {
            Banner* b = banner(p.id);
            if (!b) continue;
            if (p.answer == AdLoadLoaded) b->loaded = true;
            recordCall(kServiceName, p.answer == AdLoadLoaded ? "bannerDidLoad" : "bannerDidFail",
                       CallArgs().set("id", p.id));
            PublisherAdsListener* listener = banner(p.id)->listener;
            if (!listener) continue;
            if (p.answer == AdLoadLoaded)
                listener->onBannerDidLoad(p.id);
            else
                listener->onBannerDidFail(p.id);
        } else {
            Interstitial* i = interstitial(p.id);
            if (!i) continue;
            PublisherAdsListener* listener = i->listener;
            if (p.dismiss) {
                recordCall(kServiceName, "interstitialDidDismiss", CallArgs().set("id", p.id));
                if (listener) listener->onInterstitialDidDismiss(p.id);
                continue;
            }
            if (p.answer == AdLoadLoaded) i->loaded = true;
            recordCall(kServiceName, p.answer == AdLoadLoaded ? "interstitialDidLoad" : "interstitialDidFail",
                       CallArgs().set("id", p.id));
            if (!listener) continue;
            if (p.answer == AdLoadLoaded)
                listener->onInterstitialDidLoad(p.id);
            else
                listener->onInterstitialDidFail(p.id);
        }
    }
}

}  // namespace platform
