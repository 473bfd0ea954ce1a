#pragma once
// The residents' needs and wishes, the happiness made of them, and what follows from it:
// the tax rate paid and the chance that a resident complains.
#include <map>
#include <string>
#include <vector>

#include "game/ticket.h"
#include "zkutil/listener_support.h"

namespace game {

class DataChunk;
class GameInstance;

namespace map {
class Building;
class Unit;
}  // namespace map

namespace eco {

class Economy;

// The tax rates a town can have (the economy book's slider): 0 to 2. A rate from elsewhere (a
// savegame, a scenario's modifier, a script) is clamped into it; NaN becomes 0.
constexpr float kMinTaxRate = 0.0f;
constexpr float kMaxTaxRate = 2.0f;
inline float clampTaxRate(float rate)
{
    return rate > kMinTaxRate ? (rate < kMaxTaxRate ? rate : kMaxTaxRate) : kMinTaxRate;
}

// A ring buffer of recent samples; the level is their average.
class Satisfaction {
public:
    Satisfaction(std::string const& id, int size, float initial);
    virtual ~Satisfaction();

    // Replaces the oldest sample; answers whether the replaced sample differed.
    bool addSample(float v);
    float getValue() const;

    std::string const& getId() const { return id; }
    bool isNeed() const { return need; }
    std::string getLocalizedName() const;

    std::vector<float> const& getValues() const { return values; }
    int getIndex() const { return index; }

private:
    friend class Economy;

    std::string id;
    std::vector<float> values;
    int index;
    bool need;
};

class HappynessListener {
public:
    virtual ~HappynessListener() {}
    virtual void onHappynessChanged(float /*happiness*/) {}
    virtual void onHappynessChanged(std::string const& /*name*/, float /*value*/) {}
};

class Economy : public ITicketSender, public zkutil::ListenerSupport<HappynessListener> {
public:
    typedef std::map<std::string, Satisfaction*> Satisfactions;

    explicit Economy(GameInstance* game);
    ~Economy() override;

    Economy(Economy const&) = delete;
    Economy& operator=(Economy const&) = delete;

    GameInstance* getGame() const { return game; }

    void addNeed(std::string const& name, int samples, float initial);
    void addWish(std::string const& name, int samples, float initial);
    Satisfactions const& getNeeds() const { return needs; }
    Satisfactions const& getWishes() const { return wishes; }

    // Adds a sample to the named need or wish; an unknown name does nothing.
    void satisfy(map::Unit* unit, std::string const& name, float amount);
    // The amount scaled by the building's condition (0 without a building).
    void satisfyAtBuilding(map::Unit* unit, map::Building* building, std::string const& name, float amount);

    Satisfaction* getSatisfaction(std::string const& name) const;
    // 0 for an unknown name.
    float getSatisfactionValue(std::string const& name) const;

    float getTaxRate() const { return taxRate; }
    // Sets the rate as given (callers keep it within kMinTaxRate..kMaxTaxRate: see
    // game::setTaxRate of the player actions); recalculates the happiness.
    void setTaxRate(float rate);
    // The tax rate residences pay: the player's rate times the game's tax modifier.
    float getEffectiveTaxRate() const { return effectiveTaxRate; }
    float getComplainProbability() const { return complainProbability; }
    float getMoraleFactor() const { return moraleFactor; }
    float getNeedsLevel() const { return needsLevel; }
    // Capped at 1.
    float getWishesLevel() const;
    // Both clamped to [0, 2].
    float getHappiness() const;
    float getRawHappiness() const;

    void recalculate();

    // Chunk 10.
    DataChunk* serialize() const;
    // False, and nothing changed, for another chunk or one that does not match the
    // configured needs and wishes.
    bool deserialize(DataChunk* data);

private:
    void addSatisfaction(Satisfactions& list, std::string const& name, int samples, float initial, bool need);
    void checkNeedTicket(Satisfaction* need);
    void checkHappinessTicket();
    float getHappinessModifier() const;
    float getTaxModifier() const;

    GameInstance* game;
    Satisfactions needs;
    Satisfactions wishes;
    float taxRate;
    float effectiveTaxRate;
    float needsLevel;
    float wishesLevel;
    float rawHappiness;
    float happiness;
    float moraleFactor;
    float complainProbability;
    bool levelsStale;
    bool happinessStale;
    bool taxesStale;
};

// Opened while happiness is 0.5 or less.
class HappynessDownTicket : public Ticket {
public:
    HappynessDownTicket();
    ITicketSender* getSender() const override { return nullptr; }
    void const* getData() const override { return nullptr; }
    std::string getText() const override;
    std::string getButtonImage() const override;
    TicketAction getButtonAction() const override;
};

// Opened while a need is at 0.5 or less.
class NeedUnsatisfiedTicket : public Ticket {
public:
    NeedUnsatisfiedTicket(Economy* economy, Satisfaction const* satisfaction);
    ITicketSender* getSender() const override { return economy; }
    void const* getData() const override { return satisfaction; }
    std::string getText() const override;
    std::string getButtonImage() const override;
    TicketAction getButtonAction() const override;

private:
    Economy* economy;
    Satisfaction const* satisfaction;
};

}  // namespace eco
}  // namespace game
