#pragma once
// The spinning wheel: twelve spokes, turning one spoke every twelfth of a second of the
// animation clock while animating; hidden while stopped unless told otherwise.
#include "vk/view.h"

namespace vk {

enum ActivityIndicatorStyle {
    ActivityIndicatorStyle_WhiteLarge,  // 37 x 37 points
    ActivityIndicatorStyle_White,       // 20 x 20
    ActivityIndicatorStyle_Gray,        // 20 x 20
};

class ActivityIndicator : public View {
public:
    // Autoreleased, at its style's size at the origin.
    static ActivityIndicator* create(ActivityIndicatorStyle style);
    const char* className() const override { return "ActivityIndicator"; }
    void describe(ViewDescription& out) const override;

    ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    // The bundle frame of the style.
    const char* frameName() const;
    // 0 to 11: the spoke in front, from the clock.
    int step() const;
    Size sizeThatFits(Size size) const override;

private:
    ActivityIndicator() = default;
    ActivityIndicatorStyle m_style = ActivityIndicatorStyle_White;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    double m_startedAt = 0;
};

}  // namespace vk
