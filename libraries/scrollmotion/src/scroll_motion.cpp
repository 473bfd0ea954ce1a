/*
 * Moves a list along one axis: coast reads the velocity to find the next position, and decay
 * shrinks it for the frame after.
 */
#include "scrollmotion/scroll_motion.h"

#include <algorithm>
#include <cmath>

namespace util {

float ScrollMotion::coast(float position, float lowest, float highest) const
{
    return std::min(highest, std::max(lowest, position + 0.5f * m_velocity));
}

void ScrollMotion::decay(bool touching, float dt)
{
    if (touching) {
        m_velocity *= 0.5f;
        return;
    }
    // A frame of 1/60 s multiplies by 1000 / 1050, about 0.952; a negative dt counts as 0 and
    // damps nothing.
    m_velocity *= 1000.0f / (1000.0f + 3000.0f * (dt > 0 ? dt : 0.0f));
    if (std::fabs(m_velocity) <= kStopSpeed) m_velocity = 0;
}

}  // namespace util
