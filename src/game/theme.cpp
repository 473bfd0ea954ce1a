/*
 * Registers a theme under its id for the object's lifetime and holds production factors per
 * building class, keyed by pointer.
 */
#include "game/theme.h"

namespace game {

Theme::Theme(const std::string& id) : m_id(id)
{
    registerInstance(m_id, this);
}

Theme::~Theme()
{
    unregisterInstance(m_id, this);
}

float Theme::getProductionFactor(const map::BuildingClass* buildingClass) const
{
    // A search with find adds no entry for an unknown class.
    auto it = m_productionFactors.find(buildingClass);
    return it == m_productionFactors.end() ? 1.0f : it->second;
}

void Theme::setProductionFactor(const map::BuildingClass* buildingClass, float factor)
{
    m_productionFactors[buildingClass] = factor;
}

}  // namespace game
