#pragma once
// The open notification tickets of a running game.
#include <vector>

#include "game/ticket.h"
#include "zkutil/listener_support.h"

namespace game {

class GameInstance;

class TicketHandler : public zkutil::ListenerSupport<TicketListener> {
public:
    explicit TicketHandler(GameInstance* game);
    virtual ~TicketHandler();

    TicketHandler(const TicketHandler&) = delete;
    TicketHandler& operator=(const TicketHandler&) = delete;

    // Takes ownership; a ticket that is already open stays as it is. The content hook
    // onTicketOpened hears every opening last.
    void openTicket(Ticket* ticket);
    // Closes and deletes an open ticket; anything else is left alone.
    void closeTicket(Ticket* ticket);
    void closeTicket(int type, const ITicketSender* sender, const void* data);
    // Closes every open ticket of the sender, the latest first.
    void closeTicketsOf(const ITicketSender* sender);
    // The latest open ticket of the type; a null sender or data matches any.
    Ticket* findTicket(int type, const ITicketSender* sender, const void* data) const;

    const std::vector<Ticket*>& getTickets() const { return m_tickets; }
    using zkutil::ListenerSupport<TicketListener>::addListener;
    void removeListener(TicketListener const* listener)
    {
        zkutil::ListenerSupport<TicketListener>::removeListener(const_cast<TicketListener*>(listener));
    }
    bool isOpen(const Ticket* ticket) const;
    GameInstance* getGame() const { return m_game; }

private:
    bool isClosing(const Ticket* ticket) const;
    bool isBusy(const Ticket* ticket) const;
    // Ends one notification round of a ticket; deletes it when it was closed meanwhile.
    void finishRound(Ticket* ticket);

    GameInstance* m_game;
    std::vector<Ticket*> m_tickets;
    // Tickets whose notifications are running (one entry per round, nested rounds repeat).
    std::vector<Ticket*> m_busy;
    std::vector<Ticket*> m_closing;
};

}  // namespace game
