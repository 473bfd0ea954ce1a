#pragma once
// A timed phase of the year; the seasons form a cycle through their next pointers.
#include <string>

#include "game/type_registry.h"

namespace game {

class Theme;

class Season : public TypeRegistry<std::string, const Season> {
public:
    // Registers under the id; every other field is set by the content layer.
    explicit Season(const std::string& id);
    virtual ~Season();

    Season(const Season&) = delete;
    Season& operator=(const Season&) = delete;

    const std::string& getId() const { return m_id; }

    const std::string& getIcon() const { return m_icon; }
    void setIcon(const std::string& icon) { m_icon = icon; }
    const Season* getPrevious() const { return m_previous; }
    void setPrevious(const Season* season) { m_previous = season; }
    const Season* getNext() const { return m_next; }
    void setNext(const Season* season) { m_next = season; }
    // The theme shown during this season.
    const Theme* getTheme() const { return m_theme; }
    void setTheme(const Theme* theme) { m_theme = theme; }
    // Seconds of game time.
    float getDuration() const { return m_duration; }
    void setDuration(float seconds) { m_duration = seconds; }
    // Degrees on the season clock.
    float getClockAngle() const { return m_clockAngle; }
    void setClockAngle(float degrees) { m_clockAngle = degrees; }

    static const Season* find(const std::string& id) { return findInstance(id); }

private:
    std::string m_icon;
    const Season* m_previous;
    const Season* m_next;
    const Theme* m_theme;
    float m_duration;
    float m_clockAngle;
    std::string m_id;
};

}  // namespace game
