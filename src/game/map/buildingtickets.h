#pragma once
// Tickets about buildings and the town's storage.
#include <string>

#include "game/ticket.h"

namespace game {
namespace eco {
class GlobalStock;
class Resource;
}  // namespace eco

namespace map {

class Building;
class ResourceSlot;

// The town's storage is full; the button opens the build menu.
class GlobalStockFullTicket : public Ticket {
public:
    explicit GlobalStockFullTicket(eco::GlobalStock* stock);
    ITicketSender* getSender() const override;
    void const* getData() const override { return nullptr; }
    std::string getText() const override;
    std::string getButtonImage() const override;
    TicketAction getButtonAction() const override;

private:
    eco::GlobalStock* stock;
};

// Base of the tickets sent by a building, which is also their go-to target.
class BuildingTicket : public Ticket {
public:
    BuildingTicket(int type, Building* building);
    ITicketSender* getSender() const override;
    MapObject* getGotoTarget() const override;
    Building* getBuilding() const { return building; }

protected:
    // The localised name of the building's class.
    std::string getBuildingName() const;

private:
    Building* building;
};

class BuildingStockFullTicket : public BuildingTicket {
public:
    BuildingStockFullTicket(Building* building, ResourceSlot* slot);
    void const* getData() const override { return slot; }
    std::string getText() const override;

private:
    ResourceSlot* slot;
};

class BuildingRequiresResourceTicket : public BuildingTicket {
public:
    // Flag 0x10 names the resource by its harvest text.
    enum { Flag_HarvestName = 0x10 };

    BuildingRequiresResourceTicket(Building* building, eco::Resource const* resource, int flags);
    void const* getData() const override { return resource; }
    std::string getText() const override;
    void setText(std::string const& key) { textKey = key; }
    std::string const& getTextKey() const { return textKey; }
    eco::Resource const* getResource() const { return resource; }

private:
    eco::Resource const* resource;
    int flags;
    std::string textKey;
};

class BuildingHasNoWorkerTicket : public BuildingTicket {
public:
    explicit BuildingHasNoWorkerTicket(Building* building);
    void const* getData() const override { return nullptr; }
    std::string getText() const override;
};

class BuildingDecayTicket : public BuildingTicket {
public:
    explicit BuildingDecayTicket(Building* building);
    void const* getData() const override { return nullptr; }
    std::string getText() const override;
};

class BuildingDecayDownTicket : public BuildingTicket {
public:
    explicit BuildingDecayDownTicket(Building* building);
    void const* getData() const override { return nullptr; }
    std::string getText() const override;
};

}  // namespace map
}  // namespace game
