/*
 * Works out what a spinner shows without drawing or ticking itself: the style picks the image name
 * and size, and the step comes from the animator clock since the start. Starting shows the view;
 * stopping may hide it.
 */
#include "vk/activity_indicator.h"

#include <cmath>

#include "vk/animation.h"

namespace vk {

ActivityIndicator* ActivityIndicator::create(ActivityIndicatorStyle style)
{
    auto* v = new ActivityIndicator();
    v->m_style = style;
    v->setUserInteractionEnabled(false);
    v->setHidden(true);
    v->sizeToFit();
    v->autorelease();
    return v;
}

void ActivityIndicator::describe(ViewDescription& out) const
{
    View::describe(out);
    out.imageName = frameName();
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style)
{
    assign(m_style, style);
}

void ActivityIndicator::startAnimating()
{
    // A repeated start keeps the first start time, so the turn doesn't jump back to step 0.
    if (m_animating) return;
    m_animating = true;
    m_startedAt = Animator::shared().now();
    setHidden(false);
    changed();
}

void ActivityIndicator::stopAnimating()
{
    if (!m_animating) return;
    m_animating = false;
    if (m_hidesWhenStopped) setHidden(true);
    changed();
}

void ActivityIndicator::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While stopped, the setting takes effect at once; a running spinner stays visible until
    // stopAnimating.
    if (!m_animating) setHidden(hides);
}

const char* ActivityIndicator::frameName() const
{
    switch (m_style) {
    case ActivityIndicatorStyle_WhiteLarge: return "vk_indicator_white_large.png";
    case ActivityIndicatorStyle_Gray: return "vk_indicator_gray.png";
    case ActivityIndicatorStyle_White: break;
    }
    return "vk_indicator_white.png";
}

int ActivityIndicator::step() const
{
    if (!m_animating) return 0;
    double const elapsed = Animator::shared().now() - m_startedAt;
    // Twelve steps a second, wrapped: 1.3 s gives 15.6, floored to 15, so step 3.
    return static_cast<int>(std::floor(elapsed * 12)) % 12;
}

Size ActivityIndicator::sizeThatFits(Size) const
{
    return m_style == ActivityIndicatorStyle_WhiteLarge ? Size(37, 37) : Size(20, 20);
}

}  // namespace vk
