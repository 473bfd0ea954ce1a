// Every name the game's code can ask for is in the bundle: building keys, resources,
// ambient objects per theme, townsfolk, decay and snow overlays, tiles and streets, and
// every ".png" literal of the code.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "bundle_support.h"

namespace {

using bundletest::allFrames;
using bundletest::framesBySheet;

// Looks across all sheets at once, so it proves that a frame exists but not where. Tests that
// depend on the sheet, such as the ones for themes or townsfolk, query sheet() instead.
bool hasFrame(const std::string& name)
{
    return allFrames().count(name) > 0;
}

// A sprite that the animated-sprite loader can make: "base.00.png", "base.0.png" or "base.png".
bool hasAnimatedSprite(const std::string& base, const std::set<std::string>& in)
{
    // The set to search is passed in, so a sprite found only in another theme's sheet does not
    // count. For "ani_duck_00" any one of "ani_duck_00.00.png", "ani_duck_00.0.png" and
    // "ani_duck_00.png" is enough; later frames of the animation are not checked.
    return in.count(base + ".00.png") || in.count(base + ".0.png") || in.count(base + ".png");
}

const std::set<std::string>& sheet(const std::string& path)
{
    // The function returns a reference, so the empty fallback must outlive the call. An unknown
    // sheet then reads as one without frames, and the expectations that use it fail by name
    // instead of the test crashing.
    static const std::set<std::string> none;
    auto it = framesBySheet().find(path);
    return it == framesBySheet().end() ? none : it->second;
}

// Two tests walk this list. A key added here needs a name that firstFramesOf() maps correctly, and
// a key that starts with "building_" is also required to have decay and snow overlays, unless it
// is exempted there.
const std::vector<std::string> kBuildingKeys = {
    "forest_1x1",
    "forest_2x2",
    "cornfield_1x1",
    "vinefield_1x1",
    "nuggets_vein_00",
    "ore_vein_00",
    "build_street",
    "build_street_stone",
    "deco_1x1_fountain",
    "deco_1x1_tree_01",
    "deco_1x1_tree_02",
    "deco_1x1_tree_03",
    "deco_1x1_flowers_bx",
    "deco_1x1_flowers_by",
    "deco_1x1_flowers_rx",
    "deco_1x1_flowers_ry",
    "deco_1x1_flowers_wx",
    "deco_1x1_flowers_wy",
    "deco_1x1_wall_x",
    "deco_1x1_wall_y",
    "deco_1x1_wall_xy_01",
    "deco_1x1_wall_xy_02",
    "deco_1x1_wall_xy_03",
    "deco_1x1_wall_xy_04",
    "deco_1x1_hedge_x",
    "deco_1x1_hedge_y",
    "deco_1x1_fence_x",
    "deco_1x1_fence_y",
    "deco_1x1_rosegarden_x",
    "deco_1x1_rosegarden_y",
    "deco_1x1_flowerbed_01",
    "deco_1x1_flowerbed_02",
    "dekor_flag01b",
    "deco_1x2_bench_1",
    "deco_1x2_bench_5",
    "deco_2x1_bench_3",
    "deco_2x1_bench_7",
    "deco_2x2_statue_01",
    "deco_1x1_statue_01",
    "deco_1x1_statue_02",
    "deco_1x1_statue_03",
    "deco_1x1_grave_01",
    "deco_1x1_grave_02",
    "deco_1x1_grave_03",
    "deco_1x2_gallows",
    "deco_1x1_torch",
    "deco_1x1_pillory",
    "deco_1x1_birdhouse",
    "building_hq",
    "building_hq_place",
    "building_farm",
    "building_warehouse",
    "building_residence_00",
    "building_residence_01",
    "building_lumberjack",
    "building_hunters_cabin",
    "building_windmill",
    "building_sawmill",
    "building_bakery",
    "building_sheepwalk",
    "building_mine",
    "building_church",
    "building_tavern",
    "building_well",
    "building_market",
    "building_blacksmith",
    "building_tailor",
    "building_vineyard",
    "building_mint",
    "building_jousting",
    "building_collector",
    "building_carpenter",
    "building_weaver",
    "building_coaler",
    "building_goldsmith",
    "building_fishing_lodge",
    "ruins",
    "ruin_mine",
    "deer_corpse",
    "construction_site",
    "const_mine",
    "const_fishing_lodge",
    "ambient_1x1_ruins_00",
    "ambient_1x1_ruins_01",
    "ambient_1x1_ruins_02",
    "ambient_1x1_ruins_03",
    "ambient_1x1_ruins_04",
    "ambient_1x1_ruins_05",
    "ambient_1x1_waypoint",
    "ambient_1x1_dixi",
};

// The frames a building class's view starts from, by how its drawable names them.
std::vector<std::string> firstFramesOf(const std::string& key)
{
    // Order matters from here on: the first matching rule wins. The fountain and the torch also
    // start with "deco_", so they must be caught before the prefix rule below, which would give
    // them a name without the ".0" frame number.
    if (key == "dekor_flag01b" || key == "deco_1x1_fountain" || key == "deco_1x1_torch") return {key + ".0.png"};
    if (key.rfind("deco_", 0) == 0 || key.rfind("ambient_", 0) == 0) return {key + ".png"};
    if (key == "forest_1x1" || key == "forest_2x2") return {key + "_00.0.png"};
    if (key == "cornfield_1x1" || key == "vinefield_1x1") return {key + "0.0.png"};
    if (key == "build_street" || key == "build_street_stone") return {key + "_00.0.png"};
    // Compares the last eight characters, the length of "_vein_00"; the size check keeps the
    // subtraction from wrapping on short keys. "ore_vein_00" already carries its number and
    // becomes "ore_vein_00.0.png", where the fallback would have added a second "_00".
    if (key.size() > 8 && key.compare(key.size() - 8, 8, "_vein_00") == 0) return {key + ".0.png"};
    if (key == "building_residence_00" || key == "building_residence_01") return {key + ".0.png"};
    if (key == "building_blacksmith" || key == "building_mint" || key == "building_sawmill") return {key + "_01.0.png"};
    // This key has no frames under its own name: it is drawn with number 01 of the building_hq
    // series, while building_hq itself takes 00 and 02. That is also why the overlay test leaves
    // it out.
    if (key == "building_hq_place") return {"building_hq_01.0.png"};
    if (key == "building_hq") return {"building_hq_00.0.png", "building_hq_02.0.png"};
    if (key == "building_mine") return {"building_mine_l.0.png", "building_mine_r.0.png"};
    if (key == "ruins") return {"ruins_00.0.png", "ruins_04.0.png"};
    if (key == "ruin_mine") return {"ruin_mine_l_00.0.png", "ruin_mine_r_00.0.png"};
    if (key == "deer_corpse") return {"deer_die_0.0.png", "deer_die_1.0.png"};
    if (key == "construction_site") return {"build_00.0.png", "build_05.0.png", "build_fx_01.0.png"};
    if (key == "const_mine") return {"const_mine_l_00.0.png", "const_mine_r_00.0.png"};
    if (key == "const_fishing_lodge") return {"const_fishing_lodge_00.0.png"};
    // The fallback for the remaining keys, for example "building_farm" to
    // "building_farm_00.0.png". A new key whose frames are named otherwise needs its own rule
    // above.
    return {key + "_00.0.png"};
}

TEST(Coverage, EveryBuildingKeyHasItsFrames)
{
    for (const std::string& key : kBuildingKeys) {
        // The expectations here and in most loops of these tests are non-fatal, so a single run
        // lists all the missing frames rather than stopping at the first.
        for (const std::string& frame : firstFramesOf(key)) EXPECT_TRUE(hasFrame(frame)) << key << ": " << frame;
    }
}

const std::vector<std::string> kResources = {
    "prestige", "coins", "gold",  "wood",  "planks", "stone", "iron",   "tools", "fabric", "ore",     "coal", "nuggets",
    "water",    "corn",  "flour", "bread", "fish",   "wool",  "grapes", "juice", "cloths", "jewelry", "meat"};

TEST(Coverage, EveryResourceHasAnIconAndCarriedFramesInEveryDirection)
{
    for (const std::string& r : kResources) {
        EXPECT_TRUE(sheet("images/hud/hud").count("res_" + r + ".png")) << r;
        // Prestige needs an icon but no carried frames. For the others the five directions 0 to 4
        // are asked for, such as "wood_carried_3.0.png".
        if (r == "prestige") continue;
        for (int d = 0; d <= 4; ++d) {
            EXPECT_TRUE(sheet("images/chars/townies").count(r + "_carried_" + std::to_string(d) + ".0.png"))
                << r << " " << d;
        }
    }
}

TEST(Coverage, EveryAmbientObjectHasItsFrameInItsTheme)
{
    struct Entry {
        std::string id;
        bool summer, winter;
    };
    std::vector<Entry> entries;
    // Both ends are included and the number is padded to two digits: ("water_var_", 1, 4) adds
    // "water_var_01" to "water_var_04". The flags choose the theme sheets in which each name must
    // be found.
    auto range = [&](const std::string& prefix, int a, int b, bool summer, bool winter) {
        for (int i = a; i <= b; ++i) {
            char n[8];
            std::snprintf(n, sizeof n, "%02d", i);
            entries.push_back(Entry{prefix + n, summer, winter});
        }
    };
    range("ambient_1x1_grass_", 0, 4, true, false);
    range("flowers_1x1_", 0, 8, true, false);
    range("ambient_1x1_mushroom_", 0, 2, true, true);
    range("ambient_1x1_stone_", 0, 3, true, false);
    // Starts at 6 because ruins 00 to 05 are building keys, already covered by kBuildingKeys as
    // plain "ambient_1x1_ruins_NN.png" frames.
    range("ambient_1x1_ruins_", 6, 6, true, true);
    range("ani_fish_", 0, 2, true, false);
    range("ani_duck_", 0, 1, true, false);
    range("water_var_", 1, 4, false, true);
    range("ice_var_", 1, 7, false, true);
    // A name flagged for both themes is looked up twice, once in each sheet, so an object present
    // in summer alone still fails for winter.
    for (const Entry& e : entries) {
        if (e.summer) {
            EXPECT_TRUE(hasAnimatedSprite(e.id, sheet("images/objects/objects_summer"))) << e.id << " summer";
        }
        if (e.winter) {
            EXPECT_TRUE(hasAnimatedSprite(e.id, sheet("images/objects/objects_winter"))) << e.id << " winter";
        }
    }
    for (const char* theme : {"summer", "winter"}) {
        EXPECT_TRUE(sheet(std::string("images/objects/objects_") + theme).count("sparcles_01.0.png")) << theme;
    }
}

TEST(Coverage, EveryUnitSkinHasEveryWordAndDirection)
{
    const std::set<std::string>& townies = sheet("images/chars/townies");
    for (const std::string skin : {"townie", "female", "female_01", "female_02", "craftsman", "miller", "farmer",
                                   "juicer", "lumberjack", "hunter", "sheriff"}) {
        // These words exist per direction, as in "miller_carry_2.0.png", whereas the idle and
        // complain frames below have no direction in their names.
        for (const std::string word : {"walk", "carry", "work", "pickup", "stand"}) {
            for (int d = 0; d <= 4; ++d) {
                EXPECT_TRUE(townies.count(skin + "_" + word + "_" + std::to_string(d) + ".0.png"))
                    << skin << " " << word << " " << d;
            }
        }
        for (const std::string word : {"idle", "complain"})
            EXPECT_TRUE(townies.count(skin + "_" + word + ".0.png")) << skin << " " << word;
    }
    // Animals need less than people: walking in five directions and one idle animation.
    for (const std::string skin : {"deer", "bunny", "cat", "dog"}) {
        for (int d = 0; d <= 4; ++d)
            EXPECT_TRUE(townies.count(skin + "_walk_" + std::to_string(d) + ".0.png")) << skin << " " << d;
        EXPECT_TRUE(townies.count(skin + "_idle.0.png")) << skin;
    }
    // An additional work animation that the juicer alone must have, on top of the "juicer_work_"
    // frames checked above. It goes through hasAnimatedSprite(), so a still image without a frame
    // number is accepted too.
    for (int d = 0; d <= 4; ++d) EXPECT_TRUE(hasAnimatedSprite("juicer_work_1_" + std::to_string(d), townies)) << d;
}

TEST(Coverage, DecayAndSnowOverlaysOfEveryWorkingBuilding)
{
    const std::set<std::string>& decay = sheet("images/buildings/buildings_decay");
    const std::set<std::string>& snow = sheet("images/buildings/buildings_snow");
    for (const std::string& key : kBuildingKeys) {
        // rfind() with position 0 can match only at the start, which makes it a prefix test.
        // Decorations, fields, ruins and construction sites are skipped here; those that do need
        // snow are named in the extra list below.
        if (key.rfind("building_", 0) != 0 || key == "building_hq_place") continue;
        // The mine is drawn in a left and a right variant, so its overlays are named
        // "building_mine_l_..." and "building_mine_r_..." and there is none to expect under the
        // bare key.
        const std::vector<std::string> bases =
            key == "building_mine" ? std::vector<std::string>{key + "_l", key + "_r"} : std::vector<std::string>{key};
        for (const std::string& base : bases) {
            EXPECT_TRUE(hasAnimatedSprite(base + "_decay_00", decay)) << base;
            EXPECT_TRUE(hasAnimatedSprite(base + "_decay_01", decay)) << base;
            EXPECT_TRUE(hasAnimatedSprite(base + "_snow", snow)) << base;
        }
    }
    // Overlay names that the rule "key + _snow" does not produce: numbered stages, construction
    // sites, ruins and the stilts.
    for (const std::string extra :
         {"building_sheepwalk_01_snow", "building_hq_02_snow", "const_fishing_lodge_00_snow", "const_mine_l_snow",
          "const_mine_r_snow", "ruin_mine_l_snow", "ruin_mine_r_snow", "stilts_fishing_lodge_snow_gwwgwwgww"}) {
        EXPECT_TRUE(hasAnimatedSprite(extra, snow)) << extra;
    }
}

// The tile vocabulary: corner kinds of one tile and the pieces of both street types.
std::set<std::string> tileNamesOf(const std::string& theme)
{
    std::set<std::string> names;
    for (const auto& [path, frames] : framesBySheet()) {
        // Comparing with 0 demands a match at the very start of the path. A theme's tiles may be
        // spread over several sheets, so their names are merged into one set.
        if (path.find("images/tilesets/tiles_" + theme + "_") != 0) continue;
        names.insert(frames.begin(), frames.end());
    }
    return names;
}

std::string field(const std::string& corners)
{
    // Tile names shorten four equal corners to one character: "gggg" becomes "g", while "cggg"
    // stays as it is. A one-character argument such as "0" passes through unchanged, so callers
    // may give either form.
    return corners.find_first_not_of(corners[0]) == std::string::npos ? corners.substr(0, 1) : corners;
}

TEST(Coverage, EveryCornerCombinationHasATileInEachTheme)
{
    const std::string grounds = "gecr";  // every slope
    const std::vector<std::string> pairs = {"ge", "gw", "gc", "gr", "ew", "cw", "rw"};
    for (const std::string theme : {"summer", "winter"}) {
        const std::set<std::string> tiles = tileNamesOf(theme);
        auto has = [&](const std::string& g, const std::string& s, const std::string& h) {
            const std::string name = "tile_1x1_" + field(g) + "_" + field(s) + "_" + field(h) + "_00.png";
            EXPECT_TRUE(tiles.count(name)) << theme << ": " << name;
        };
        // Bit c of m selects corner c, counted from the left of the string, so the sixteen values
        // run through all the ways to pick corners of a tile. For m = 5 the heights are "2020".
        for (int m = 0; m < 16; ++m) {
            std::string up(4, '0'), mix(4, 'x');
            for (int c = 0; c < 4; ++c) up[c] = (m >> c) & 1 ? '2' : '0';
            for (char g : grounds) {
                // With m = 15 all corners would be raised and the name would shorten to height
                // "2", which is no slope, so it is not asked for. With m = 0 this checks the flat
                // tile, such as "tile_1x1_g_0_0_00.png".
                if (m != 15) has(std::string(4, g), "0", up);
            }
            // Mixed grounds need at least one corner of each kind. Since m and its complement are
            // both visited, each pair has to be listed in one order only: "gw" yields "wggg" for m
            // = 1 and "gwww" for m = 14.
            if (m == 0 || m == 15) continue;
            for (const std::string& p : pairs) {
                std::string g(4, p[0]);
                for (int c = 0; c < 4; ++c) {
                    if ((m >> c) & 1) g[c] = p[1];
                }
                has(g, "0", "0");
            }
            // Grass over canyon: the cliffs.
            std::string g(4, 'g'), h(4, '1');
            // Canyon corners lie at height 0 and grass corners at 1, so ground and height change
            // together. For m = 1 the tile is "tile_1x1_cggg_0_0111_00.png".
            for (int c = 0; c < 4; ++c) {
                if ((m >> c) & 1) {
                    g[c] = 'c';
                    h[c] = '0';
                }
            }
            has(g, "0", h);
        }
        // Grass patches of subtypes 1 to 3 and deep water beside shallow water.
        for (const std::string gs : {"g1", "g2", "g3", "w1"}) {
            // Here 15 is included, because a tile wholly of one subtype is valid: "g1" gives
            // "tile_1x1_g_1100_0_00.png" for m = 3 and "tile_1x1_g_1_0_00.png" for m = 15.
            for (int m = 1; m < 16; ++m) {
                std::string s(4, '0');
                for (int c = 0; c < 4; ++c) {
                    if ((m >> c) & 1) s[c] = gs[1];
                }
                has(std::string(4, gs[0]), s, "0");
            }
        }
        EXPECT_TRUE(tiles.count("tile_2x2_w_0_0_00.png")) << theme;
        EXPECT_TRUE(tiles.count("tile_5x5_g_0_0_00.png")) << theme;
    }
}

TEST(Coverage, BothStreetTypesHaveSingleAndStraightPiecesOnGrassAndAsBridges)
{
    for (const std::string theme : {"summer", "winter"}) {
        const std::set<std::string> tiles = tileNamesOf(theme);
        for (const std::string key : {"g", "s"}) {
            std::vector<unsigned> masks;
            // Eight masks with a single direction, then four that join a direction to the opposite
            // one, four bits further on. Curves and junctions are not covered by this test.
            for (int d = 0; d < 8; ++d) masks.push_back(1u << d);
            for (int d = 0; d < 4; ++d) masks.push_back((1u << d) | (1u << (d + 4)));
            for (unsigned m : masks) {
                std::string bits(8, '0');
                for (int d = 0; d < 8; ++d) {
                    // The name is written like a binary number, with direction 0 as the last
                    // character. Direction 1 alone is "00000010", and the straight piece through 1
                    // and 5 is "00100010".
                    if (m & (1u << d)) bits[7 - d] = '1';
                }
                EXPECT_TRUE(tiles.count("street_1x1_g_" + bits + "_0_" + key + ".png"))
                    << theme << " " << key << " " << bits;
                EXPECT_TRUE(tiles.count("bridge_1x1_w_" + bits + "_0_" + key + ".png"))
                    << theme << " " << key << " " << bits;
            }
        }
    }
}

// Every "something.png" literal of the code names a frame or a file of the bundle.
void scan(const std::string& dir, std::vector<std::pair<std::string, std::string>>* found)
{
    DIR* d = opendir(dir.c_str());
    // A folder that cannot be opened adds nothing and reports nothing, so a wrong source path
    // would leave the caller with no literals to check.
    if (!d) return;
    // The literal must start with a letter or digit and contain no format characters, so pieces of
    // composed names such as "_00.png" or "%d.png" are passed over. Group 1 is the name without
    // its quotes.
    static const std::regex literal("\"([A-Za-z0-9][A-Za-z0-9_./+-]*\\.png)\"");
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Without this skip the recursion would enter the same folder again and climb into its
        // parent.
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            scan(path, found);
            continue;
        }
        if (name.size() < 3 ||
            (name.compare(name.size() - 4, 4, ".cpp") != 0 && name.compare(name.size() - 2, 2, ".h") != 0))
            continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // The text needs a named string: the regex iterators point into it and would dangle if
        // they were built from a temporary.
        const std::string s = text.str();
        for (std::sregex_iterator it(s.begin(), s.end(), literal), end; it != end; ++it)
            found->emplace_back(path, (*it)[1]);
    }
    closedir(d);
}

