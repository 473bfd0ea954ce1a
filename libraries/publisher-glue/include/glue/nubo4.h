#pragma once
// The publisher's social share and cross-promotion as the menus reach them. Main thread only.
#include <string>

#include "CCWeakRef.h"
#include "nubo4/nubo4_sns_ui.h"

namespace vk {
class View;
}

// Opens the publisher's share interface (nubo4::Nubo4SnsUI) with one of our promotional texts
// and the share picture, and reports the click and a successful share to the analytics.
class Nubo4SDKWrapper : public nubo4::Nubo4ShareDelegate {
public:
    static constexpr const char* kShareImage = "nubo4/share1.jpg";
    static constexpr int kShareTextCount = 4;
    static const char* const kShareTexts[kShareTextCount];

    // Created on first use with the key window as the view the page opens on.
    static Nubo4SDKWrapper* sharedInstance();

    // The argument names a network and is not used: the page lets the player choose.
    void authorize(const std::string& network);
    void onNubo4ShareResult(int result) override;

    // Not retained: null once the window is gone (the key window of the moment is taken then).
    vk::View* view() const;

private:
    Nubo4SDKWrapper();
    cocos2d::CCWeakRef<vk::View> m_view;
};

namespace Nubo4Bridge {

// The promotion page of our partner, opened in the system browser.
constexpr const char* kPromotionPage = "https://promotion.kelmora.invalid/";

void share(const std::string& text);
void showPromotion();
void openPromotionPage();

}  // namespace Nubo4Bridge
