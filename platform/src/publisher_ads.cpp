/*
 * Simulates interstitial ads whose load results come from a script. A load takes the next scripted
 * answer and queues it; dispatchAnswers later updates the interstitial and tells its listener. A
 * loaded interstitial can be presented once, and dismissing it queues a notice and starts the next
 * load. Interstitials are found by id, and unknown ids are ignored.
 */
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

DesktopPublisherAds::Interstitial* DesktopPublisherAds::interstitial(int id)
{
    for (Interstitial& i : m_interstitials) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

// Takes the answer out of the caller's script. An empty script means no answer at all, not a
// failure.
AdLoadAnswer DesktopPublisherAds::nextAnswer(std::deque<AdLoadAnswer>& script)
{
    if (script.empty()) return AdLoadNothing;
    AdLoadAnswer answer = script.front();
    script.pop_front();
    return answer;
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
    // Comes before nextAnswer, so an unknown id does not use up a scripted answer.
    if (!interstitial(interstitialId)) return;
    const AdLoadAnswer answer = nextAnswer(m_interstitialScript);
    recordCall(kServiceName, "loadInterstitial",
               CallArgs().set("id", interstitialId).set("answer", adLoadAnswerName(answer)));
    if (answer != AdLoadNothing) m_pending.push_back(Pending{interstitialId, answer});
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
    // The loaded state is spent here, so presenting again needs another successful load.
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
    // Queued before the new load, so the listener hears of the dismissal first. The third value
    // marks a dismissal, and the answer beside it is then not read.
    m_pending.push_back(Pending{interstitialId, AdLoadNothing, true});
    // The promotion loads the next one by itself once one was shown.
    loadInterstitial(interstitialId);
}

// Listeners are plain pointers, so one has to be removed here before it is destroyed. Its
// interstitials remain and still change state, with nobody told.
void DesktopPublisherAds::forgetListener(PublisherAdsListener* listener)
{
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
        // Interstitial and listener are read again for each entry, so a forgetListener call made
        // in a callback already counts for the entries after it.
        Interstitial* i = interstitial(p.id);
        if (!i) continue;
        PublisherAdsListener* listener = i->listener;
        if (p.dismiss) {
            recordCall(kServiceName, "interstitialDidDismiss", CallArgs().set("id", p.id));
            if (listener) listener->onInterstitialDidDismiss(p.id);
            continue;
        }
        // Set before the callback, so the listener can present the interstitial from inside it.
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

}  // namespace platform
