// The scenario table "maps/maps.csv": the input is the table. Its rows become scenarios whose
// fields are read as the scenario book reads them; the table is also read from a bundle folder,
// as the game lists its scenarios.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "game/savegames/scenario.h"
#include "memory_folder.h"

namespace {

struct Setup {
    Setup()
    {
        cocos2d::CCFileUtils::setResourcePath(folder.path() + "/");
        ::mkdir((folder.path() + "/maps").c_str(), 0775);
        cocos2d::CCLogSetSink([](std::string const&) {});
    }
    fuzzsupport::ScratchFolder folder{"kelmora-fuzz-maps-csv"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::vector<std::string> const& row : game::Scenario::parseScenarioTable(text)) {
        if (row.size() < 6) {
            __builtin_trap();  // shorter rows are ignored
        }
        game::Scenario scenario(row);
        for (int i = 0; i < game::Scenario::kFieldCount + 2; ++i) {
            (void)scenario.getField(i);
        }
        (void)scenario.isTutorial();
        (void)scenario.getPrice();
    }
    {
        std::ofstream out(setup.folder.path() + "/maps/maps.csv", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        // The map file is not there: a scenario that cannot be read, cleanly.
        (void)s->getTileMapData();
        (void)s->getContentData();
        delete s;
    }
    return 0;
}
