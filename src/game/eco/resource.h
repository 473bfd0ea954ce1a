#pragma once
// Resource kinds and amounts of them.
#include <string>
#include <vector>

#include "game/type_registry.h"

namespace game {
namespace eco {

// One kind of goods. Instances are static objects of the content layer, registered by id.
class Resource : public TypeRegistry<char, const Resource> {
public:
    // Takes the id after the last one given (at most 254).
    Resource(const std::string& name, unsigned short order, float sellPrice, float buyPrice, float value);
    // An explicit id, at least the last one given; later automatic ids continue from it.
    Resource(char id, const std::string& name, unsigned short order, float sellPrice, float buyPrice, float value);
    virtual ~Resource();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    char getId() const { return m_id; }
    const std::string& getName() const { return m_name; }
    // High byte: group, low byte: position within the group.
    unsigned short getOrder() const { return m_order; }
    float getSellPrice() const { return m_sellPrice; }
    float getBuyPrice() const { return m_buyPrice; }
    // Prestige price of one unit.
    float getValue() const { return m_value; }

    std::string getLocalizedName() const;
    // Falls back to the plain name when there is no harvest text.
    std::string getLocalizedHarvestName() const;
    std::string getIconFrameName() const;

    // First registered resource of that name, or null.
    static const Resource* findByName(const std::string& name);

    // The last id given; lets tests start from a clean counter.
    static int getNextId() { return next_id; }
    static void resetNextId(int id = 0) { next_id = id; }

    bool operator==(const Resource& other) const { return m_id == other.m_id; }
    bool operator!=(const Resource& other) const { return m_id != other.m_id; }
    bool operator<(const Resource& other) const { return m_order < other.m_order; }

private:
    void init();

    static int next_id;

    char m_id;
    std::string m_name;
    unsigned short m_order;
    float m_sellPrice;
    float m_buyPrice;
    float m_value;
};

// An amount of one resource; a null resource means nothing.
struct ResourceAmount {
    ResourceAmount() : resource(nullptr), amount(0.0f) {}
    ResourceAmount(const Resource* r, float a) : resource(r), amount(a) {}

    bool operator==(const ResourceAmount& o) const { return resource == o.resource && amount == o.amount; }
    bool operator!=(const ResourceAmount& o) const { return !(*this == o); }
    // Ordered by resource order; an empty amount sorts first.
    bool operator<(const ResourceAmount& o) const;

    const Resource* resource;
    float amount;

    static const ResourceAmount empty;
};

// Adds a to the entry of the same resource, or appends it.
void mergeResourceAmount(std::vector<ResourceAmount>& list, const ResourceAmount& a);
void mergeResourceAmounts(std::vector<ResourceAmount>& list, const std::vector<ResourceAmount>& more);

}  // namespace eco
}  // namespace game
