// Saving the game's own state into the "data" tree and the two loading stages.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CCCommon.h"
#include "CCPlatformMacros.h"
#include "game/eco/merchant.h"
#include "game/gameinstance.h"
#include "game/map/buildingclass.h"
#include "game/player_actions.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/savegame.h"
#include "game/savegames/scenario.h"
#include "game/season.h"
#include "game/theme.h"
#include "zklang/string_table.h"

namespace game {

namespace {

// Joined with a building id to form the modifier key, so an id of "mill" gives
// "mod_production_mill".
const char kProductionPrefix[] = "mod_production_";

// The factors of the old modifier chunk, in file order.
struct OldModifier {
    const char* key;
    // Pointer to the member that receives the exact float, while the key gets the same value as a
    // whole percent.
    float GameInstance::*factor;
};

// The chunk has no names for these floats. readOldModifiers reads one per row, so moving, adding
// or removing a row would shift the values of the rows after it.
const OldModifier kOldModifiers[] = {
    {"mod_effort", &GameInstance::modEffort},
    {"mod_rest", &GameInstance::modRest},
    {"mod_consumption_rate_home", &GameInstance::modConsumptionRateHome},
    {"mod_consumption_rate_clothes", &GameInstance::modConsumptionRateClothes},
    {"mod_consumption_rate_jewels", &GameInstance::modConsumptionRateJewels},
    {"mod_consumption_rate_church", &GameInstance::modConsumptionRateChurch},
    {"mod_consumption_rate_tavern", &GameInstance::modConsumptionRateTavern},
    {"mod_consumption_rate_jousting", &GameInstance::modConsumptionRateJousting},
    {"mod_consumption_rate_market", &GameInstance::modConsumptionRateMarket},
    {"mod_consumption_rate_decoration", &GameInstance::modConsumptionRateDecoration},
    {"mod_consumption_rate_idle", &GameInstance::modConsumptionRateIdle},
    {"mod_consumption_rate_food", &GameInstance::modConsumptionRateFood},
    {"mod_consumption_rate_water", &GameInstance::modConsumptionRateWater},
};

// A factor as a whole percent (truncated); false when it has none.
bool toPercent(float factor, int* percent)
{
    // Computed in double, which holds the int limits below exactly. A factor of 1.255 gives about
    // 125.5 and ends up as 125.
    const double value = static_cast<double>(factor) * 100.0;
    // Casting a double that does not fit an int is undefined, so NaN, infinity and large values
    // are refused first. The bounds lie one beyond the int range because truncation moves towards
    // zero: -2147483648.5 still becomes INT_MIN.
    if (!std::isfinite(value) || value <= static_cast<double>(INT_MIN) - 1.0 ||
        value >= static_cast<double>(INT_MAX) + 1.0) {
        return false;
    }
    *percent = static_cast<int>(value);
    return true;
}

// A fresh chunk holding the same payload, read from its start.
std::unique_ptr<DataChunk> rewound(DataChunk const& chunk)
{
    // The old game data chunk is read in both loading stages. Reading a copy leaves the read
    // position of the original alone, so each stage starts at the first byte. The copy is always a
    // data chunk, so callers check the type beforehand.
    std::unique_ptr<DataChunk> copy(new DataChunk(DataChunkType_Data, chunk.getId(), chunk.getVersion()));
    const std::string payload = chunk.getPayload();
    copy->writeBytes(payload.data(), payload.size());
    return copy;
}

}  // namespace

// Reads and writes the chunks that belong to the game itself. loadGame runs readSettings,
// loadContent later runs readContent on the same kind of tree, and serializeContent uses the write
// functions. Each pass picks out the chunk ids it handles and steps over the others.
struct GameInstanceSerializer {
    // ---- Settings pass ----

    static void readSettings(GameInstance& game, DataChunk* chunk)
    {
        if (!chunk) {
            return;
        }
        // Root chunks are walked recursively. Ids without a case are passed over here, since this
        // pass only wants names, modifiers and properties and has no way to report a failure.
        switch (chunk->getId()) {
        case SaveGameData_Root:
        case SaveGameData_OldRoot:
            for (DataChunk* child : *chunk) {
                readSettings(game, child);
            }
            break;
        case SaveGameData_OldGameData:
            if (chunk->getType() == DataChunkType_Data) {
                std::unique_ptr<DataChunk> data = rewound(*chunk);
                readOldGameDataSettings(game, data.get());
            }
            break;
        case SaveGameData_Properties:
            if (chunk->getType() == DataChunkType_Data) {
                readProperties(game, chunk);
            }
            break;
        default: break;
        }
    }

