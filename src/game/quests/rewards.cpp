/*
 * Turns the attributes of quest database elements into actions on a running game. Each parse fills
 * the object's fields and answers false when a required attribute is absent or names something
 * unregistered; apply later uses those fields without checking most of them again, so it belongs
 * after a parse that answered true. Actions on buildings gather their targets afresh through
 * buildingsOf at apply time, since the map changes between parsing and running. The remaining
 * actions go straight to the game, its quest handler, the global buttonHandler or the player's
 * profile, and their answer tells whether the action took effect.
 */
#include "game/quests/rewards.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "CCCommon.h"
#include "game/buttonhandler.h"
#include "game/eco/globalstock.h"
#include "game/eco/resource.h"
#include "game/eco/stock.h"
#include "game/game_hooks.h"
#include "game/gameinstance.h"
#include "game/map/building.h"
#include "game/map/buildingclass.h"
#include "game/map/idrawable.h"
#include "game/map/resourceslot.h"
#include "game/map/tilemap.h"
#include "game/quests/quest_attributes.h"
#include "game/quests/quest_handler.h"
#include "game/quests/questdb.h"
#include "game/season.h"
#include "game/theme.h"
#include "game/userprofile.h"
#include "zkutil/rand.h"

namespace game {

namespace {

// Hint names and the bits they enable.
struct HintName {
    const char* name;
    unsigned id;
};
// The names are matched exactly by RewardEnableHint::apply; a hint that is not listed here cannot
// be enabled from a quest file.
const HintName kHints[] = {
    {"buildmenu", GameInstance::Hint_BuildMenu}, {"happiness", GameInstance::Hint_Happiness},
    {"wishes", GameInstance::Hint_Wishes},       {"taxes", GameInstance::Hint_Taxes},
    {"stocktab", GameInstance::Hint_StockTab},
};

// An optional building class: absent is fine, a given name must be registered.
bool parseOptionalClass(QuestAttributes const& attributes, const char* name, map::BuildingClass const** out)
{
    std::string type;
    *out = nullptr;
    // Absent leaves null in *out, which buildingsOf takes as "any class". A misspelt name must
    // therefore fail here, or the reward would act on all buildings instead of none.
    if (!attributeGiven(attributes, name, &type)) {
        return true;
    }
    *out = map::BuildingClass::findInstance(type);
    return *out != nullptr;
}

// The buildings on the game's map whose class matches (any building without a class).
std::vector<map::Building*> buildingsOf(GameInstance* game, map::BuildingClass const* buildingClass)
{
    // A list of its own, so callers may demolish or change buildings without disturbing a walk
    // over the tile map's objects. Without a game or a map it is empty, and the callers' loops
    // then do nothing.
    std::vector<map::Building*> found;
    map::TileMap* tileMap = game ? game->getTileMap() : nullptr;
    if (!tileMap) {
        return found;
    }
    for (map::MapObject* object : tileMap->getObjects()) {
        map::Building* building = dynamic_cast<map::Building*>(object);
        // The map also holds objects that are not buildings; the cast gives null for those.
        // Classes are compared by address, which fits the registered instances that findInstance
        // hands out.
        if (building && (!buildingClass || building->getClass() == buildingClass)) {
            found.push_back(building);
        }
    }
    return found;
}

// Shared by RewardKeyBase and RewardHighlightKey, so that both read the same "key" attribute and
// refuse an element without it.
bool parseKey(QuestAttributes const& attributes, std::string* key)
{
    return attributeGiven(attributes, "key", key);
}

}  // namespace

// ---- Resources ----

bool RewardResource::parse(QuestAttributes const& attributes)
{
    std::string name;
    double number = 0.0;
    if (!attributeGiven(attributes, "resource", &name) || !attributeNumber(attributes, "amount", &number)) {
        return false;
    }
    resource = eco::Resource::findByName(name);
    amount = static_cast<float>(number);
    // Checked after the narrowing to float: an amount such as 1e-60 is positive as a double but
    // becomes 0 here and is refused.
    return resource && amount > 0.0f;
}

std::string RewardResource::getText() const
{
    std::ostringstream text;
    text << amount << "x " << (resource ? resource->getName() : std::string());
    return text.str();
}

bool RewardResource::grantsResource(eco::ResourceAmount* granted) const
{
    // The caller may pass null to ask only whether this reward gives a resource.
    if (granted) {
        *granted = eco::ResourceAmount(resource, amount);
    }
    return resource != nullptr;
}

bool RewardResource::apply(GameInstance* game)
{
    // The stock is looked up when the reward is paid, not at parse time, because quests are shared
    // between databases and belong to no particular game.
    eco::Stock* stock = game ? game->getGlobalStock().findStockFor(resource) : nullptr;
    if (!stock) {
        cocos2d::CCLog("quests: no stock takes the reward of %s", resource->getName().c_str());
        return false;
    }
    // Added past the capacity so that a full stock does not swallow part of the reward.
    stock->addOverLimit(amount);
    // The hook is optional and runs only after the stock was credited, so it sees the new amount.
    if (game->getContent().onResourceRewarded) {
        game->getContent().onResourceRewarded(eco::ResourceAmount(resource, amount));
    }
    return true;
}

// ---- Buildings ----

bool RewardDestructBuilding::parse(QuestAttributes const& attributes)
{
    std::string type;
    if (!attributeGiven(attributes, "type", &type)) {
        return false;
    }
    buildingClass = map::BuildingClass::findInstance(type);
    double number = 1.0;
    // The count is optional and starts at 1; a given number below 1 refuses the reward.
    if (attributeNumber(attributes, "count", &number) && number < 1.0) {
        return false;
    }
    // Fractions are cut off: a count of 2.9 demolishes 2 buildings.
    count = static_cast<int>(number);
    return buildingClass && count >= 1;
}

bool RewardDestructBuilding::apply(GameInstance* game)
{
    bool all = true;
    int demolished = 0;
    for (int i = 0; i < count; ++i) {
        // Collected again on each pass, because the building demolished before must not be picked
        // twice. With a count of 3 and 2 buildings standing, the third pass finds none and the
        // answer is false, though both are gone.
        std::vector<map::Building*> const candidates = buildingsOf(game, buildingClass);
        if (candidates.empty()) {
            all = false;
            break;
        }
        // The list is not empty here, so the upper bound is at least 0 and the pick is a valid
        // index.
        int const pick = zkutil::globalRand.nextInt(0, static_cast<int>(candidates.size()) - 1);
        candidates[static_cast<size_t>(pick)]->demolish();
        ++demolished;
    }
    // One notification after the whole batch, and none when nothing fell. A demolished building
    // also proves that game is not null.
    if (demolished > 0) {
        game->notifyBuildingsChanged();
    }
    return all;
}

bool RewardSetDurability::parse(QuestAttributes const& attributes)
{
    double percent = 0.0;
    if (!attributeNumber(attributes, "value", &percent)) {
        return false;
    }
    // The attribute is a percentage, the field a fraction held within 0 to 1: 25 gives 0.25, 150
    // gives 1 and -10 gives 0.
    durability = std::max(0.0f, std::min(1.0f, static_cast<float>(percent / 100.0)));
    return parseOptionalClass(attributes, "type", &buildingClass);
}

bool RewardSetDurability::apply(GameInstance* game)
{
    for (map::Building* building : buildingsOf(game, buildingClass)) {
        // Repair and decay take a difference, not a target: going from 0.75 to 0.25 decays by 0.5.
        // A building already at the target is left alone.
        float const now = building->getDurability();
        if (durability > now) {
            building->repair(durability - now);
        } else if (durability < now) {
            building->decay(now - durability);
        }
    }
    return true;
}

bool RewardSetResourceSlots::parse(QuestAttributes const& attributes)
{
    double number = 0.0;
    if (!attributeNumber(attributes, "value", &number)) {
        return false;
    }
    // Zero is allowed, unlike in RewardResource, since emptying the slots is a valid action;
    // negative values become zero.
    amount = std::max(0.0f, static_cast<float>(number));
    std::string name;
    resource = nullptr;
    if (attributeGiven(attributes, "resource", &name)) {
        resource = eco::Resource::findByName(name);
        // As with the class, an unknown resource name must not fall through to null, which would
        // mean every resource.
        if (!resource) {
            return false;
        }
    }
    return parseOptionalClass(attributes, "building", &buildingClass);
}

bool RewardSetResourceSlots::apply(GameInstance* game)
{
    for (map::Building* building : buildingsOf(game, buildingClass)) {
        for (map::ResourceSlot* slot : building->getResourceSlots()) {
            eco::Stock* stock = slot->getStock();
            if (stock && (!resource || stock->getResource() == resource)) {
                stock->setAmount(amount);
            }
        }
    }
    return true;
}

bool RewardHighlightBuilding::parse(QuestAttributes const& attributes)
{
    on = attributeSwitch(attributes, "highlight");
    return parseOptionalClass(attributes, "building", &buildingClass);
}

bool RewardHighlightBuilding::apply(GameInstance* game)
{
    for (map::Building* building : buildingsOf(game, buildingClass)) {
        // Asked before getDrawable, which may create the drawable; afterwards a new one could no
        // longer be told from an old one.
        bool const fresh = building->peekDrawable() == nullptr;
        drawables::IDrawable* drawable = building->getDrawable();
        if (!drawable) {
            continue;
        }
        // Only a drawable made just now needs the building's position; an existing one keeps its
        // own.
        if (fresh) {
            drawable->setPosition(building->getX(), building->getY());
        }
        drawable->setTwinkleEffect(on);
    }
    return true;
}

// ---- Game settings ----

bool RewardSetModifier::parse(QuestAttributes const& attributes)
{
    double number = 0.0;
    if (!attributeGiven(attributes, "name", &name) || !attributeNumber(attributes, "value", &number)) {
        return false;
    }
    // Cut towards zero, so 12.9 becomes 12 and -12.9 becomes -12.
    percent = static_cast<int>(number);
    return true;
}

bool RewardSetModifier::apply(GameInstance* game)
{
    game->setModifier(name, percent);
    return true;
}

bool RewardSetMerchantState::parse(QuestAttributes const& attributes)
{
    std::string value;
    if (!attributeGiven(attributes, "state", &value)) {
        return false;
    }
    if (value == "available") {
        state = eco::MerchantState_Available;
    } else if (value == "unavailable") {
        state = eco::MerchantState_Unavailable;
    } else if (value == "disabled") {
        state = eco::MerchantState_Disabled;
    } else {
        return false;
    }
    double seconds = 0.0;
    attributeNumber(attributes, "timeout", &seconds);
    // The timeout is optional, so the answer of the read is ignored; zero and negative values both
    // give a duration of 0.
    duration = seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
    return true;
}

bool RewardSetMerchantState::apply(GameInstance* game)
{
    game->getMerchant().setState(static_cast<eco::MerchantState>(state), duration);
    return true;
}

bool RewardSetSeason::parse(QuestAttributes const& attributes)
{
    std::string name;
    if (!attributeGiven(attributes, "season", &name)) {
        return false;
    }
    season = name == "none" ? nullptr : Season::find(name);
    // "none" is a valid choice that leaves season null, so the name has to be tested too; a null
    // from any other name means an unknown season.
    return name == "none" || season != nullptr;
}

bool RewardSetSeason::apply(GameInstance* game)
{
    game->setSeason(season);
    return true;
}

bool RewardSwitchTheme::parse(QuestAttributes const& attributes)
{
    std::string name;
    theme = attributeGiven(attributes, "theme", &name) ? Theme::find(name) : nullptr;
    return theme != nullptr;
}

bool RewardSwitchTheme::apply(GameInstance* game)
{
    game->setTheme(theme);
    return true;
}

// ---- Quests, keys, hints ----

bool RewardStartQuest::parse(QuestAttributes const& attributes)
{
    return attributeGiven(attributes, "id", &id);
}

bool RewardStartQuest::apply(GameInstance* game)
{
    QuestHandler& handler = game->getQuestHandler();
    // The quest is looked up by id at apply time, in the database the handler holds then. No
    // database and an unknown id both answer false.
    Quest const* quest = handler.getQuestDB() ? handler.getQuestDB()->findQuest(id) : nullptr;
    if (!quest) {
        return false;
    }
    // startQuest reports the tracker through this pointer; the reward needs only its answer.
    QuestTracker* running = nullptr;
    return handler.startQuest(quest, &running);
}

bool RewardKeyBase::parse(QuestAttributes const& attributes)
{
    return parseKey(attributes, &key);
}

bool RewardUnlockKey::apply(GameInstance* game)
{
    game->unlockKey(getKey());
    return true;
}

bool RewardAllowKey::apply(GameInstance* game)
{
    game->setKeyAllowed(getKey(), true);
    return true;
}

bool RewardDisallowKey::apply(GameInstance* game)
{
    game->setKeyAllowed(getKey(), false);
    return true;
}

bool RewardHighlightKey::parse(QuestAttributes const& attributes)
{
    if (!parseKey(attributes, &id)) {
        return false;
    }
    on = attributeSwitch(attributes, "highlight");
    std::string mode;
    // Persistent unless the mode is exactly "normal": an absent or unknown mode also gives a
    // persistent highlight.
    persistent = !(attributeGiven(attributes, "mode", &mode) && mode == "normal");
    return true;
}

bool RewardHighlightKey::apply(GameInstance*)
{
    // Ending a highlight removes both kinds, because the one set earlier may have come from
    // another reward with a different mode.
    if (!on) {
        buttonHandler.removePersistentHighlight(id);
        buttonHandler.removeHighlight(id);
    } else if (persistent) {
        buttonHandler.addPersistentHighlight(id);
    } else {
        buttonHandler.addHighlight(id);
    }
    return true;
}

bool RewardEnableHint::parse(QuestAttributes const& attributes)
{
    // The name is not checked against kHints here, so an unknown hint still parses and only makes
    // apply answer false.
    return attributeGiven(attributes, "hint", &hint);
}

bool RewardEnableHint::apply(GameInstance* game)
{
    for (HintName const& entry : kHints) {
        if (hint == entry.name) {
            game->enableHint(entry.id);
            return true;
        }
    }
    return false;
}

// ---- Scenario ----

namespace {

// The scenario book marks the game's map as finished (and played) from now on.
void markFinished(UserProfile* profile, GameInstance* game)
{
    // The profile knows scenarios by the "map" property of the game. Without a game or that
    // property nothing is marked, and the callers still save the profile.
    const std::string map = game ? game->getProperties().get("map", std::string()) : std::string();
    if (!map.empty()) {
        profile->setPlayed(map);
        profile->setFinishedScenario(map);
    }
}

}  // namespace

bool RewardTutorialFinished::apply(GameInstance* game)
{
    UserProfile* profile = UserProfile::getInstance();
    profile->setFinishedTutorial(true);
    markFinished(profile, game);
    // Saved last, so that the tutorial flag and the map's marks are stored together.
    return profile->save();
}

bool RewardScenarioFinished::apply(GameInstance* game)
{
    UserProfile* profile = UserProfile::getInstance();
    markFinished(profile, game);
    // A failed save keeps the mark in memory; every later save of the game tries it again, and
    // the end screen tells the player while it is not stored.
    const bool saved = profile->save();
    // Sent even when the save failed, and after it, so that listeners find the profile already
    // marked.
    game->notifyScenarioFinished();
    return saved;
}

bool RewardCenterToCastle::apply(GameInstance* game)
{
    game->notifyCenterToCastle();
    return true;
}

}  // namespace game
