#pragma once
// The game's side of the publisher's community panel: while the panel is open on a phone the
// meta banner (spot 6) and its house banner hide; a screenshot the player posts is the map
// with the watermark and the town's name. Main thread only.
#include <string>

#include "CCWeakRef.h"
#include "platform/nubo4_community.h"

namespace game {
namespace scenes {
namespace mapscene {

class MapScene;

class ParloViewDelegate : public platform::Nubo4CommunityViewDelegate,
                          public platform::Nubo4CommunityScreenshotDelegate {
public:
    static constexpr const char* kScreenshotFile = "screenshots/kelmoraparlo_screen_shot.jpg";

    static ParloViewDelegate* sharedInstance();

    // Not retained: reads null once the scene is gone.
    void setMapScene(MapScene* scene);
    MapScene* getMapScene() const;

    void nubo4CommunityViewExpanded() override;
    void nubo4CommunityViewCollapsed() override;
    // The screenshot read back as a vk::Image (one reference for the caller), or null without
    // a map scene, a render texture or a writable folder.
    cocos2d::CCObject* nubo4CommuntiyScreenshot() override;

private:
    ParloViewDelegate() = default;
    cocos2d::CCWeakRef<MapScene> m_mapScene;
};

// The HUD's community hooks: the HUD's map scene goes to the delegate; the panel is added
// while the online community switch is on and removed when the HUD leaves.
void installCommunityHooks();

}  // namespace mapscene
}  // namespace scenes
}  // namespace game
