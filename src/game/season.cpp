/*
 * Registers a season under its id when constructed and unregisters it when destroyed.
 */
#include "game/season.h"

namespace game {

Season::Season(const std::string& id)
    : m_previous(nullptr), m_next(nullptr), m_theme(nullptr), m_duration(0.0f), m_clockAngle(0.0f), m_id(id)
{
    registerInstance(m_id, this);
}

Season::~Season()
{
    unregisterInstance(m_id, this);
}

}  // namespace game
