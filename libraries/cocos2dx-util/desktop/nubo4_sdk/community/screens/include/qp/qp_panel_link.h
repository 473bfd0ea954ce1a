#pragma once
// The side panel as its pages see it: the panel (qp/qp_view.h) lies above the pages, so they
// reach it through this link, which it registers while it is the panel in use. Main thread only.
#include <string>

namespace cocos2d {
class CCObject;
}
namespace vk {
class View;
}

namespace qp {

// Pages ask the panel to sign in or to bind a network to the signed-in account.
class LoginDelegate {
public:
    virtual ~LoginDelegate() = default;
    virtual void willLogin(cocos2d::CCObject* sender) = 0;
    virtual void willBindSns(int tag) = 0;
};
// Pages ask the panel to share a screenshot of a list (300: all screenshots, else the liveness list).
class ShareDelegate {
public:
    virtual ~ShareDelegate() = default;
    virtual void shareImgWithType(int index, int snsType, int sorttype) = 0;
};
// Pages ask the panel to follow a player on a network.
class FollowDelegate {
public:
    virtual ~FollowDelegate() = default;
    virtual void followeUserWithType(const std::string& userId, int snsType) = 0;
};

class QPPanelLink : public LoginDelegate, public ShareDelegate, public FollowDelegate {
public:
    // The panel in use; null when there is none.
    static QPPanelLink* current();
    // Whether dragging the panel's tag is locked (while it stands over the keyboard).
    static void setDisableDrag(bool disable);
    static bool disableDrag();

    // The panel's own view and the lowest point it travels to.
    virtual vk::View* panelView() = 0;
    virtual int maxY() const = 0;
    // A network follow is on its way.
    virtual bool followingSNS() const = 0;
    virtual void setFollowingSNS(bool following) = 0;

protected:
    static void setCurrent(QPPanelLink* panel);
};

}  // namespace qp
