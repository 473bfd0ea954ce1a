#pragma once
// The look of the map (the art set and tile sets); registered by id.
#include <map>
#include <string>

#include "game/type_registry.h"

namespace game {

namespace map {
class BuildingClass;
}

class Theme : public TypeRegistry<std::string, const Theme> {
public:
    explicit Theme(const std::string& id);
    virtual ~Theme();

    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

    const std::string& getId() const { return m_id; }
    const std::string& getIcon() const { return m_icon; }
    void setIcon(const std::string& icon) { m_icon = icon; }

    // 1.0 for classes without an entry.
    float getProductionFactor(const map::BuildingClass* buildingClass) const;
    void setProductionFactor(const map::BuildingClass* buildingClass, float factor);
    const std::map<const map::BuildingClass*, float>& getProductionFactors() const { return m_productionFactors; }

    static const Theme* find(const std::string& id) { return findInstance(id); }

private:
    std::string m_icon;
    std::string m_id;
    std::map<const map::BuildingClass*, float> m_productionFactors;
};

}  // namespace game
