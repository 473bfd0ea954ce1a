/*
 * Owns the open tickets and tells senders, listeners and the content hook when one opens or
 * closes. Any of these callbacks may close tickets again, so each round of notifications enters
 * its ticket in m_busy, and the ticket is deleted by the last round to end after it was closed.
 */
#include "game/tickethandler.h"

#include <algorithm>

#include "game/game_hooks.h"
#include "game/gameinstance.h"

namespace game {

namespace {
bool contains(const std::vector<Ticket*>& list, const Ticket* ticket)
{
    return std::find(list.begin(), list.end(), ticket) != list.end();
}

void eraseOne(std::vector<Ticket*>& list, const Ticket* ticket)
{
    auto it = std::find(list.begin(), list.end(), ticket);
    if (it != list.end()) list.erase(it);
}
}  // namespace

TicketHandler::TicketHandler(GameInstance* game) : m_game(game)
{
}

TicketHandler::~TicketHandler()
{
    while (!m_tickets.empty()) {
        // closeTicket() takes the ticket off the list, so the loop also reaches tickets opened by
        // the callbacks it triggers.
        Ticket* last = m_tickets.back();
        if (isClosing(last)) {
            // Cannot happen outside a callback; drop it rather than loop.
            m_tickets.pop_back();
            continue;
        }
        closeTicket(last);
    }
}

bool TicketHandler::isOpen(const Ticket* ticket) const
{
    return ticket && contains(m_tickets, ticket);
}

bool TicketHandler::isClosing(const Ticket* ticket) const
{
    return contains(m_closing, ticket);
}

bool TicketHandler::isBusy(const Ticket* ticket) const
{
    return contains(m_busy, ticket);
}

void TicketHandler::finishRound(Ticket* ticket)
{
    // Removes a single entry, so outer rounds stay counted. When a listener closes a ticket during
    // its opening, m_busy holds it twice: the closing round leaves one entry, and openTicket()
    // then deletes the ticket.
    eraseOne(m_busy, ticket);
    // A ticket closed during a callback is deleted once no round refers to it any more.
    if (!isBusy(ticket) && !isOpen(ticket)) delete ticket;
}

void TicketHandler::openTicket(Ticket* ticket)
{
    if (!ticket || isOpen(ticket)) return;
    // Listed before any callback runs, so that the sender or a listener can already find or close
    // it.
    m_tickets.push_back(ticket);
    m_busy.push_back(ticket);

    if (ITicketSender* sender = ticket->getSender()) sender->onTicketOpened(ticket);

    // Live walk by index: listeners may add or remove listeners, or close this ticket.
    const auto& listeners = getListeners();
    for (size_t i = listeners.size(); i > 0 && isOpen(ticket); --i) {
        // The list may have shrunk during a callback; positions past its new end are skipped.
        if (i <= listeners.size()) listeners[i - 1]->onTicketOpened(ticket);
    }

    if (isOpen(ticket) && m_game && m_game->getContent().onTicketOpened) {
        m_game->getContent().onTicketOpened(m_game, ticket);
    }
    finishRound(ticket);
}

void TicketHandler::closeTicket(Ticket* ticket)
{
    if (!isOpen(ticket) || isClosing(ticket)) return;
    // The mark makes a second close from a callback return at once. The ticket itself still counts
    // as open until the callbacks are done.
    m_closing.push_back(ticket);
    m_busy.push_back(ticket);

    const auto& listeners = getListeners();
    for (size_t i = listeners.size(); i > 0; --i) {
        if (i <= listeners.size()) listeners[i - 1]->onTicketClosed(ticket);
    }
    if (ITicketSender* sender = ticket->getSender()) sender->onTicketClosed(ticket);

    eraseOne(m_closing, ticket);
    // Must come before finishRound(), which deletes only tickets that are no longer open.
    eraseOne(m_tickets, ticket);
    finishRound(ticket);
}

void TicketHandler::closeTicket(int type, const ITicketSender* sender, const void* data)
{
    if (Ticket* t = findTicket(type, sender, data)) closeTicket(t);
}

void TicketHandler::closeTicketsOf(const ITicketSender* sender)
{
    // Collected first, because closing changes m_tickets and would invalidate a walk over it.
    std::vector<Ticket*> matching;
    for (Ticket* t : m_tickets) {
        if (t->getSender() == sender) matching.push_back(t);
    }
    for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
        // Callbacks may have closed it already; check before touching it again.
        if (isOpen(*it) && (*it)->getSender() == sender) closeTicket(*it);
    }
}

Ticket* TicketHandler::findTicket(int type, const ITicketSender* sender, const void* data) const
{
    // New tickets are appended, so walking from the back meets the latest match first.
    for (auto it = m_tickets.rbegin(); it != m_tickets.rend(); ++it) {
        Ticket* t = *it;
        if (t->getType() != type) continue;
        if (sender && t->getSender() != sender) continue;
        if (data && t->getData() != data) continue;
        return t;
    }
    return nullptr;
}

}  // namespace game
