#pragma once
// The game's side of the publisher's player community panel (qp::Nubo4Community): told when
// the panel has opened or closed, asked for a screenshot of the town.

namespace cocos2d {
class CCObject;
}

namespace platform {

class Nubo4CommunityViewDelegate {
public:
    virtual ~Nubo4CommunityViewDelegate() = default;
    virtual void nubo4CommunityViewExpanded() = 0;
    virtual void nubo4CommunityViewCollapsed() = 0;
};

class Nubo4CommunityScreenshotDelegate {
public:
    virtual ~Nubo4CommunityScreenshotDelegate() = default;
    // An image (one reference owned by the caller) or null: the panel then looks for a
    // shared screenshot itself.
    virtual cocos2d::CCObject* nubo4CommuntiyScreenshot() = 0;
};

}  // namespace platform
