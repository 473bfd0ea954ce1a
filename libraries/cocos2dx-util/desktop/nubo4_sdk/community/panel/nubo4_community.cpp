/*
 * Puts the shared community panel into the game's view when the online parameters allow it, and
 * passes the other calls on to QPView and QPUtils. addToParentView checks the enable switch and
 * the game id, applies the sandbox switch, then shows the existing panel or makes one through
 * addView. Both ways lead to checkOpen, which may record the open event. QPView keeps the panel,
 * so show and hide do nothing before there is one.
 */
#include "qp/nubo4_community.h"

#include <cctype>

#include "CCCommon.h"
#include "nubo4/nubo4_sdk_features.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"
#include "qp/qp_utils.h"
#include "qp/qp_view.h"
#include "vk/view.h"

namespace qp {

namespace {

bool onlineParam(const char* key, std::string* value)
{
    return platform::onlineParameters().get(key, value);
}

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Leading decimal digits, as far as an int holds them; none gives 0.
int leadingInt(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stopping here keeps the next multiplication within a long long. "2147483648" gives
        // 2147483647, "12ab" gives 12 and "-5" gives 0.
        if (value > 0x7fffffff) return 0x7fffffff;
    }
    return static_cast<int>(value);
}

}  // namespace

void Nubo4Community::addToParentView(vk::View* parent, platform::Nubo4CommunityViewDelegate* delegate)
{
    cocos2d::CCLog("Nubo4Community | addToParentView | in delegate=%p", static_cast<void*>(delegate));
    // Reported before the checks, so the feature counts even when the community is switched off or
    // has no game id.
    platform::recordCall("community", "notifyFeature", platform::CallArgs().set("feature", kFeatureCommunity));
    nubo4::Nubo4SDKFeatureNotifier::notifyFeatureImplemented(kFeatureCommunity);
    if (!checkIsRun()) return;
    if (getGameId() == 0) return;
    std::string sandbox;
    // Without the parameter the test mode stays as setTestMode last left it; any value but "on"
    // turns it off.
    if (onlineParam(kSandboxParam, &sandbox)) QPUtils::setTestMode(lower(sandbox) == "on");

    // A null parent comes here too, because addView uses the parent unchecked; with no panel
    // either, show() does nothing.
    if (QPView::currentShareQPView() || !parent) {
        cocos2d::CCLog("Nubo4Community | addToParentView | D");
        show();
        cocos2d::CCLog("Nubo4Community | addToParentView | E");
    } else {
        cocos2d::CCLog("Nubo4Community | addToParentView | A");
        addView(parent);
        cocos2d::CCLog("Nubo4Community | addToParentView | B");
        // The delegate is set once addView has returned, so it is not there while the panel is
        // laid out.
        if (QPView* panel = QPView::currentShareQPView(); panel && delegate) {
            cocos2d::CCLog("Nubo4Community | addToParentView | C");
            panel->setDelegate(delegate);
        }
    }
    cocos2d::CCLog("Nubo4Community | addToParentView | out");
}

void Nubo4Community::registerScreenshotDelegate(platform::Nubo4CommunityScreenshotDelegate* delegate)
{
    QPUtils::setNubo4CommunityScreenshotDelegate(delegate);
}

void Nubo4Community::removeFromParentView()
{
    QPView::destoryShareQPView();
}

void Nubo4Community::show()
{
    QPView* panel = QPView::currentShareQPView();
    if (!panel) return;
    panel->setHidden(false);
    checkOpen();
}

void Nubo4Community::hide()
{
    if (QPView* panel = QPView::currentShareQPView()) panel->setHidden(true);
}

void Nubo4Community::setTestMode(bool on)
{
    QPUtils::setTestMode(on);
}

void Nubo4Community::setCommunityLabelAlignment(int orientation, float position)
{
    QPView::setPosition(orientation, position);
}

void Nubo4Community::addView(vk::View* parent)
{
    // The panel reads the parent's height while it lays itself out.
    QPUtils::setParentView(parent);
    QPView* panel = QPView::shareQPView();
    parent->addSubview(panel);
    parent->bringSubviewToFront(panel);
    checkOpen();
}

bool Nubo4Community::checkIsRun()
{
    std::string value;
    if (!onlineParam(kEnableParam, &value)) return true;
    // A switch that is present but empty counts as off.
    return lower(value) == "on";
}

int Nubo4Community::getGameId()
{
    std::string value;
    if (!onlineParam(kGameIdParam, &value)) return 0;
    const int id = leadingInt(value);
    // A text without leading digits stores 0, on which addToParentView stops; an absent parameter
    // leaves the stored id alone.
    QPUtils::setCommunity_Gameid(id);
    return id;
}

void Nubo4Community::checkOpen()
{
    QPView* panel = QPView::currentShareQPView();
    // checklimit() is true while the panel is folded up. The test runs on every show(), so showing
    // an open panel again records another event.
    if (panel && !panel->checklimit()) QPAnalysis::event(QPView::kOpenEvent);
}

}  // namespace qp
