// The registry of platform services.
#include <algorithm>
#include <vector>

#include "platform/alert_views.h"
#include "platform/banner_mediation.h"
#include "platform/call_recorder.h"
#include "platform/exchange_sdk.h"
#include "platform/interstitial_ad_sdk.h"
#include "platform/services.h"
#include "platform/social_sdk.h"
#include "platform/store_sheet.h"

namespace platform {

namespace detail {

// Recursive, so a thread that holds the lock can take it again without blocking itself. The local
// static is built on first use, which also works during static initialization.
std::recursive_mutex& registryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {
std::vector<void (*)()>& slotResets()
{
    static std::vector<void (*)()> resets;
    return resets;
}
}  // namespace

void registerSlotReset(void (*resetSlot)())
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    auto& resets = slotResets();
    // A repeated registration is ignored and keeps its first place, which decides its turn in
    // reset().
    if (std::find(resets.begin(), resets.end(), resetSlot) == resets.end()) resets.push_back(resetSlot);
}

}  // namespace detail

void reset()
{
    std::vector<void (*)()> resets;
    {
        std::lock_guard<std::recursive_mutex> lock(detail::registryMutex());
        // The resets run from a copy and outside this lock, so one that registers another does not
        // disturb the loop.
        resets = detail::slotResets();
    }
    // Newest first, so a service never outlives one it was created after.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
    // Comes last, so calls recorded while services shut down are cleared too.
    CallRecorder::shared().reset();
}

// Delivers queued answers in this fixed order, touching only services that hasService reports.
// Nubo4SnsUI is not among them.
void pumpCallbacks()
{
    if (hasService<IAlertViews>()) service<IAlertViews>().dispatchAnswers();
    if (hasService<SocialSdk>()) service<SocialSdk>().dispatchReplies();
    if (hasService<IBannerMediation>()) service<IBannerMediation>().dispatchEvents();
    if (hasService<IInterstitialAdSdk>()) service<IInterstitialAdSdk>().dispatchEvents();
    if (hasService<IExchangeSdk>()) service<IExchangeSdk>().dispatchEvents();
    if (hasService<IStoreSheet>()) service<IStoreSheet>().dispatchEvents();
}

}  // namespace platform
