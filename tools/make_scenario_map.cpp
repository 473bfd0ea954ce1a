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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "map_description.h"

#include "game/map/tilemap.h"
#include "game/savegames/map_serializer.h"
#include "game/savegames/scenario.h"
#include "zkutil/properties.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: make-scenario-map [--tiles MANIFEST] DESCRIPTION OUT.tmm\n"
                 "       make-scenario-map [--tiles MANIFEST] --into DIR DESCRIPTION...\n"
                 "       make-scenario-map OUT.tmm WIDTH HEIGHT [key=value ...]\n");
    return 2;
}

bool parseSide(char const* text, int* out)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || value < 1 || value > game::MapSizeSerializer::kMaxSide) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

bool readText(const char* path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make-scenario-map: cannot read %s\n", path);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

int fromDescription(const char* descriptionPath, const std::string& out, const tools::TileVocabulary* vocabulary)
{
    std::string text;
    if (!readText(descriptionPath, &text)) {
        return 1;
    }
    std::string error;
    if (!tools::makeScenarioMap(text, out, &error, vocabulary)) {
        std::fprintf(stderr, "%s: %s\n", descriptionPath, error.c_str());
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
    // Every path and value is given: an empty folder would put the maps at the file system's
    // root, an empty output name a file beside them.
    for (int i = 1; i < argc; ++i) {
        if (!*argv[i]) {
            return usage();
        }
    }
    tools::TileVocabulary vocabulary;
    bool withVocabulary = false;
    if (argc >= 3 && std::strcmp(argv[1], "--tiles") == 0) {
        std::string text;
        std::string error;
        if (!readText(argv[2], &text)) {
            return 1;
        }
        if (!vocabulary.load(text, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        withVocabulary = true;
        argv += 2;
        argc -= 2;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--into") == 0) {
        if (argc == 3) {
            return usage();
        }
        std::error_code ignored;
        std::filesystem::create_directories(argv[2], ignored);
        if (!std::filesystem::is_directory(argv[2], ignored)) {
            std::fprintf(stderr, "make-scenario-map: cannot make the folder %s\n", argv[2]);
            return 1;
        }
        int status = 0;
        for (int i = 3; i < argc; ++i) {
            if (fromDescription(argv[i], std::string(argv[2]) + "/" + mapFileName(argv[i]),
                                withVocabulary ? &vocabulary : nullptr) != 0) {
                status = 1;
            }
        }
        return status;
    }
    if (argc == 3) {
        return fromDescription(argv[1], argv[2], withVocabulary ? &vocabulary : nullptr);
    }
    if (argc < 4) {
        return usage();
    }
    int width = 0;
    int height = 0;
    if (!parseSide(argv[2], &width) || !parseSide(argv[3], &height)) {
        std::fprintf(stderr, "make-scenario-map: width and height must be 1 to %d\n",
                     game::MapSizeSerializer::kMaxSide);
        return 2;
    }
    game::Properties settings;
    for (int i = 4; i < argc; ++i) {
        const std::string pair = argv[i];
        const std::string::size_type eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "make-scenario-map: \"%s\" is not key=value\n", argv[i]);
            return 2;
        }
        settings.put(pair.substr(0, eq), pair.substr(eq + 1));
    }
    game::map::TileMap map(width, height);
    if (!game::Scenario::writeMapFile(argv[1], map, argc > 4 ? &settings : nullptr)) {
        std::fprintf(stderr, "make-scenario-map: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
