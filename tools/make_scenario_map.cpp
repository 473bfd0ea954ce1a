// Writes scenario map files through the game's own map writer. The game's catalogue is
// linked in: descriptions name its grounds, street types and building classes.
//
//   make-scenario-map [--tiles MANIFEST] DESCRIPTION OUT.tmm
//       the map described in the text file (format: map_description.h); with the art
//       manifest, a map with a tile the tile sets cannot draw is refused
//   make-scenario-map [--tiles MANIFEST] --into DIR DESCRIPTION...
//       each description into DIR, named after it with ".tmm" for its extension
//   make-scenario-map OUT.tmm WIDTH HEIGHT [key=value ...]
//       a blank map; the key=value pairs become the map's settings (for example
//       season=summer or mod_taxes=150), which a game started from the map takes over.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map_description.h"

#include "cli/command_line.h"
#include "cli/numbers.h"
#include "game/map/tilemap.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/scenario.h"
#include "game/userprofile.h"
#include "zkutil/properties.h"

namespace {

// The table of the options, which the parser and the usage follow.
void addOptions(cli::CommandLine& line, std::string* tiles, std::string* into)
{
    line.text("--tiles", "MANIFEST", "the art manifest: a map with a tile its tile sets cannot draw is refused", tiles);
    line.text("--into", "DIR", "each description into DIR, named after it with \".tmm\" for its extension", into);
}

std::string usage()
{
    std::string tiles, into;
    cli::CommandLine line;
    addOptions(line, &tiles, &into);
    return line.usage(std::vector<std::string>{"make-scenario-map [--tiles MANIFEST] DESCRIPTION OUT.tmm",
                                               "make-scenario-map [--tiles MANIFEST] --into DIR DESCRIPTION...",
                                               "make-scenario-map OUT.tmm WIDTH HEIGHT [key=value ...]"},
                      "Writes the map of a description (format: tools/map_description.h), or a blank map\n"
                      "whose key=value pairs become the settings a game started from it takes over.");
}

int usageError(std::string const& message)
{
    std::fprintf(stderr, "make-scenario-map: %s\n%s", message.c_str(), usage().c_str());
    return 2;
}

bool readText(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make-scenario-map: cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

int fromDescription(const std::string& descriptionPath, const std::string& out, const tools::TileVocabulary* vocabulary)
{
    std::string text;
    if (!readText(descriptionPath, &text)) {
        return 1;
    }
    std::string error;
    if (!tools::makeScenarioMap(text, out, &error, vocabulary)) {
        std::fprintf(stderr, "%s: %s\n", descriptionPath.c_str(), cli::excerpt(error, 400).c_str());
        return 1;
    }
    return 0;
}

// "maps/valley.map" -> "valley.tmm"
std::string mapFileName(const std::string& descriptionPath)
{
    std::string name = descriptionPath.substr(descriptionPath.find_last_of('/') + 1);
    const std::string::size_type dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name + ".tmm";
}

}  // namespace

int main(int argc, char** argv)
{
    std::string tiles, into, error;
    cli::CommandLine line;
    addOptions(line, &tiles, &into);
    std::vector<std::string> operands;
    if (!line.parseWithOperands(argc, argv, &operands, &error)) {
        return usageError(error);
    }
    if (line.helpAsked()) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    // Every path and value is given: an empty folder would put the maps at the file system's
    // root, an empty output name a file beside them.
    for (std::string const& operand : operands) {
        if (operand.empty()) {
            return usageError("an empty argument names no file");
        }
    }
    const bool blank = into.empty() && operands.size() >= 3;
    if (!into.empty() ? operands.empty() : operands.size() < 2) {
        return usageError(!into.empty() ? "--into needs at least one description" : "too few arguments");
    }
    int width = 0;
    int height = 0;
    if (blank) {
        long long side[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            if (!cli::parseWhole(operands[1 + i], 1, game::MapSizeSerializer::kMaxSide, &side[i])) {
                return usageError("the width and height of a blank map must be whole numbers " +
                                  cli::wholeRange(1, game::MapSizeSerializer::kMaxSide) + " (not \"" +
                                  cli::excerpt(operands[1 + i]) + "\")");
            }
        }
        width = static_cast<int>(side[0]);
        height = static_cast<int>(side[1]);
        for (size_t i = 3; i < operands.size(); ++i) {
            const std::string::size_type eq = operands[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                return usageError("\"" + cli::excerpt(operands[i]) + "\" is not key=value");
            }
        }
    }
    // The map tool plays no game: the player's profile, which the buildings it reads back look
    // up, stays in memory and is never written to the user's folder.
    game::UserProfile::keepInMemory();

    tools::TileVocabulary vocabulary;
    if (!tiles.empty()) {
        std::string text;
        if (!readText(tiles, &text)) {
            return 1;
        }
        if (!vocabulary.load(text, &error)) {
            std::fprintf(stderr, "%s: %s\n", tiles.c_str(), error.c_str());
            return 1;
        }
    }
    const tools::TileVocabulary* check = tiles.empty() ? nullptr : &vocabulary;
    if (!into.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(into, ignored);
        if (!std::filesystem::is_directory(into, ignored)) {
            std::fprintf(stderr, "make-scenario-map: cannot make the folder %s\n", into.c_str());
            return 1;
        }
        int status = 0;
        for (std::string const& description : operands) {
            if (fromDescription(description, into + "/" + mapFileName(description), check) != 0) {
                status = 1;
            }
        }
        return status;
    }
    if (!blank) {
        return fromDescription(operands[0], operands[1], check);
    }
    game::Properties settings;
    for (size_t i = 3; i < operands.size(); ++i) {
        const std::string::size_type eq = operands[i].find('=');
        settings.put(operands[i].substr(0, eq), operands[i].substr(eq + 1));
    }
    game::map::TileMap map(width, height);
    if (!game::Scenario::writeMapFile(operands[0], map, operands.size() > 3 ? &settings : nullptr)) {
        std::fprintf(stderr, "make-scenario-map: cannot write %s\n", operands[0].c_str());
        return 1;
    }
    return 0;
}