    static void readProperties(GameInstance& game, DataChunk* chunk)
    {
        const std::string text = chunk->getPayload();
        game.properties.parse(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        // The keys are copied before the loop below, so that it does not depend on the property
        // map staying unchanged while setModifier runs.
        std::vector<std::string> keys;
        for (auto const& entry : game.properties.entries()) {
            keys.push_back(entry.first);
        }
        for (std::string const& key : keys) {
            // Each property key is offered to setModifier, including those that are plain settings
            // such as "season" or "map". Values are percents, so the fallback of 100 stands for a
            // factor of 1.0.
            game.setModifier(key, game.properties.get(key, 100));
        }
        game.setFastForward(game.properties.get("fastforward", 0.0f));
    }

    static void readOldGameDataSettings(GameInstance& game, DataChunk* chunk)
    {
        // Layout: the town name, a signed byte count, that many pairs of name and 16-bit value,
        // and from version 1 on a second count with pairs of strings.
        const std::string town = chunk->readString();
        if (chunk->hasReadError()) {
            return;
        }
        // A text key or a name the player chose (a control character read as a space).
        game.setTownName(safeTownName(zkutil::localizeOptional(town)));
        int8_t count = 0;
        chunk->read(&count);
        // The count is a signed byte, so zero or a negative number reads no entry. Entries read
        // before an error stay applied.
        for (int i = 0; i < count && !chunk->hasReadError(); ++i) {
            const std::string name = chunk->readString();
            int16_t value = 0;
            if (!chunk->read(&value)) {
                break;
            }
            game.setModifier(name, value);
            // The tax rate also goes to the economy, as a fraction: a stored 15 becomes 0.15
            // before it is clamped.
            if (name == "taxrate") {
                game.economy.setTaxRate(eco::clampTaxRate(static_cast<float>(value) / 100.0f));
            }
        }
        // Version 0 chunks end after the first list. The properties read here are in place before
        // loadGame looks up keys such as "season" and "theme".
        if (chunk->getVersion() >= 1 && !chunk->hasReadError()) {
            int8_t pairs = 0;
            chunk->read(&pairs);
            for (int i = 0; i < pairs && !chunk->hasReadError(); ++i) {
                const std::string key = chunk->readString();
                const std::string value = chunk->readString();
                // A pair cut off by the end of the chunk is dropped instead of being stored with
                // half its text.
                if (!chunk->hasReadError()) {
                    game.properties.put(key, value);
                }
            }
        }
    }

    // ---- Content pass ----

    static bool readContent(GameInstance& game, DataChunk* chunk)
    {
        // A missing chunk counts as a failure here, whereas readSettings just ignores it.
        if (!chunk) {
            return false;
        }
        switch (chunk->getId()) {
        case SaveGameData_Root:
        case SaveGameData_OldRoot: {
            // Every child is read; one that its owner rejects fails the whole load.
            // The quest state comes last: restored quests start against the unlock keys,
            // stocks and economy of the savegame, whatever the order of the chunks.
            std::vector<DataChunk*> children(chunk->begin(), chunk->end());
            // Only the vector of pointers is reordered, not the chunk itself. The partition is
            // stable, so the other children keep their file order.
            std::stable_partition(children.begin(), children.end(),
                                  [](DataChunk* c) { return c->getId() != SaveGameData_QuestHandler; });
            // A failure is remembered rather than returned at once, so the log names each rejected
            // child and not just the first.
            bool ok = true;
            for (DataChunk* child : children) {
                if (!readContent(game, child)) {
                    cocos2d::CCLog("game: chunk %d (version %d) was rejected", child->getId(), child->getVersion());
                    ok = false;
                }
            }
            return ok;
        }
        case SaveGameData_Resources: return game.globalStock.deserialize(chunk);
        case SaveGameData_QuestHandler:
            // Without a database the handler still restores the finished quests.
            return game.questHandler.loadFrom(chunk);
        case SaveGameData_Economy: return game.economy.deserialize(chunk);
        case SaveGameData_Merchant: return game.merchant.deserialize(chunk);
        case SaveGameData_UnlockKeys: return readUnlockKeys(game, chunk);
        case SaveGameData_OldModifiers: return readOldModifiers(game, chunk);
        case SaveGameData_OldGameData: return readOldGameDataStock(game, chunk);
        // Unhandled ids count as success. That covers the properties, which readSettings has
        // already taken, and lets this function run over the map tree as well as the data tree.
        default: return true;
        }
    }

    static bool readUnlockKeys(GameInstance& game, DataChunk* chunk)
    {
        if (chunk->getType() != DataChunkType_Data) {
            return false;
        }
        // Both lists are built in locals and swapped in at the end, so a rejected chunk leaves the
        // game's keys as they were.
        std::map<std::string, bool> allowed;
        uint16_t n = 0;
        chunk->read(&n);
        // Saved in order and each once: the keys are taken as they come, and only a file
        // that holds them otherwise is sorted.
        GameInstance::KeySet::sequence_type keys;
        // The count comes from the file, so the reservation is capped by the bytes left: a count
        // of 60000 with 100 bytes unread reserves 50 entries.
        keys.reserve(std::min<size_t>(n, chunk->getReadRemaining() / 2));
        for (unsigned i = 0; i < n && !chunk->hasReadError(); ++i) {
            std::string_view key = chunk->readStringView();
            if (!chunk->hasReadError()) {
                keys.emplace_back(key);
            }
        }
        GameInstance::KeySet unlocked;
        // Looks for a neighbour pair that is not strictly ascending; "a", "b", "b" is caught too
        // because of the equal pair. The ordered_unique_range tag requires sorted keys without
        // duplicates and does no check of its own, so anything else takes the branch that sorts
        // and removes duplicates.
        if (std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<std::string>()) == keys.end()) {
            unlocked.adopt_sequence(boost::container::ordered_unique_range, std::move(keys));
        } else {
            unlocked.adopt_sequence(std::move(keys));
        }
        uint16_t m = 0;
        chunk->read(&m);
        // The map is saved in key order, so hinting at the end makes each insertion cheap. A file
        // in another order still loads correctly, only slower.
        for (unsigned i = 0; i < m && !chunk->hasReadError(); ++i) {
            std::string key = chunk->readString();
            bool flag = false;
            chunk->read(&flag);
            // A repeated key takes the later flag.
            allowed.emplace_hint(allowed.end(), std::move(key), flag)->second = flag;
        }
        // One check covers both lists, because the loops above stop at the first read error.
        if (chunk->hasReadError()) {
            cocos2d::CCLog("game: unlock key chunk is truncated");
            return false;
        }
        // The loaded keys replace the present ones; they are not merged with them.
        game.unlockedKeys.swap(unlocked);
        game.allowedKeys.swap(allowed);
        return true;
    }

