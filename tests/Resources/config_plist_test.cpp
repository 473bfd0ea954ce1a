// The bundle's feature configuration as the configuration reader sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CCFileUtils.h"
#include "CCString.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

// Gives null for a null parent, a missing key or a value of another type, so lookups can be
// chained and checked once at the end.
CCDictionary* dictionaryAt(CCDictionary* parent, const std::string& key)
{
    return parent ? dynamic_cast<CCDictionary*>(parent->objectForKey(key)) : nullptr;
}

// The marker "<absent>" covers a null parent, a missing key and a value that is no string, and
// keeps them apart from a string that is present but empty.
std::string stringAt(CCDictionary* parent, const std::string& key)
{
    CCString* value = parent ? dynamic_cast<CCString*>(parent->objectForKey(key)) : nullptr;
    return value ? value->m_sString : std::string("<absent>");
}

}  // namespace

// Engine state is reset on both sides of each test, so that none carries over in either direction.
class ConfigPlistTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngineCore(); }
    void TearDown() override { testsupport::resetEngineCore(); }
};

TEST_F(ConfigPlistTest, FeaturesAndTheirParameters)
{
    const std::string path = std::string(KELMORA_SOURCE_DIR) + "/Resources/config.plist";
    ASSERT_TRUE(std::filesystem::exists(path));
    CCDictionary* root = CCFileUtils::dictionaryWithContentsOfFile(path.c_str());
    ASSERT_NE(root, nullptr);
    CCDictionary* project = dictionaryAt(root, "project.configuration");
    ASSERT_NE(project, nullptr) << "config.plist did not parse";

    // Every configured feature names a dictionary of the root; every leaf is a string.
    for (const std::string& featureKey : project->allKeys()) {
        // The value, not the key, names the root's dictionary: "config.key.rateme" holds "rateme",
        // which is then looked up in the root.
        const std::string name = stringAt(project, featureKey);
        CCDictionary* feature = dictionaryAt(root, name);
        ASSERT_NE(feature, nullptr) << featureKey << " names " << name << ", which is missing";
        for (const std::string& parameter : feature->allKeys()) {
            EXPECT_NE(stringAt(feature, parameter), "<absent>") << name << "/" << parameter;
        }
    }
    // The count is exact, so adding or removing a feature in the plist means changing it here too.
    EXPECT_EQ(project->count(), 4u);
    EXPECT_EQ(project->objectForKey("config.key.online.plist"), nullptr);
    EXPECT_EQ(root->objectForKey("online.plist.zk"), nullptr);

    EXPECT_EQ(stringAt(project, "config.key.rateme"), "rateme");
    CCDictionary* rateme = dictionaryAt(root, "rateme");
    for (const char* timeout : {"timeout.01", "timeout.02", "timeout.03", "timeout.04"}) {
        // atoi turns "<absent>" into 0, so this one check also catches a timeout that is missing
        // or not a number.
        EXPECT_GT(std::atoi(stringAt(rateme, timeout).c_str()), 0) << timeout;
    }
    // Two lookups in a row: a missing feature name or dictionary ends as "<absent>" and fails the
    // comparison.
    EXPECT_EQ(stringAt(dictionaryAt(root, stringAt(project, "config.key.options")), "options.vibra"), "true");
    CCDictionary* ads = dictionaryAt(root, stringAt(project, "config.key.ads"));
    EXPECT_GT(std::atoi(stringAt(ads, "interstitial.refresh").c_str()), 0);
    EXPECT_NE(stringAt(ads, "interstitial.type"), "<absent>");
    EXPECT_NE(stringAt(dictionaryAt(root, stringAt(project, "config.key.analytics")), "publisher.id.tablet"),
              "<absent>");
}
