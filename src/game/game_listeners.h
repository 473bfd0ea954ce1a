/*
 * Splits the game's events by subject into separate callback classes, so that an object inherits
 * just the subjects it follows. GameInstance keeps one listener list per class and makes the calls
 * from its notify methods and its season, theme and key setters. The game's types are only forward
 * declared, so an implementer that looks inside an argument must include that type's header. The
 * callbacks return nothing and so cannot refuse an event.
 */
#pragma once
// The running game's event interfaces. Every operation does nothing by default, so a
// listener overrides only what it needs. Listeners register with the game's lists and
// must unregister before they are destroyed.
#include <string>

namespace game {
class Season;
class Theme;

namespace map {
class Building;
class BuildingClass;
class Path;
class StreetType;
class Unit;
class UnitClass;
}  // namespace map

namespace eco {
class Resource;
struct ResourceAmount;
}  // namespace eco

class ConstructionListener {
public:
    virtual ~ConstructionListener() {}
    virtual void onBuildingConstructed(map::Building* building) {}
    virtual void onBuildingConstructionStarted(map::Building* building, map::BuildingClass const* buildingClass) {}
    virtual void onBuildingsChanged() {}
};

class StreetConstructionListener {
public:
    virtual ~StreetConstructionListener() {}
    virtual void onStreetConstructed(map::Path const& path, map::StreetType const* streetType) {}
};

class BuildingRepairedListener {
public:
    virtual ~BuildingRepairedListener() {}
    virtual void onBuildingRepaired(map::Building* building) {}
};

class BuildingAssignListener {
public:
    virtual ~BuildingAssignListener() {}
    // Mark overrides with override: with an empty default, a mismatched signature would compile
    // and never be called.
    virtual void onUnitWillBeAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass) {}
    virtual void onUnitWillBeDeassigned(map::Unit* unit, map::Building* building) {}
    virtual void onUnitAssigned(map::Unit* unit, map::Building* building, map::UnitClass* unitClass) {}
    virtual void onUnitDeassigned(map::Unit* unit, map::Building* building) {}
};

class ProductionListener {
public:
    virtual ~ProductionListener() {}
    virtual void onResourceProduced(map::Unit* unit, eco::Resource const* resource, float amount) {}
};

class ScenarioListener {
public:
    virtual ~ScenarioListener() {}
    virtual void onCenterToCastle() {}
    virtual void onScenarioFinished() {}
};

class UnlockListener {
public:
    virtual ~UnlockListener() {}
    // Sent at the first unlocking only, when the key already counts as unlocked.
    virtual void onKeyUnlocked(std::string const& key) {}
    // A key's first entry is reported too, even when it says false.
    virtual void onKeyAllowedChanged(std::string const& key, bool allowed) {}
};

class TradeListener {
public:
    virtual ~TradeListener() {}
    virtual void onTaxCollected(eco::ResourceAmount const& amount) {}
    virtual void onTradeComitted(eco::ResourceAmount const& amount) {}
};

class GameListener {
public:
    virtual ~GameListener() {}
    // Either season may be null, as seasons can be off.
    virtual void onSeasonChanged(Season const* oldSeason, Season const* newSeason) {}
    virtual void onThemeChanged(Theme const* oldTheme, Theme const* newTheme) {}
};

}  // namespace game
