/*
 * Tests whether a folder can serve as the game's bundle, and handles the lists of items that
 * lookups failed to find. The lists live in the subsystems that do the lookups; the code here
 * gathers them under a kind name, empties them, or prints a gathered set.
 */
#include "bundle_check.h"

#include <filesystem>

#include "CCSpriteFrameCache.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "qp/qp_utils.h"
#include "zkaudio/sound_engine.h"
#include "zklang/string_table.h"

bool isGameBundle(const std::string& folder, std::string* error)
{
    std::string lacking;
    for (const char* name : {"config.plist", "maps/maps.csv"}) {
        // With an error code the test returns false instead of throwing, so a path that cannot be
        // examined counts as lacking.
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / name, ignored)) {
            lacking += (lacking.empty() ? "" : " and ") + std::string(name);
        }
    }
    // The caller may pass null for the error; on success the text is left as it was.
    if (!lacking.empty() && error) {
        *error = "the bundle " + folder + " is no bundle of the game (it lacks " + lacking + ")";
    }
    return lacking.empty();
}

std::vector<MissingBundleItems> collectMissingBundleItems()
{
    std::vector<MissingBundleItems> all;
    auto add = [&all](const char* kind, std::vector<std::string> names) {
        if (!names.empty()) all.push_back(MissingBundleItems{kind, std::move(names)});
    };
    // A kind added here also needs its clearing in clearMissingBundleItems, or its names carry
    // over into the next run.
    add("frames", cocos2d::CCSpriteFrameCache::missingFrameNames());
    add("street pieces", game::scenes::mapscene::TileLayerBuilder::shared().getMissingStreetPieces());
    add("keys", zkutil::StringTable::sharedTable().getMissingKeys());
    add("sounds", zkutil::SoundEngine::getMissingSounds());
    add("publisher SDK texts", nubo4::Nubo4SDKUtils::missingStringKeys());
    add("community texts", qp::QPUtils::missingStringKeys());
    add("community images", qp::QPUtils::missingImages());
    return all;
}

void clearMissingBundleItems()
{
    cocos2d::CCSpriteFrameCache::clearMissingFrameNames();
    game::scenes::mapscene::TileLayerBuilder::shared().clearMissingStreetPieces();
    zkutil::StringTable::sharedTable().clearMissingKeys();
    zkutil::SoundEngine::clearMissingSounds();
    nubo4::Nubo4SDKUtils::clearMissingStringKeys();
    qp::QPUtils::clearMissingBundleItems();
}

// The result depends on the kinds, not the names: an entry without names would print nothing and
// still give false. collectMissingBundleItems makes no such entry.
bool reportMissingBundleItems(std::FILE* out, const std::vector<MissingBundleItems>& missing)
{
    for (const MissingBundleItems& items : missing) {
        for (const std::string& name : items.names)
            std::fprintf(out, "missing %s: %s\n", items.kind.c_str(), name.c_str());
    }
    return missing.empty();
}
