#pragma once

namespace cocos2d {
class CCEGLView;
}

// Platform interface orientations.
enum InterfaceOrientation {
    InterfaceOrientationPortrait = 1,
    InterfaceOrientationPortraitUpsideDown = 2,
    InterfaceOrientationLandscapeRight = 3,
    InterfaceOrientationLandscapeLeft = 4,
};

// The window's root view controller: its view is the GL view; landscape only.
class RootViewController {
public:
    // Only the two landscape orientations.
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    // The landscape-left and landscape-right mask (24).
    int supportedInterfaceOrientations() const;
    bool shouldAutorotate() const { return true; }

    bool wantsFullScreenLayout() const { return m_wantsFullScreenLayout; }
    void setWantsFullScreenLayout(bool wants) { m_wantsFullScreenLayout = wants; }
    cocos2d::CCEGLView* view() const { return m_view; }
    void setView(cocos2d::CCEGLView* view) { m_view = view; }

private:
    cocos2d::CCEGLView* m_view = nullptr;
    bool m_wantsFullScreenLayout = false;
};
