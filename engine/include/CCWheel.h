#pragma once
// The mouse wheel over the scene: the node under the pointer that scrolls takes it.
#include "CCGeometry.h"

namespace cocos2d {

// What a node does with the wheel over it.
enum CCWheelAnswer {
    kCCWheelPass,     // not the node's: the nodes drawn below it are asked
    kCCWheelTaken,    // the node used it (a list scrolled)
    kCCWheelBlocked,  // nothing below the node hears it (a modal screen)
};

// A notch of the wheel moves a list by this share of the window's height.
constexpr float kCCWheelStepShare = 0.125f;

// A node that hears the wheel derives from this as well.
class CCWheelTarget {
public:
    virtual ~CCWheelTarget() = default;
    // `worldPoint` in world points; `notches` positive when the wheel turns away from the
    // player (towards the start of a list).
    virtual CCWheelAnswer wheelScrolled(const CCPoint& worldPoint, float notches) = 0;
};

// The wheel at a point in GL points: the visible nodes of the director's notification node,
// then of the running scene, are asked from the one drawn last until a wheel target takes or
// blocks it. True when one took it.
bool ccDispatchWheel(const CCPoint& glPoint, float notches);

}  // namespace cocos2d
