#pragma once
// The game's one door to the player community: class operations only, no state of their own.
// The community runs unless "nubo4_community_enable" says otherwise, for the community game of
// "nubo4_community_gameid", on the test host when "nubo4_community_always_use_sandbox" is "on"
// (online parameters). Every add reports the community feature (15). Main thread only.
#include <string>

#include "qp/qp_analysis.h"

namespace platform {
class Nubo4CommunityViewDelegate;
class Nubo4CommunityScreenshotDelegate;
}  // namespace platform
namespace vk {
class View;
}

namespace qp {

class Nubo4Community {
public:
    static constexpr const char* kEnableParam = "nubo4_community_enable";
    static constexpr const char* kGameIdParam = "nubo4_community_gameid";
    static constexpr const char* kSandboxParam = "nubo4_community_always_use_sandbox";
    static constexpr int kFeatureCommunity = 15;

    // Adds the shared panel to the parent (not owned) with the delegate (not owned, may be
    // null); a panel that exists is shown and keeps its parent and delegate.
    static void addToParentView(vk::View* parent, platform::Nubo4CommunityViewDelegate* delegate);
    static void registerScreenshotDelegate(platform::Nubo4CommunityScreenshotDelegate* delegate);
    // The panel goes with the store, the protocol facade and the theme.
    static void removeFromParentView();
    static void show();
    static void hide();
    static void setTestMode(bool on);
    // The defaults of the next panel made: tag orientation 10, 11, 12 (0: none), position 0..1.
    static void setCommunityLabelAlignment(int orientation, float position);
    static void addView(vk::View* parent);
    // Absent switch: on; present: its lower-cased value is "on".
    static bool checkIsRun();
    // The leading decimal digits of the game id (0 without); a present one goes to QPUtils.
    static int getGameId();

private:
    // Records the open event when the panel is not collapsed.
    static void checkOpen();
};

}  // namespace qp