TEST(Coverage, EveryPngLiteralOfTheCodeIsInTheBundle)
{
    std::vector<std::pair<std::string, std::string>> literals;
    for (const char* dir : {"src", "libraries", "desktop"})
        scan(std::string(KELMORA_SOURCE_DIR) + "/" + dir, &literals);
    for (const auto& [file, name] : literals) {
        if (name == "FILE.png") continue;  // usage texts
        // The community's images are files of its own bundle, by screen quality.
        const bool community = file.find("/nubo4_sdk/community/") != std::string::npos &&
                               bundletest::hasFile("nubo4_community.bundle/QPTheme/image/phone/" + name);
        // A literal may name a frame inside a sheet or a file by its path in the bundle; the
        // community exception applies only to sources under that folder.
        EXPECT_TRUE(hasFrame(name) || bundletest::hasFile(name) || community) << name << " in " << file;
    }
}

}  // namespace

namespace {

TEST(Coverage, AnimationScriptsOfTheBundle)
{
    for (const char* script : {"ani_well_00", "ani_church_00", "ani_metal_veins_00"}) {
        EXPECT_TRUE(bundletest::hasFile(std::string("animations/") + script + ".animation")) << script;
    }
    // The well runs the sequence named after its visitor's skin: one for every townsfolk skin.
    std::ifstream in(std::string(KELMORA_BUNDLE_DIR) + "/animations/ani_well_00.animation");
    // If the script cannot be opened, this set stays empty and each skin below is reported as
    // missing.
    std::set<std::string> sequences;
    for (std::string line; std::getline(in, line);) {
        // A sequence header is a whole line in brackets: "[miller]" yields "miller". The length
        // check ignores an empty "[]".
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            sequences.insert(line.substr(1, line.size() - 2));
    }
    // The same people as in the unit skin test except the sheriff, for whom no sequence is
    // demanded.
    for (const char* skin : {"townie", "female", "female_01", "female_02", "craftsman", "miller", "farmer", "juicer",
                             "lumberjack", "hunter"}) {
        EXPECT_TRUE(sequences.count(skin)) << skin;
    }
}

}  // namespace
