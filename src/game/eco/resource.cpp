/*
 * Gives each kind of goods its id, registers it for lookup, and merges lists of amounts. Both
 * constructors move one shared counter forward and then register the object, and the destructor
 * unregisters it. Texts and icon names are built from the resource's name.
 */
#include "game/eco/resource.h"

#include "CCPlatformMacros.h"
#include "zklang/string_table.h"
#include "zkutil/strutil.h"

namespace game {
namespace eco {

// Holds the last id given, so the first automatic id is 1. Its constant initial value is set
// before any static Resource is constructed, in whatever source file that object lives.
int Resource::next_id = 0;

const ResourceAmount ResourceAmount::empty;

Resource::Resource(const std::string& name, unsigned short order, float sellPrice, float buyPrice, float value)
    : m_id(0), m_name(name), m_order(order), m_sellPrice(sellPrice), m_buyPrice(buyPrice), m_value(value)
{
    CCAssert(next_id < 255, "automatic resource id out of range");
    int id = next_id + 1;
    CCAssert(id < 255, "automatic resource id out of range");
    m_id = static_cast<char>(id);
    next_id = id;
    init();
}

Resource::Resource(char id, const std::string& name, unsigned short order, float sellPrice, float buyPrice, float value)
    : m_id(id), m_name(name), m_order(order), m_sellPrice(sellPrice), m_buyPrice(buyPrice), m_value(value)
{
    // Read as unsigned, because a char above 127 may be negative. After an explicit 20 the next
    // automatic id is 21.
    int v = static_cast<unsigned char>(id);
    CCAssert(v >= next_id, "explicit resource id below the last one given");
    next_id = v;
    init();
}

void Resource::init()
{
    registerInstance(m_id, this);
}

Resource::~Resource()
{
    unregisterInstance(m_id, this);
}

std::string Resource::getLocalizedName() const
{
    return zkutil::localize("T_GAME_RESSOURCE_" + zkutil::StrUtil::toUpper(m_name));
}

std::string Resource::getLocalizedHarvestName() const
{
    // Harvest texts exist for a few resources only: an absent one is no missing text.
    const std::string* text =
        zkutil::StringTable::sharedTable().find("T_GAME_HARVEST_" + zkutil::StrUtil::toUpper(m_name));
    return text ? *text : getLocalizedName();
}

std::string Resource::getIconFrameName() const
{
    return "res_" + m_name + ".png";
}

const Resource* Resource::findByName(const std::string& name)
{
    for (const Resource* r : getInstances()) {
        if (r->getName() == name) return r;
    }
    return nullptr;
}

bool ResourceAmount::operator<(const ResourceAmount& o) const
{
    // Two empty amounts compare as equal, which keeps this a valid ordering for sorting.
    if (!resource || !o.resource) return !resource && o.resource;
    return *resource < *o.resource;
}

void mergeResourceAmount(std::vector<ResourceAmount>& list, const ResourceAmount& a)
{
    for (ResourceAmount& e : list) {
        // Matches by id, so 3 and 2 of one resource become a single entry of 5. Empty amounts
        // gather in an entry of their own.
        if (e.resource && a.resource && e.resource->getId() == a.resource->getId()) {
            e.amount += a.amount;
            return;
        }
        if (!e.resource && !a.resource) {
            e.amount += a.amount;
            return;
        }
    }
    list.push_back(a);
}

void mergeResourceAmounts(std::vector<ResourceAmount>& list, const std::vector<ResourceAmount>& more)
{
    for (const ResourceAmount& a : more) mergeResourceAmount(list, a);
}

}  // namespace eco
}  // namespace game
