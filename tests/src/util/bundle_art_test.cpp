// The real bundle: every sheet of the texture lists loads at both scales, and every animation
// script parses and names only frames and sequences that exist. Skipped while the bundle
// folder holds no sprite sheets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "game/theme.h"
#include "test_support.h"
#include "util/texture_lists.h"
#include "zkutil/engine/animationscript.h"
#include "zkutil/engine/spriteutil.h"
#include "zkutil/strutil.h"

using namespace cocos2d;
using zkutil::StrUtil;

namespace {

// The state under test is mostly global (themes, caches, resource path), so the fixture puts it in
// place for each test and clears it again afterwards.
class BundleArtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        for (const char* id : {"summer", "winter"}) {
            // A theme that is already registered is left alone. A missing one is built here, which
            // also enters it in the registry that find() and getRegistry() read.
            if (!game::Theme::find(id)) owned.emplace_back(new game::Theme(id));
        }
        // KELMORA_TEST_BUNDLE checks another bundle folder (ending with "/").
        if (const char* other = std::getenv("KELMORA_TEST_BUNDLE")) CCFileUtils::setResourcePath(other);
        // Read back after the override, so it names the folder really in use. Paths are made by
        // plain joining, as in root + "animations", hence the ending "/".
        root = CCFileUtils::getResourcePath();
    }
    void TearDown() override
    {
        purge();
        testsupport::resetEngineCore();
    }
    // Goes from the users to what they use: scripts first, then autoreleased objects, then frames,
    // then the textures the frames hold. The default pixel format is a global that each list entry
    // changes, so it is put back as well.
    static void purge()
    {
        zkutil::AnimationScriptRegistry::purgeScripts();
        CCPoolManager::getInstance()->pop();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    }
    // One sheet is enough, so a half-written bundle runs and fails on its gaps instead of being
    // skipped. Adding ".png" suits getAllImages(), whose entries are sheet names without an
    // extension.
    bool hasSheets() const
    {
        for (const TextureListEntry& e : getAllImages()) {
            if (CCFileUtils::fileExists(root + e.first + ".png")) return true;
        }
        return false;
    }

    // Destroyed with the fixture, after TearDown() has emptied the caches.
    std::vector<std::unique_ptr<game::Theme>> owned;
    std::string root;
};

// Looks only at the frames loaded at this moment, so the answer depends on which list the test has
// just loaded.
bool cached(const std::string& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name.c_str()) != nullptr;
}

// The frame and sequence names a script's lines refer to must exist.
void checkScript(const std::string& name, const std::string& text, float scale)
{
    // The name is the file's stem, without ".animation". A failed ASSERT leaves only this helper,
    // and the caller goes on to the next script.
    zkutil::AnimationScript* script = zkutil::AnimationScript::get(name);
    ASSERT_NE(nullptr, script) << name;
    std::istringstream lines(text);
    std::string line;
    // Reads the raw text again beside the parsed script, so that a failure can quote the line at
    // fault. Lines whose first word matches none of the three forms are passed over.
    while (std::getline(lines, line)) {
        line = StrUtil::trim(line);
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "next:") {
            // For "next: walk" the second word, "walk", must be a sequence of this same script.
            EXPECT_NE(nullptr, script->findSequence(second)) << name << ": " << line;
        } else if (first == "frame:") {
            EXPECT_TRUE(cached(second)) << name << " at scale " << scale << ": " << line;
        } else if (StrUtil::endsWith(first, ".png")) {
            // The short form, where the line starts with the frame's name itself and further words
            // are ignored.
            EXPECT_TRUE(cached(first)) << name << " at scale " << scale << ": " << line;
        }
    }
}

// One scale per test, so that the two run side by side.
class BundleArtScale : public BundleArtTest, public ::testing::WithParamInterface<float> {};

