/*
 * Offers one of four promotional texts with the share picture on the publisher's share interface
 * and logs what comes of it. Nubo4Bridge::share goes to the one wrapper, which hands over its
 * view, names itself the delegate and then asks for the page, so the result returns to it through
 * onNubo4ShareResult. The promotion calls pass the wrapper by and need none of its state.
 */
#include "glue/nubo4.h"

#include "nubo4/nubo4_basic_promotion.h"

#include "platform/services.h"
#include "platform/url_opener.h"
#include "vk/image.h"
#include "vk/window.h"
#include "zkutil/analytics_manager.h"
#include "zkutil/rand.h"

const char* const Nubo4SDKWrapper::kShareTexts[kShareTextCount] = {
    "I am building my own medieval town in Kelmora. Come and found yours: https://kelmora.invalid/",
    "Lumberjacks, bakers and a church on the hill: my town in Kelmora grows. https://kelmora.invalid/",
    "My townsfolk pay their taxes and ask for more bread. Play Kelmora: https://kelmora.invalid/",
    "From a clearing to a market town: see what I built in Kelmora. https://kelmora.invalid/",
};

Nubo4SDKWrapper::Nubo4SDKWrapper()
{
    m_view.set(vk::Window::key());
}

Nubo4SDKWrapper* Nubo4SDKWrapper::sharedInstance()
{
    // Lives for the process; never destroyed, so its weak view never outlives the engine's table.
    static Nubo4SDKWrapper* wrapper = new Nubo4SDKWrapper();
    return wrapper;
}

vk::View* Nubo4SDKWrapper::view() const
{
    return m_view.get();
}

void Nubo4SDKWrapper::authorize(const std::string&)
{
    // The window taken in the constructor may be gone by now; the weak view then reads null and is
    // filled again.
    if (!m_view.get()) m_view.set(vk::Window::key());
    nubo4::Nubo4SnsUI* sns = nubo4::Nubo4SnsUI::defaultInstance();
    sns->setParentView(m_view.get());
    sns->setShareDelegate(this);
    // Two random bits give 0 to 3, just the indices of the four texts; another kShareTextCount
    // needs another draw here.
    const char* text = kShareTexts[zkutil::viewRand.nextBits(2)];
    sns->shareImage(text, vk::Image::named(kShareImage), 0, 0);
    // Counts requests for the page, whether or not a share follows.
    zkutil::AnalyticsManager::sharedInstance()->logEvent("SNS_CLICKED");
}

void Nubo4SDKWrapper::onNubo4ShareResult(int result)
{
    // Results other than 0 leave no event behind.
    if (result == 0) zkutil::AnalyticsManager::sharedInstance()->logEvent("SNS_SUCCESSED");
}

namespace Nubo4Bridge {

void share(const std::string& text)
{
    Nubo4SDKWrapper::sharedInstance()->authorize(text);
}

void showPromotion()
{
    nubo4::Nubo4BasicPromotion::defaultPromotion()->present();
}

void openPromotionPage()
{
    platform::service<platform::IUrlOpener>().openUrl(kPromotionPage);
}

}  // namespace Nubo4Bridge