    static bool readOldModifiers(GameInstance& game, DataChunk* chunk)
    {
        if (chunk->getType() != DataChunkType_Data) {
            return false;
        }
        // Everything is read and range-checked before the first modifier is set, so a truncated or
        // out-of-range chunk changes nothing.
        std::vector<std::pair<std::string, int>> production;
        uint16_t count = 0;
        chunk->read(&count);
        for (unsigned i = 0; i < count && !chunk->hasReadError(); ++i) {
            const std::string id = chunk->readString();
            float factor = 0.0f;
            chunk->read(&factor);
            int percent = 0;
            // The read error is tested first, so a cut-off value is reported as truncation below
            // and not as a factor out of range.
            if (!chunk->hasReadError() && !toPercent(factor, &percent)) {
                cocos2d::CCLog("game: old modifier of %s is out of range", id.c_str());
                return false;
            }
            production.push_back(std::make_pair(id, percent));
        }
        const size_t n = sizeof(kOldModifiers) / sizeof(kOldModifiers[0]);
        // Both forms are kept: a factor of 1.255 is assigned to its member as it is, while
        // setModifier receives 125.
        float factors[n];
        int percents[n];
        for (size_t i = 0; i < n; ++i) {
            factors[i] = 0.0f;
            percents[i] = 0;
            chunk->read(&factors[i]);
            if (!chunk->hasReadError() && !toPercent(factors[i], &percents[i])) {
                cocos2d::CCLog("game: old modifier %s is out of range", kOldModifiers[i].key);
                return false;
            }
        }
        if (chunk->hasReadError()) {
            cocos2d::CCLog("game: old modifier chunk is truncated");
            return false;
        }
        for (auto const& entry : production) {
            // Production factors of buildings that no longer exist are skipped; they do not fail
            // the load.
            if (map::BuildingClass::findInstance(entry.first)) {
                game.setModifier(kProductionPrefix + entry.first, entry.second);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            game.*(kOldModifiers[i].factor) = factors[i];
            game.setModifier(kOldModifiers[i].key, percents[i]);
        }
        return true;
    }

    static bool readOldGameDataStock(GameInstance& game, DataChunk* chunk)
    {
        if (chunk->getType() != DataChunkType_Data) {
            return false;
        }
        // Second reading of the chunk that readOldGameDataSettings used. Only the town name and
        // the first list are needed; the string pairs of version 1 were taken in the settings
        // pass.
        std::unique_ptr<DataChunk> data = rewound(*chunk);
        const std::string town = data->readString();
        int8_t count = 0;
        data->read(&count);
        std::vector<std::pair<std::string, int16_t>> amounts;
        for (int i = 0; i < count && !data->hasReadError(); ++i) {
            const std::string name = data->readString();
            int16_t value = 0;
            data->read(&value);
            amounts.push_back(std::make_pair(name, value));
        }
        // Checked before the town name and the stocks are touched, so a truncated list applies
        // none of its amounts.
        if (data->hasReadError()) {
            cocos2d::CCLog("game: old game data chunk is truncated");
            return false;
        }
        // A text key or a name the player chose (a control character read as a space).
        game.setTownName(safeTownName(zkutil::localizeOptional(town)));
        for (auto const& entry : amounts) {
            // The list mixes resources with other values such as "taxrate". Names that are no
            // resource, or have no global stock, are skipped.
            eco::Resource const* resource = eco::Resource::findByName(entry.first);
            eco::Stock* stock = resource ? game.globalStock.getGlobalStockFor(resource) : nullptr;
            if (stock) {
                // Sets the amount instead of adding to it, so whatever the stock held before is
                // replaced.
                stock->setAmount(static_cast<float>(entry.second));
            }
        }
        return true;
    }

    // ---- Writing ----

    static DataChunk* writeProperties(GameInstance const& game)
    {
        DataChunk* chunk = new DataChunk(DataChunkType_Data, SaveGameData_Properties, 0);
        std::ostringstream text;
        // The properties are stored as plain text without a count; readProperties parses the whole
        // payload.
        game.properties.save(text);
        const std::string bytes = text.str();
        chunk->writeBytes(bytes.data(), bytes.size());
        return chunk;
    }

    static DataChunk* writeUnlockKeys(GameInstance const& game)
    {
        DataChunk* chunk = new DataChunk(DataChunkType_Data, SaveGameData_UnlockKeys, 0);
        // Must match the order and types in readUnlockKeys: a 16-bit count with the keys, then a
        // 16-bit count with pairs of key and flag. The key set iterates in sorted order, which
        // lets the reader adopt the keys without sorting.
        chunk->write(static_cast<uint16_t>(game.unlockedKeys.size()));
        for (std::string const& key : game.unlockedKeys) {
            chunk->writeString(key);
        }
        chunk->write(static_cast<uint16_t>(game.allowedKeys.size()));
        for (auto const& entry : game.allowedKeys) {
            chunk->writeString(entry.first);
            chunk->write(entry.second);
        }
        return chunk;
    }
};

// ---- Loading ----

GameInstance* GameInstance::loadGame(SaveGame* save, std::shared_ptr<ContentHooks const> content)
{
    // First loading stage: creates the game with its settings, season and theme. loadContent is
    // then called on the result to fill in the map, stocks and quests.
    if (!save) {
        return nullptr;
    }
    const int type = save->getType();
    if (type != SaveGameType_Autosave && type != SaveGameType_Slot && type != SaveGameType_Scenario) {
        return nullptr;
    }
    // Held by a unique_ptr so that each early return below frees the half-built game.
    std::unique_ptr<GameInstance> game(new GameInstance(std::move(content)));
    // Set before the settings are read, so a town name in an old game data chunk replaces this
    // one.
    game->setTownName(save->getTownName());

    if (type == SaveGameType_Scenario) {
        Scenario* scenario = dynamic_cast<Scenario*>(save);
        CCAssert(scenario != nullptr, "scenario");
        DataChunk* mapData = scenario->getTileMapData();
        if (!mapData) {
            cocos2d::CCLog("game: the scenario map %s cannot be read", scenario->getMapFile().c_str());
            return nullptr;
        }
        // A scenario carries its settings in the map tree, a savegame in its content tree.
        GameInstanceSerializer::readSettings(*game, mapData);
        // Put after readSettings so that the scenario's own values win over those in the map.
        // loadContent later takes the quest database from here.
        game->properties.put("questdb", scenario->getQuestDB());
        game->properties.put("map", scenario->getMapFile());
    } else {
        DataChunk* data = save->getContentData();
        if (!data) {
            cocos2d::CCLog("game: the savegame data cannot be read");
            save->markCorrupt();
            return nullptr;
        }
        GameInstanceSerializer::readSettings(*game, data);
    }

    // Season and theme are looked up only now because their ids come from the properties filled
    // above. A missing id keeps the default, but an unknown one fails the load.
    if (game->properties.contains("season")) {
        const std::string id = game->properties.get("season", std::string());
        Season const* season = Season::find(id);
        if (!season) {
            cocos2d::CCLog("game: unknown season \"%s\"", id.c_str());
            save->markCorrupt();
            return nullptr;
        }
        game->setSeason(season);
        // Follows setSeason so that the saved countdown has the last word. Without a saved value
        // the countdown stays as setSeason left it.
        if (game->season && game->properties.contains("season.timeout")) {
            game->seasonCountdown = game->properties.get("season.timeout", game->season->getDuration());
        }
    }
    if (game->properties.contains("theme")) {
        const std::string id = game->properties.get("theme", std::string());
        Theme const* theme = Theme::find(id);
        if (!theme) {
            cocos2d::CCLog("game: unknown theme \"%s\"", id.c_str());
            save->markCorrupt();
            return nullptr;
        }
        game->setTheme(theme);
    }
    // The caller takes ownership of the game.
    return game.release();
}

bool GameInstance::loadContent(SaveGame* save)
{
    if (!save) {
        return false;
    }
    const int type = save->getType();
    if (type != SaveGameType_Autosave && type != SaveGameType_Slot && type != SaveGameType_Scenario) {
        return false;
    }
    // Both trees are fetched before anything is loaded, so an unreadable one fails while the game
    // is still untouched.
    DataChunk* mapData = save->getTileMapData();
    DataChunk* content = save->getContentData();
    if (!mapData || !content) {
        cocos2d::CCLog("game: the savegame trees cannot be read");
        save->markCorrupt();
        return false;
    }
    if (!mapSerializer().read(*mapData, *this)) {
        cocos2d::CCLog("game: the map cannot be loaded");
        save->markCorrupt();
        return false;
    }
    // Has to precede readContent, which restores the quest state against this database.
    if (properties.contains("questdb")) {
        questHandler.loadQuestDB(properties.get("questdb", std::string()));
    }
    // Both trees are read even if the first is rejected, so the log shows the bad chunks of each.
    const bool mapOk = GameInstanceSerializer::readContent(*this, mapData);
    const bool contentOk = GameInstanceSerializer::readContent(*this, content);
    // Only a real savegame has a slot to remember; a game started from a scenario keeps its
    // present slot and type.
    if (type != SaveGameType_Scenario) {
        saveGameSlot = save->getSlot();
        saveGameType = type;
    }
    if (!mapOk || !contentOk) {
        cocos2d::CCLog("game: the %s tree was rejected", mapOk ? "data" : "map");
        save->markCorrupt();
        return false;
    }
    return true;
}

// ---- Saving ----

DataChunk* GameInstance::serializeContent()
{
    // The caller receives the tree as a raw pointer. The order of the children is free as far as
    // the quests go, since readContent moves their chunk to the end.
    DataChunk* root = new DataChunk(DataChunkType_Container, SaveGameData_Root, 0);
    root->setCompressed(true);
    root->add(GameInstanceSerializer::writeProperties(*this));
    root->add(questHandler.serialize());
    root->add(economy.serialize());
    root->add(merchant.serialize());
    root->add(globalStock.serialize(placementReservation));
    root->add(GameInstanceSerializer::writeUnlockKeys(*this));
    return root;
}

// Copies the running countdown into the properties. It reaches the savegame only through them, so
// this call belongs before serializeContent.
void GameInstance::storeSeasonTimeout()
{
    properties.put("season.timeout", seasonCountdown);
}

}  // namespace game
