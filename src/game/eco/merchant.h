#pragma once
// The travelling merchant: comes and goes on random timers while the town has a marketplace,
// and keeps the trade budgets of each visit.
#include <string>

#include "game/game_listeners.h"
#include "game/ticket.h"
#include "zkutil/listener_support.h"

namespace game {
class DataChunk;
class GameInstance;

namespace eco {

enum MerchantState : int {
    MerchantState_None = 0,
    MerchantState_Unavailable = 1,
    MerchantState_Available = 2,
    MerchantState_Disabled = 3,
};

class MerchantListener {
public:
    virtual ~MerchantListener() {}
    virtual void onMerchantArrived() {}
    virtual void onMerchantLeavingSoon() {}
    virtual void onMerchantLeft() {}
};

class Merchant : public UnlockListener, public zkutil::ListenerSupport<MerchantListener>, public ITicketSender {
public:
    // Listens to the game's unlocked keys. The game owns its merchant; one made for a null
    // game stays alone (a game without a merchant saves such a one).
    explicit Merchant(GameInstance* game);
    ~Merchant() override;

    Merchant(Merchant const&) = delete;
    Merchant& operator=(Merchant const&) = delete;

    // The merchant the game owns; null for a null game.
    static Merchant* of(GameInstance* game);

    GameInstance* getGame() const { return game; }
    MerchantState getState() const { return state; }
    // Restarts the state with a new timer, even when it is the current one.
    void setState(MerchantState s);
    // As above; a positive duration replaces the timer.
    void setState(MerchantState s, float duration);
    float getDuration() const { return duration; }
    float getRemaining() const { return remaining; }

    float getInStock() const { return stock_in; }
    float getInStockConsumed() const { return stock_in_consumed; }
    float getOutStock() const { return stock_out; }
    float getOutStockConsumed() const { return stock_out_consumed; }
    // Units the town sold to the merchant; within the visit's budget.
    void consumeInStock(float amount);
    // Units the town bought; within the visit's budget.
    void consumeOutStock(float amount);

    // Some building on the map has a class unlocking "merchant-available".
    bool isMerchantAvailable() const;
    // A marketplace was removed: a running visit restarts while none is left.
    void checkAvailability();
    // Once per game second.
    void update(float dt);

    void onKeyUnlocked(std::string const& key) override;

    // Chunk 13.
    DataChunk* serialize() const;
    // False, and nothing changed, for another chunk, a short one or an unknown state.
    bool deserialize(DataChunk* data);

private:
    template <class Fn>
    void notifyBackward(Fn&& fn);

    GameInstance* game;
    MerchantState state;
    float duration;
    float remaining;
    float stock_in;
    float stock_in_consumed;
    float stock_out;
    float stock_out_consumed;
};

}  // namespace eco
}  // namespace game
