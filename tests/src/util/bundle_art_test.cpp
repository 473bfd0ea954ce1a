// The real bundle: every sheet of the texture lists loads at both scales, and every animation
// script parses and names only frames and sequences that exist. Skipped while the bundle
// folder holds no sprite sheets.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "game/theme.h"
#include "test_support.h"
#include "util/texture_lists.h"
#include "zkutil/animationscript.h"
#include "zkutil/spriteutil.h"
#include "zkutil/strutil.h"

using namespace cocos2d;
using zkutil::StrUtil;

namespace {

class BundleArtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        for (const char* id : {"summer", "winter"}) {
            if (!game::Theme::find(id)) owned.emplace_back(new game::Theme(id));
        }
        // KELMORA_TEST_BUNDLE checks another bundle folder (ending with "/").
        if (const char* other = std::getenv("KELMORA_TEST_BUNDLE")) CCFileUtils::setResourcePath(other);
        root = CCFileUtils::getResourcePath();
    }
    void TearDown() override
    {
        purge();
        testsupport::resetEngineCore();
    }
    static void purge()
    {
        zkutil::AnimationScriptRegistry::purgeScripts();
        CCPoolManager::getInstance()->pop();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    }
    bool hasSheets() const
    {
        for (const TextureListEntry& e : getAllImages()) {
            if (CCFileUtils::fileExists(root + e.first + ".png")) return true;
        }
        return false;
    }

    std::vector<std::unique_ptr<game::Theme>> owned;
    std::string root;
};

bool cached(const std::string& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name.c_str()) != nullptr;
}

// The frame and sequence names a script's lines refer to must exist.
void checkScript(const std::string& name, const std::string& text, float scale)
{
    zkutil::AnimationScript* script = zkutil::AnimationScript::get(name);
    ASSERT_NE(nullptr, script) << name;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = StrUtil::trim(line);
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "next:") {
            EXPECT_NE(nullptr, script->findSequence(second)) << name << ": " << line;
        } else if (first == "frame:") {
            EXPECT_TRUE(cached(second)) << name << " at scale " << scale << ": " << line;
        } else if (StrUtil::endsWith(first, ".png")) {
            EXPECT_TRUE(cached(first)) << name << " at scale " << scale << ": " << line;
        }
    }
}

TEST_F(BundleArtTest, EveryTextureListLoadsAndEveryScriptParsesAtBothScales)
{
    if (!hasSheets()) {
        GTEST_SKIP() << "no sprite sheets in " << root << " yet (the bundle tools write them at build time)";
    }
    TextureList lists = getAllImages();
    for (const TextureListEntry& e : getLoadingImages()) lists.push_back(e);

    for (float scale : {1.0f, 2.0f}) {
        CCSetContentScaleFactorValue(scale);
        std::set<std::string> seen;
        for (const TextureListEntry& e : lists) {
            // Sheets shared by several lists are checked once.
            if (!seen.insert(e.first).second) continue;
            CCTexture2D::setDefaultAlphaPixelFormat(e.second);
            if (StrUtil::endsWith(e.first, ".png")) {
                EXPECT_NE(nullptr, CCTextureCache::sharedTextureCache()->addImage(e.first.c_str()))
                    << e.first << " at scale " << scale;
            } else {
                const unsigned before = CCSpriteFrameCache::sharedSpriteFrameCache()->count();
                EXPECT_TRUE(zkutil::loadSpriteSheet(e.first, 1)) << e.first << " at scale " << scale;
                EXPECT_GT(CCSpriteFrameCache::sharedSpriteFrameCache()->count(), before)
                    << e.first << " at scale " << scale << " adds no frames";
            }
            if (scale == 2.0f) {
                const bool image = StrUtil::endsWith(e.first, ".png");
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

        std::error_code error;
        int scripts = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root + "animations", error)) {
            if (entry.path().extension() != ".animation") continue;
            std::string text;
            ASSERT_TRUE(CCFileUtils::getFileContents(entry.path().string(), text));
            checkScript(entry.path().stem().string(), text, scale);
            ++scripts;
        }
        EXPECT_GT(scripts, 0) << "no animation scripts in " << root << "animations";
        if (zkutil::AnimationScript* well = zkutil::AnimationScript::get("ani_well_00")) {
            EXPECT_GT(well->getSequences().size(), 1u) << "the well script has no sequence per visiting skin";
        }
        purge();
    }
}

}  // namespace
