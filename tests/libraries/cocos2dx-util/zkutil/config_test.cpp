/*
 * Checks how the shared configuration maps feature keys to names, reads typed parameters and copes
 * with absent or unreadable files. The fixture writes config.plist into a temporary directory,
 * which is set as the resource path, and the configuration is read from there at first use. Since
 * the file is read only once per instance, a test that changes it must destroy the instance before
 * it can see the new contents.
 */
#include "zkutil/config.h"

#include <gtest/gtest.h>

#include <string>

#include "CCAutoreleasePool.h"
#include "CCFileUtils.h"
#include "CCString.h"
#include "test_support.h"

using zkutil::Config;

namespace {

// A property list whose root dictionary holds the given XML body.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>" +
           body + "</dict></plist>\n";
}

std::string feature(const std::string& name, const std::string& entries)
{
    return "<key>" + name + "</key><dict>" + entries + "</dict>";
}

std::string entry(const std::string& key, const std::string& value)
{
    return "<key>" + key + "</key><string>" + value + "</string>";
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetEngineCore();
        Config::destroy();
        // File lookups go to this test's own directory, so the config.plist written by load is the
        // one found.
        cocos2d::CCFileUtils::setResourcePath(bundle.path() + "/");
    }
    void TearDown() override
    {
        Config::destroy();
        testsupport::resetEngineCore();
    }
    Config* load(const std::string& body)
    {
        bundle.write("config.plist", plist(body));
        // An instance made earlier would keep its old contents, so it has to go before the new
        // file can be read. Callers take the returned pointer in place of one from an earlier
        // load.
        Config::destroy();
        return Config::sharedInstance();
    }

    testsupport::TempDir bundle;
};

}  // namespace

TEST_F(ConfigTest, ConfiguredNameWinsOverTheDefault)
{
    // Both the custom and the default name have a section, with the values 2 and 9, so the result
    // shows which name was followed.
    Config* config = load("<key>project.configuration</key><dict>" + entry("config.key.ads", "ads.custom") + "</dict>" +
                          feature("ads.custom", entry("interstitial.type", "2")) +
                          feature("ads.nubo4", entry("interstitial.type", "9")));
    EXPECT_EQ("ads.custom", config->getFeatureKey(CONFIG_KEY_ADS));
    EXPECT_EQ("2", config->getFeatureParameter(CONFIG_KEY_ADS, "interstitial.type"));
    EXPECT_EQ(2, config->getFeatureParameterInt(CONFIG_KEY_ADS, "interstitial.type"));
    // Keys the project configuration leaves out keep their default names.
    EXPECT_EQ("rateme", config->getFeatureKey(CONFIG_KEY_RATEME));
    // The table holds all its default keys even though the project configuration names just one;
    // the configured name replaces an entry and adds none.
    EXPECT_EQ(13u, config->mappingTable().size());
}

TEST_F(ConfigTest, WithoutProjectConfigurationTheDefaultNamesApply)
{
    const struct {
        const char* key;
        const char* name;
    } defaults[] = {
        {CONFIG_KEY_FACEBOOK, "facebook.button"},
        {CONFIG_KEY_FORCED_ADS, "forcedAds"},
        {CONFIG_KEY_GAMING_NETWORK, "gamingNetwork.openfeint"},
        {CONFIG_KEY_MOREGAMES, "moregames.intro"},
        {CONFIG_KEY_RATEME, "rateme"},
        {CONFIG_KEY_VIRTUAL_CURRENCY, "virtualCurrency.sponsorpay"},
        {CONFIG_KEY_TWITTER, "twitter.button"},
        {CONFIG_KEY_YOUTUBE, "youtube.button"},
        {CONFIG_KEY_OPTIONS, "options.zk"},
        {CONFIG_KEY_ONLINE_PLIST, "online.plist.zk"},
        {CONFIG_KEY_PRIVACY_POLICY, "privacy.policy.zk"},
    };
    // Only twitter.button has a section. The other keys still map to their names, but a mapped
    // name alone does not make a feature enabled.
    Config* config = load(feature("twitter.button", entry("url", "http://example.test/t")));
    for (const auto& d : defaults) {
        EXPECT_EQ(d.name, config->getFeatureKey(d.key)) << d.key;
    }
    EXPECT_FALSE(config->isFeatureEnabled(CONFIG_KEY_RATEME));
    EXPECT_TRUE(config->isFeatureEnabled(CONFIG_KEY_TWITTER));

    config = load(feature("rateme", entry("timeout.01", "600")));
    EXPECT_TRUE(config->isFeatureEnabled(CONFIG_KEY_RATEME));
    EXPECT_EQ(600, config->getFeatureParameterInt(CONFIG_KEY_RATEME, "timeout.01"));

    // A "rateme" entry that is not a dictionary is no feature.
    config = load(entry("rateme", "yes"));
    EXPECT_FALSE(config->isFeatureEnabled(CONFIG_KEY_RATEME));
}

