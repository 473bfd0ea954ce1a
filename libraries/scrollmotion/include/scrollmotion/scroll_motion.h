#pragma once
// The one deceleration rule of the game's scrolling lists (the interface kit's scroll layer and
// the view kit's scroll views), for one axis, one frame at a time. The velocity is in points
// per frame: the finger's moves gathered while it drags. No engine, no GL.

namespace util {

class ScrollMotion {
public:
    // Below this many points per frame a coasting list stops.
    static constexpr float kStopSpeed = 2.0f;

    float velocity() const { return m_velocity; }
    void setVelocity(float velocity) { m_velocity = velocity; }
    bool isMoving() const { return m_velocity != 0; }
    void stop() { m_velocity = 0; }
    // The finger moved by `delta` points along the axis.
    void drag(float delta) { m_velocity += delta; }
    // The position after one frame: moved by half the velocity, kept within lowest .. highest
    // (highest wins should the two cross).
    float coast(float position, float lowest, float highest) const;
    // The velocity at the end of a frame of `dt` seconds: halved while a finger holds the list;
    // otherwise damped by 1000 / (1000 + 3000 dt) and 0 once it is kStopSpeed or less.
    void decay(bool touching, float dt);

private:
    float m_velocity = 0;
};

}  // namespace util
