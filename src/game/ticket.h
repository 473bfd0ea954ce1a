#pragma once
// Notification tickets: open conditions the model reports to the in-game interface.
#include <string>

namespace game {

namespace map {
class MapObject;
}

class Ticket;

// Ticket types in use. Quest tickets are 0 to 4; everything above is a warning.
enum TicketType {
    TicketType_QuestNew = 0,
    TicketType_QuestFinished = 1,
    TicketType_QuestFailed = 2,
    TicketType_QuestPositiveTimer = 3,
    TicketType_QuestNegativeTimer = 4,
    TicketType_GlobalStockFull = 5,
    TicketType_BuildingStockFull = 6,
    TicketType_BuildingRequiresResource = 7,
    TicketType_BuildingHasNoWorker = 8,
    TicketType_BuildingDecay = 9,
    TicketType_BuildingDecayDown = 10,
    TicketType_UnitNoPath = 11,
    TicketType_UnitHomeless = 12,
    TicketType_NeedUnsatisfied = 13,
    TicketType_HappynessDown = 14,
    TicketType_ResourcesLowFirst = 15,
    TicketType_ResourcesLowLast = 18,
};

// Everything that opens tickets; told when its tickets open and close.
class ITicketSender {
public:
    virtual ~ITicketSender() {}
    virtual void onTicketOpened(Ticket* /*ticket*/) {}
    virtual void onTicketClosed(Ticket* /*ticket*/) {}
};

// Observers of every ticket of a handler (the in-game interface).
class TicketListener {
public:
    virtual ~TicketListener() {}
    virtual void onTicketOpened(Ticket* /*ticket*/) {}
    virtual void onTicketClosed(Ticket* /*ticket*/) {}
};

// What a ticket's button asks of the interface, which carries it out.
struct TicketAction {
    enum Kind {
        None,
        GoTo,             // show `target` on the map
        OpenBuildMenu,    // the build menu where the player left it
        OpenEconomyBook,  // the economy book at `tab`
    };
    Kind kind = None;
    map::MapObject* target = nullptr;
    int tab = 0;

    bool operator==(TicketAction const& o) const { return kind == o.kind && target == o.target && tab == o.tab; }
};

class Ticket {
public:
    explicit Ticket(int type);
    virtual ~Ticket();

    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    int getType() const { return m_type; }

    virtual bool isWarning() const;
    virtual ITicketSender* getSender() const = 0;
    virtual const void* getData() const = 0;
    // The map object the ticket is about; null when there is none.
    virtual map::MapObject* getGotoTarget() const;
    // 0 none, 1 positive quest timer, 2 negative quest timer.
    virtual int getTimerType() const;
    // Display priority of the bubble; lower numbers are more urgent.
    virtual int getPriority() const;
    virtual bool showsNotification() const;
    virtual bool isSticky() const;
    virtual bool isListed() const;
    virtual bool closesOnDismiss() const;
    virtual bool hasTimer() const;
    virtual float getTimerLength() const;
    virtual int getTimeLeft() const;
    virtual std::string getSound() const;
    virtual std::string getIcon() const;
    virtual std::string getText() const;
    virtual std::string getTitle() const;
    virtual std::string getButtonImage() const;
    // What the button does: by default going to the goto target, when there is one.
    virtual TicketAction getButtonAction() const;

private:
    int m_type;
};

}  // namespace game