TEST_F(ConfigTest, TypedParameterTable)
{
    // Every value is stored as a string except nested, which is a dictionary. Numbers are read
    // from the leading digits, so 42abc gives 42 and abc gives 0, and 99999999999 is held at the
    // largest int, 2147483647. Only the exact lower-case text true counts as a set flag; TRUE and
    // 1 do not.
    Config* config = load(feature("options.zk", entry("t", "true") + entry("T", "TRUE") + entry("one", "1") +
                                                    entry("num", "42abc") + entry("neg", "-7") + entry("text", "abc") +
                                                    entry("huge", "99999999999") + "<key>nested</key><dict/>"));
    const struct {
        const char* parameter;
        const char* text;
        int number;
        bool flag;
    } cases[] = {
        {"t", "true", 0, true},
        {"T", "TRUE", 0, false},
        {"one", "1", 1, false},
        {"num", "42abc", 42, false},
        {"neg", "-7", -7, false},
        {"text", "abc", 0, false},
        {"huge", "99999999999", 2147483647, false},
        {"nested", "", 0, false},
        {"missing", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        EXPECT_EQ(c.text, config->getFeatureParameter(CONFIG_KEY_OPTIONS, c.parameter));
        EXPECT_EQ(c.number, config->getFeatureParameterInt(CONFIG_KEY_OPTIONS, c.parameter));
        EXPECT_EQ(c.flag, config->getFeatureParameterBool(CONFIG_KEY_OPTIONS, c.parameter));
    }
    // The object getter returns the dictionary that the text, number and flag getters report as
    // empty, 0 and false.
    EXPECT_NE(nullptr, config->getFeatureParameterObject(CONFIG_KEY_OPTIONS, "nested"));
    EXPECT_EQ(nullptr, config->getFeatureParameterObject(CONFIG_KEY_OPTIONS, nullptr));
}

TEST_F(ConfigTest, UnmappedKeyWarnsAtEachLookupAndUsesTheRawKey)
{
    Config* config = load(feature("my.feature", entry("a", "b")));
    testsupport::LogCapture log;
    EXPECT_NE(nullptr, config->lookupFeature("my.feature"));
    EXPECT_EQ("b", config->getFeatureParameter("my.feature", "a"));
    EXPECT_EQ(nullptr, config->lookupFeature("other.feature"));
    // Three lookups are expected to warn: my.feature through lookupFeature, again through
    // getFeatureParameter, and other.feature. A warning is repeated for the same key, and it comes
    // whether or not the section exists.
    int warnings = 0;
    for (const std::string& line : log.lines()) {
        if (line.find("Warning feature my.feature has not been added to the mapping table") != std::string::npos ||
            line.find("Warning feature other.feature has not been added") != std::string::npos) {
            ++warnings;
        }
    }
    EXPECT_EQ(3, warnings);
    // The name of an unmapped key is empty, although the lookups above still find the section by
    // the raw key.
    EXPECT_EQ("", config->getFeatureKey("my.feature"));
    EXPECT_EQ(nullptr, config->lookupFeature(nullptr));

    // Once added, the key maps without a warning; null arguments change nothing.
    config->addCustomFeature("my.feature", "my.feature");
    config->addCustomFeature(nullptr, "x");
    config->addCustomFeature("x", nullptr);
    // A new capture is needed because the first one already holds the earlier warnings.
    testsupport::LogCapture quiet;
    EXPECT_TRUE(config->isFeatureEnabled("my.feature"));
    EXPECT_FALSE(quiet.contains("Warning feature"));
    // The 13 default entries plus my.feature; the two calls with a null argument added nothing.
    EXPECT_EQ(14u, config->mappingTable().size());
}

TEST_F(ConfigTest, MissingOrBrokenFileLeavesEveryFeatureAbsent)
{
    // The case without a file must come first, since the file written by a later case stays in the
    // directory. The cast gives the list elements one common type.
    for (const char* contents : {(const char*)nullptr, "not a property list", ""}) {
        SCOPED_TRACE(contents ? contents : "(no file)");
        Config::destroy();
        if (contents) {
            bundle.write("config.plist", contents);
        }
        Config* config = Config::sharedInstance();
        for (const char* key : {CONFIG_KEY_ADS, CONFIG_KEY_RATEME, CONFIG_KEY_OPTIONS}) {
            EXPECT_FALSE(config->isFeatureEnabled(key));
            EXPECT_EQ("", config->getFeatureParameter(key, "url"));
            EXPECT_EQ(0, config->getFeatureParameterInt(key, "url"));
        }
    }
}

TEST_F(ConfigTest, DestroyLoadsAgainOnNextUse)
{
    // An empty dictionary is enough for a feature to count as enabled.
    Config* config = load(feature("rateme", ""));
    EXPECT_TRUE(config->isFeatureEnabled(CONFIG_KEY_RATEME));
    // The new file has no rateme section, but the live instance has already read the old one. Only
    // after destroy does the next use read this version and report the feature as absent.
    bundle.write("config.plist", plist(""));
    EXPECT_TRUE(Config::sharedInstance()->isFeatureEnabled(CONFIG_KEY_RATEME)) << "loaded once";
    const long live = cocos2d::CCObject::liveObjectCount();
    Config::destroy();
    // Autoreleased objects stay alive until their pool is emptied, so this has to happen before
    // the objects are counted again.
    cocos2d::CCPoolManager::getInstance()->finalize();
    EXPECT_LT(cocos2d::CCObject::liveObjectCount(), live) << "the dictionaries are released";
    EXPECT_FALSE(Config::sharedInstance()->isFeatureEnabled(CONFIG_KEY_RATEME));
}
