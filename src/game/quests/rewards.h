#pragma once
// The actions of the quest database: rewards of finished quests and the actions run when a
// quest starts, succeeds or fails. Each changes the game through the model's own operations.
#include <string>

#include "game/quests/quest.h"

namespace game {

class Season;
class Theme;

namespace eco {
class Resource;
}  // namespace eco

namespace map {
class Building;
class BuildingClass;
}  // namespace map

// Credits an amount to the game's stock of the resource (the profile's for premium resources),
// beyond the stock's capacity.
class RewardResource : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    // "50x gold".
    std::string getText() const override;
    bool grantsResource(eco::ResourceAmount* granted) const override;
    bool apply(GameInstance* game) override;
    eco::Resource const* getResource() const { return resource; }
    float getAmount() const { return amount; }

private:
    eco::Resource const* resource = nullptr;
    float amount = 0.0f;
};

// Demolishes `count` buildings of the class chosen at random; false when fewer stood.
class RewardDestructBuilding : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    map::BuildingClass const* buildingClass = nullptr;
    int count = 1;
};

// Repairs or decays every building of the class (all without one) to a durability.
class RewardSetDurability : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    map::BuildingClass const* buildingClass = nullptr;
    float durability = 0.0f;
};

// Sets the stocks of the resource (every resource without one) in the buildings of the
// class (all without one) to an amount.
class RewardSetResourceSlots : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    map::BuildingClass const* buildingClass = nullptr;
    eco::Resource const* resource = nullptr;
    float amount = 0.0f;
};

class RewardSetModifier : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    std::string name;
    int percent = 0;
};

class RewardSetMerchantState : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    int state = 0;
    float duration = 0.0f;
};

class RewardSetSeason : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    Season const* season = nullptr;
};

class RewardSwitchTheme : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    Theme const* theme = nullptr;
};

// Starts a quest of the database with every check of a start; answers whether it started.
class RewardStartQuest : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    std::string id;
};

// An unlock key the reward acts on.
class RewardKeyBase : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    std::string const& getKey() const { return key; }

private:
    std::string key;
};

class RewardUnlockKey : public RewardKeyBase {
public:
    bool apply(GameInstance* game) override;
};

class RewardAllowKey : public RewardKeyBase {
public:
    bool apply(GameInstance* game) override;
};

class RewardDisallowKey : public RewardKeyBase {
public:
    bool apply(GameInstance* game) override;
};

// Highlights a button id (persistent, or until pressed with mode "normal") or ends it.
class RewardHighlightKey : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    std::string id;
    bool persistent = true;
    bool on = true;
};

// Switches the twinkle of every building of the class (all without one) on or off.
class RewardHighlightBuilding : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    map::BuildingClass const* buildingClass = nullptr;
    bool on = true;
};

// Enables a hint by name: "buildmenu", "happiness", "wishes", "taxes", "stocktab"; other
// names do nothing.
class RewardEnableHint : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override;
    bool apply(GameInstance* game) override;

private:
    std::string hint;
};

// Notes the tutorial as finished in the player's profile.
class RewardTutorialFinished : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override { return true; }
    bool apply(GameInstance* game) override;
};

// Tells the game's scenario listeners that the scenario is won; its quest finishes at once.
class RewardScenarioFinished : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override { return true; }
    bool apply(GameInstance* game) override;
    bool finishesQuestInstantly() const override { return true; }
};

class RewardCenterToCastle : public Reward {
public:
    bool parse(QuestAttributes const& attributes) override { return true; }
    bool apply(GameInstance* game) override;
};

}  // namespace game
