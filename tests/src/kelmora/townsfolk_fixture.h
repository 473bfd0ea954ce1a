#pragma once
// A content town with the real townsfolk controllers: residents with homes and households,
// the census classes (the catalogue's where they exist, else stand-ins under their keys),
// an economy that knows every need and wish, and a recorder of sounds and satisfactions.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/eco/economy.h"
#include "game/map/resourceslot.h"
#include "game/map/unit.h"
#include "game/map/unit_tasks.h"
#include "kelmora/buildings/abstractbuildingclass.h"
#include "kelmora/kelmora.h"
#include "kelmora/units/animal_controller.h"
#include "kelmora/units/female_controller.h"
#include "kelmora/units/kelmoratask.h"
#include "kelmora/units/merchant_controller.h"
#include "kelmora/units/townie_controller.h"
#include "town_fixture.h"

namespace townsfolktest {

using game::map::Building;
using game::map::BuildingClass;
using game::map::Unit;
using game::map::UnitTask;
namespace r = kelmora::resources;

// The class registered under the key, or a stand-in of 2 x 2 tiles made for the test,
// entered from every side when `open`.
class ClassUnderKey {
public:
    explicit ClassUnderKey(std::string const& key, bool open = false)
    {
        c = BuildingClass::findInstance(key);
        if (!c) {
            own.reset(new BuildingClass(key, 2, 2, 0));
            if (open) {
                own->setPassableEdges(255, 255, 255, 255);
            }
            c = own.get();
        }
    }
    BuildingClass const& operator*() const { return *c; }
    BuildingClass const* get() const { return c; }

private:
    std::unique_ptr<BuildingClass> own;
    BuildingClass const* c;
};

// Records every satisfaction sample of the units it listens to, and the sounds played.
class Recorder : public game::map::UnitListener {
public:
    void onUnitSatisfactionChanged(Unit*, game::eco::Satisfaction* s, float amount) override
    {
        samples.push_back(std::make_pair(s->getId(), amount));
    }
    int count(std::string const& name) const
    {
        int n = 0;
        for (auto const& s : samples) n += s.first == name ? 1 : 0;
        return n;
    }
    std::vector<std::pair<std::string, float>> samples;
    std::vector<std::string> sounds;
};

// A job that offers a fixed kind of work task, counting the requests.
class TestJob : public game::map::UnitClass {
public:
    bool acceptsUnit(Unit const*) const override { return true; }
    UnitTask* requestNewTask(Unit* unit) override
    {
        ++requests;
        if (!offers) {
            return nullptr;
        }
        kelmora::IdleTask* work = new kelmora::IdleTask(unit);
        work->setWeight(1.0f);
        return work;
    }
    std::string getSkin() const override { return "worker"; }
    std::string getOutputIcon() const override { return "work"; }
    bool offers = true;
    int requests = 0;
};

// The classes, the job and the recorder outlive the town that uses them.
struct TownClasses {
    ClassUnderKey tavern{"building_tavern"};
    ClassUnderKey church{"building_church"};
    ClassUnderKey jousting{"building_jousting"};
    ClassUnderKey market{"building_market"};
    BuildingClass house{"test_house", 2, 2, 0};
    BuildingClass store{"test_store", 2, 2, 0};
    kelmora::DecoFameBuildingClass fountain{"test_fountain", 1, 1, 0};
    TestJob job;
    Recorder recorder;
};

class TownsfolkTown : protected TownClasses, public contenttest::ContentTown {
protected:
    TownsfolkTown()
    {
        kelmora::Kelmora::instance();
        addNeedsAndWishes(1.0f);
        house.setMaxWorkers(4);
        for (game::eco::Resource const* food : {&r::bread, &r::fish, &r::meat, &r::water}) {
            house.addResourceSlot(game::map::ResourceSlotClass(10.0f, food, game::map::ResourceSlot_Input));
        }
        store.addResourceSlot(game::map::ResourceSlotClass(100.0f, &r::bread, game::map::ResourceSlot_Output));
        store.addResourceSlot(game::map::ResourceSlotClass(100.0f, &r::fish, game::map::ResourceSlot_Output));
        store.addResourceSlot(game::map::ResourceSlotClass(100.0f, &r::meat, game::map::ResourceSlot_Output));
        store.addResourceSlot(game::map::ResourceSlotClass(100.0f, &r::water, game::map::ResourceSlot_Output));
        kelmora::setMapSoundPlayer(
            [this](std::string const& name, game::map::MapObject*, float) { recorder.sounds.push_back(name); });
    }
    ~TownsfolkTown() override { kelmora::setMapSoundPlayer(nullptr); }

    // Needs and wishes at one level; 0 makes everyone unhappy (complain probability 0.5), 1
    // content (probability 0).
    void addNeedsAndWishes(float level)
    {
        game::eco::Economy& e = game->getEconomy();
        for (std::string const* need : {&kelmora::needs::food, &kelmora::needs::water}) {
            if (!e.getSatisfaction(*need)) e.addNeed(*need, 10, level);
        }
        for (std::string const* wish : {&kelmora::needs::decay, &kelmora::needs::deco, &kelmora::needs::market,
                                        &kelmora::needs::tavern, &kelmora::needs::entertainment,
                                        &kelmora::needs::religion, &kelmora::needs::cloths, &kelmora::needs::jewelry}) {
            if (!e.getSatisfaction(*wish)) e.addWish(*wish, 10, level);
        }
        e.recalculate();
    }

    // Fills the needs with samples of 0: happiness 0, complain probability 0.5.
    void makeUnhappy()
    {
        game::eco::Economy& e = game->getEconomy();
        e.setTaxRate(1.0f);
        for (int i = 0; i < 10; ++i) {
            e.satisfy(nullptr, kelmora::needs::food, 0.0f);
            e.satisfy(nullptr, kelmora::needs::water, 0.0f);
        }
        e.recalculate();
    }

    // A unit with the controller on the tile, heard by the recorder.
    template <class Controller>
    Unit* resident(int x, int y, Controller* controller)
    {
        Unit* u = new Unit();
        u->setController(controller);
        u->setPosition(x, y);
        map->add(u);
        u->addListener(&recorder);
        return u;
    }
    Unit* townie(int x, int y) { return resident(x, y, new kelmora::TownieController()); }
    Unit* woman(int x, int y) { return resident(x, y, new kelmora::FemaleController()); }
    // A woman living and running the household in the building.
    Unit* womanOf(Building* household, int x, int y)
    {
        Unit* u = woman(x, y);
        u->setHome(household);
        u->setWorkHouse(household);
        return u;
    }

    static kelmora::TownieController* townieOf(Unit* u)
    {
        return static_cast<kelmora::TownieController*>(u->getUnitController());
    }
    static kelmora::FemaleController* femaleOf(Unit* u)
    {
        return static_cast<kelmora::FemaleController*>(u->getUnitController());
    }

    // The next float the global generator will give, without drawing it.
    static float peekFloat()
    {
        zkutil::Rand copy(zkutil::globalRand.getState());
        return copy.nextFloat();
    }

    // Asks the unit's controller for a task, owned by the caller.
    static std::unique_ptr<UnitTask> request(Unit* u)
    {
        return std::unique_ptr<UnitTask>(u->getUnitController()->requestNewTask(u));
    }
};

}  // namespace townsfolktest
