// Writes a scenario map file through the game's own map writer.
//
//   make-scenario-map DESCRIPTION OUT.tmm
//       the map described in the text file (format: map_description.h)
//   make-scenario-map OUT.tmm WIDTH HEIGHT [key=value ...]
//       a blank map; the key=value pairs become the map's settings (for example
//       season=summer or mod_taxes=150), which a game started from the map takes over.
#include <cstdio>
#include <cstdlib>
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
                 "usage: make-scenario-map DESCRIPTION OUT.tmm\n"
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

}  // namespace

static int fromDescription(const char* descriptionPath, const char* out)
{
    std::ifstream in(descriptionPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make-scenario-map: cannot read %s\n", descriptionPath);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!tools::makeScenarioMap(text.str(), out, &error)) {
        std::fprintf(stderr, "%s: %s\n", descriptionPath, error.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3) {
        return fromDescription(argv[1], argv[2]);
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