// Each list is loaded on its own, as the loading scenes do (the themes' tile sets share their
// frame names); textures stay cached between the lists.
TEST_P(BundleArtScale, EveryTextureListLoadsAndEveryScriptParses)
{
    if (!hasSheets()) {
        GTEST_SKIP() << "no sprite sheets in " << root << " yet (the bundle tools write them at build time)";
    }
    const float scale = GetParam();
    // Set before the first load, because textures stay cached between the lists and one loaded
    // under another scale would be used again.
    CCSetContentScaleFactorValue(scale);
    std::vector<std::pair<std::string, TextureList>> lists = {{"menu", getMenuImages()},
                                                              {"loading", getLoadingImages()}};
    for (const auto& kv : game::Theme::getRegistry()) {
        lists.emplace_back(kv.first, getThemeImages(kv.second));
        // The suffix also keeps this list out of the script check below: find("summer") gives a
        // theme, find("summer on demand") does not. Scripts must therefore manage with the frames
        // of the theme's main list.
        lists.emplace_back(kv.first + " on demand", getOnDemandImages(kv.second));
    }
    for (const auto& [listName, list] : lists) {
        SCOPED_TRACE(listName + " list at scale " + std::to_string(scale));
        for (const TextureListEntry& e : list) {
            // A texture takes the default format when it is created, so this must come before the
            // load.
            CCTexture2D::setDefaultAlphaPixelFormat(e.second);
            if (StrUtil::endsWith(e.first, ".png")) {
                EXPECT_NE(nullptr, CCTextureCache::sharedTextureCache()->addImage(e.first.c_str())) << e.first;
            } else {
                // The count must grow strictly, so a sheet whose frame names are all present
                // already fails too, even when loading it reports success.
                const unsigned before = CCSpriteFrameCache::sharedSpriteFrameCache()->count();
                EXPECT_TRUE(zkutil::loadSpriteSheet(e.first, 1)) << e.first;
                EXPECT_GT(CCSpriteFrameCache::sharedSpriteFrameCache()->count(), before)
                    << e.first << " adds no frames";
            }
            if (scale == 2.0f) {
                const bool image = StrUtil::endsWith(e.first, ".png");
                // A sheet needs both its image and its frame data in -hd form: "images/hud/hud"
                // checks "images/hud/hud.png" and then "images/hud/hud.xml", or ".plist" when no
                // .xml exists under the plain name.
                std::vector<std::string> files{image ? e.first : e.first + ".png"};
                if (!image) {
                    const bool xml = CCFileUtils::fileExists(root + e.first + ".xml");
                    files.push_back(e.first + (xml ? ".xml" : ".plist"));
                }
                for (const std::string& file : files) {
                    EXPECT_NE(std::string::npos, CCFileUtils::fullPathFromRelativePath(file.c_str()).find("-hd."))
                        << file << " has no -hd version";
                }
            }
        }
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        if (game::Theme::find(listName)) {
            // The map's scripts run on the theme's sheets.
            std::error_code error;
            int scripts = 0;
            // With the error code given, a missing folder yields no entries instead of throwing.
            // The count then stays 0 and the expectation after the loop reports it.
            for (const auto& entry : std::filesystem::directory_iterator(root + "animations", error)) {
                if (entry.path().extension() != ".animation") continue;
                std::string text;
                ASSERT_TRUE(CCFileUtils::getFileContents(entry.path().string(), text));
                checkScript(entry.path().stem().string(), text, scale);
                ++scripts;
            }
            EXPECT_GT(scripts, 0) << "no animation scripts in " << root << "animations";
            // The well runs the sequence named after its visitor's skin: transporters and women.
            zkutil::AnimationScript* well = zkutil::AnimationScript::get("ani_well_00");
            ASSERT_NE(nullptr, well);
            for (const char* skin : {"townie", "female_01", "female_02"}) {
                EXPECT_NE(nullptr, well->findSequence(skin)) << "the well script has no sequence for " << skin;
            }
        }
        // Without this, frames of one theme would still be found while the next is checked and
        // could hide a missing one. Scripts go too, so that the next theme parses them afresh
        // against its own sheets.
        zkutil::AnimationScriptRegistry::purgeScripts();
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, BundleArtScale, ::testing::Values(1.0f, 2.0f),
                         [](const ::testing::TestParamInfo<float>& paramInfo) {
                             // Gives the two tests the readable endings "/Sd" and "/Hd". The names
                             // must differ, so a third scale would need a name of its own here.
                             return paramInfo.param == 1.0f ? std::string("Sd") : std::string("Hd");
                         });

}  // namespace
