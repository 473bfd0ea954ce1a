#pragma once
// Building class data written out as short texts, so that table tests compare one string per
// property: amounts, keys, slots, edges, visitor slots and jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/map/buildingclass.h"
#include "game/map/resourceslot.h"
#include "game/map/unitclass.h"
#include "game/map/visitorslot.h"
#include "kelmora/units/jobs.h"
#include "test_support.h"

namespace classtable {

// "wood 10, coins 50".
inline std::string amounts(std::vector<game::eco::ResourceAmount> const& list)
{
    std::string out;
    for (game::eco::ResourceAmount const& a : list) {
        out += (out.empty() ? "" : ", ") + a.resource->getName() + " " + std::to_string(static_cast<int>(a.amount));
    }
    return out;
}

// The construction site's material slots as amounts.
inline std::string materials(game::map::BuildingClass const& c)
{
    std::vector<game::eco::ResourceAmount> capacities;
    for (game::map::ResourceSlotClass const& m : c.getMaterialSlotClasses()) {
        capacities.push_back(game::eco::ResourceAmount(m.resource, m.capacity));
    }
    return amounts(capacities);
}

inline std::string keys(std::set<std::string> const& set)
{
    std::string out;
    for (std::string const& k : set) {
        out += (out.empty() ? "" : ", ") + k;
    }
    return out;
}

// "(wood, 10, 0x1), (wool, inf, 0x30)".
inline std::string slots(std::vector<game::map::ResourceSlotClass> const& list)
{
    std::string out;
    for (game::map::ResourceSlotClass const& s : list) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%s, %s, 0x%x)", s.resource->getName().c_str(),
                      std::isinf(s.capacity) ? "inf" : std::to_string(static_cast<int>(s.capacity)).c_str(), s.type);
        out += (out.empty() ? "" : ", ") + std::string(buf);
    }
    return out;
}

inline std::string edges(game::map::BuildingClass const& c)
{
    std::string out;
    for (int e = 0; e < 4; ++e) {
        out += (e ? ", " : "") + std::to_string(c.getPassableEdge(e));
    }
    return out;
}

// name: positions / admitted jobs' output icons, then " q" + queued and " w" + pick-up work
// time in tenths of seconds when set; per visitor slot in order.
inline std::string visitorSlots(game::map::BuildingClass const& c)
{
    std::string out;
    for (game::map::VisitorSlotClass const* v : c.getVisitorSlotClasses()) {
        out += (out.empty() ? "" : "; ") + v->getName() + ":";
        for (game::map::Coordinate const& p : v->getPositions()) {
            out += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        }
        out += " /";
        for (game::map::UnitClass const* u : v->getUnitClasses()) {
            out += " " + u->getOutputIcon();
        }
        if (v->getQueued()) {
            out += " q" + std::to_string(v->getQueued());
        }
        if (v->getPickUpWorkTime() > 0.0f) {
            out += " w" + std::to_string(static_cast<int>(std::lround(v->getPickUpWorkTime() * 10.0f)));
        }
    }
    return out;
}

// skin: inputs -> output, work time (or harvest time), per job in order.
inline std::string jobs(game::map::BuildingClass const& c)
{
    std::string out;
    for (game::map::UnitClass const* u : c.getWorkerUnitClasses()) {
        out += (out.empty() ? "" : "; ") + u->getSkin() + ":";
        if (auto const* p = dynamic_cast<kelmora::ProductionUnit const*>(u)) {
            out += " " + amounts(p->getInputs()) + " -> " + amounts({p->getOutput()}) + " in " +
                   std::to_string(static_cast<int>(p->getWorkTime()));
        } else if (auto const* h = dynamic_cast<kelmora::HarvesterUnit const*>(u)) {
            out += " harvests " + amounts({h->getHarvest()}) + " in " +
                   std::to_string(static_cast<int>(h->getHarvestTime()));
        } else if (auto const* w = dynamic_cast<kelmora::WinemakerUnit const*>(u)) {
            out += " " + amounts({w->getInput()}) + " -> " + amounts({w->getOutput()});
        } else if (auto const* m = dynamic_cast<kelmora::MinerUnit const*>(u)) {
            out += " mines " + m->getMinedResource()->getName();
        } else {
            out += " " + u->getOutputIcon();
        }
    }
    return out;
}

// What every building class of a table states the same way: registered key, footprint, name
// and info keys "T_GAME_BUILDING_" (+ "INFO_") + text, analytics name, construction costs with
// their material slots, required keys, durability loss and the decay levels.
inline void expectIdentity(game::map::BuildingClass const& c, const char* key, int w, int h, const char* text,
                           const char* costs, const char* required, float decay)
{
    EXPECT_EQ(&c, game::map::BuildingClass::findInstance(key));
    EXPECT_EQ(w, c.getWidth());
    EXPECT_EQ(h, c.getHeight());
    EXPECT_EQ(std::string("T_GAME_BUILDING_") + text, c.getNameTextKey());
    EXPECT_EQ(std::string("T_GAME_BUILDING_INFO_") + text, c.getInfoTextKey());
    EXPECT_EQ(key, c.getAnalyticsName());
    EXPECT_EQ(costs, amounts(c.getConstructionCosts()));
    EXPECT_EQ(costs, materials(c));
    EXPECT_EQ(required, keys(c.getRequiredKeys()));
    EXPECT_EQ(decay, c.getDecayRate());
    EXPECT_EQ((std::vector<float>{0.0f, 0.25f, 0.6f}), c.getDecayLevels());
}

// The name, info and placement hint keys of each class, after the given keys.
inline std::vector<std::string> textKeysOf(std::vector<std::string> keys,
                                           std::vector<game::map::BuildingClass const*> const& classes)
{
    for (game::map::BuildingClass const* c : classes) {
        keys.push_back(c->getNameTextKey());
        keys.push_back(c->getInfoTextKey());
        keys.push_back(c->getPlacementHintTextKey());
    }
    return keys;
}

// Each key has a text in the English and the German table of the bundle's sources.
inline void expectTextsInEachLanguage(std::vector<std::string> const& keys)
{
    for (const char* language : {"en", "de"}) {
        const std::string strings =
            testsupport::readFile(std::string(KELMORA_SOURCE_DIR) + "/Resources/l10n/" + language + ".strings");
        ASSERT_FALSE(strings.empty()) << language;
        for (std::string const& key : keys) {
            EXPECT_NE(std::string::npos, strings.find("\"" + key + "\" = \"")) << language << " " << key;
        }
    }
}

}  // namespace classtable
