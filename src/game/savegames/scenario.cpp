/*
 * Presents rows of a semicolon-separated table as savegames, so code that asks a SaveGame for its
 * two trees can start a scenario the same way. The map tree is read from the file named in field
 * 0, while the content tree is put together in memory from fields 0 and 7. Both are made on first
 * request and kept in the inherited members. In the other direction, writeMapFile stores a map
 * with optional start data and settings as one chunk file.
 */
#include "game/savegames/scenario.h"

#include <memory>
#include <sstream>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/savegames/datachunk.h"
#include "game/savegames/map_serializer.h"
#include "zkutil/properties.h"
#include "zkutil/strutil.h"

namespace game {

namespace {

const char kMapFolder[] = "maps/";
const char kScenarioTable[] = "maps/maps.csv";
const size_t kMinFields = 6;

}  // namespace

Scenario::Scenario(std::vector<std::string> const& fields_) : fields(fields_), mapTried(false)
{
    // The parser accepts rows of six fields; padding with empty strings keeps later reads such as
    // fields[7] inside the vector.
    fields.resize(kFieldCount);
    type = SaveGameType_Scenario;
}

Scenario::~Scenario()
{
}

std::string const& Scenario::getField(int index) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return index >= 0 && index < kFieldCount ? fields[static_cast<size_t>(index)] : none;
}

bool Scenario::isTutorial() const
{
    return zkutil::StrUtil::toLower(fields[0]).find("tutorial") != std::string::npos;
}

std::vector<std::vector<std::string>> Scenario::parseScenarioTable(std::string const& text)
{
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = zkutil::StrUtil::trim(text.substr(start, end - start));
        // Either character ends a line, so "\r\n" yields an extra empty line, which is skipped
        // below. At the end of the text start becomes size + 1 and the loop stops.
        start = end + 1;
        if (line.empty() || line[0] == '#' || (line[0] == '/' && line.size() >= 3)) {
            continue;
        }
        std::vector<std::string> fields;
        zkutil::StrUtil::split(line, ";", fields, true);
        if (fields.size() >= kMinFields) {
            rows.push_back(fields);
        }
    }
    return rows;
}

std::vector<Scenario*> Scenario::getAvailableScenarios()
{
    std::vector<Scenario*> result;
    std::string text;
    const std::string path = cocos2d::CCFileUtils::fullPathFromRelativePath(kScenarioTable);
    if (!cocos2d::CCFileUtils::getFileContents(path, text)) {
        cocos2d::CCLog("scenarios: %s is missing", kScenarioTable);
        return result;
    }
    for (std::vector<std::string> const& row : parseScenarioTable(text)) {
        result.push_back(new Scenario(row));
    }
    return result;
}

bool Scenario::writeMapFile(std::string const& path, map::TileMap const& map, Properties const* settings,
                            ScenarioStart const* start)
{
    // Checked before anything is built, so a rejected start leaves the target file untouched. The
    // limits must fit the int8_t count and int16_t amounts written below.
    if (start && static_cast<int>(start->stocks.size()) > ScenarioStart::kMaxStocks) {
        return false;
    }
    for (size_t i = 0; start && i < start->stocks.size(); ++i) {
        if (start->stocks[i].second < 0 || start->stocks[i].second > ScenarioStart::kMaxAmount) {
            return false;
        }
    }
    std::unique_ptr<DataChunk> root(mapSerializer().write(map));
    if (!root) {
        return false;
    }
    if (start) {
        std::unique_ptr<DataChunk> data(new DataChunk(DataChunkType_Data, SaveGameData_OldGameData, 0));
        // Layout: town, count, then name and amount per stock; two stocks give town, 2, name,
        // amount, name, amount. After one failed string the chunk is discarded whole.
        bool written = data->writeString(start->town);
        data->write(static_cast<int8_t>(start->stocks.size()));
        for (auto const& stock : start->stocks) {
            written = written && data->writeString(stock.first);
            data->write(static_cast<int16_t>(stock.second));
        }
        if (!written) {
            return false;
        }
        root->add(data.release());
    }
    if (settings) {
        DataChunk* properties = new DataChunk(DataChunkType_Data, SaveGameData_Properties, 0);
        std::ostringstream text;
        settings->save(text);
        const std::string bytes = text.str();
        properties->writeBytes(bytes.data(), bytes.size());
        root->add(properties);
    }
    return root->toFile(path, 0664);
}

DataChunk* Scenario::getTileMapData()
{
    if (!map_data && !mapTried) {
        // Set before loading, so a failed file is read and logged once and later calls just return
        // null.
        mapTried = true;
        const std::string path = kMapFolder + fields[0];
        std::string error;
        map_data = DataChunk::fromFile(path, &error);
        if (!map_data) {
            cocos2d::CCLog("scenarios: cannot load %s: %s", path.c_str(), error.c_str());
            corrupt = true;
        }
    }
    return map_data;
}

DataChunk* Scenario::getContentData()
{
    if (!content_data) {
        Properties properties;
        properties.put("questdb", fields[7]);
        properties.put("map", fields[0]);
        std::ostringstream text;
        properties.save(text);
        const std::string bytes = text.str();
        // Same chunk type and id as the settings in writeMapFile, again holding saved Properties
        // text.
        content_data = new DataChunk(DataChunkType_Data, SaveGameData_Properties, 0);
        content_data->writeBytes(bytes.data(), bytes.size());
    }
    return content_data;
}

}  // namespace game
