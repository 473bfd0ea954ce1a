#pragma once
// The feature configuration of the application bundle ("config.plist"): which optional
// features are configured and with which parameters. Callers name a feature by a fixed
// feature key; "project.configuration" maps the key to a feature name, and the feature's
// parameters are the dictionary under that name.
#include <map>
#include <string>

#include "CCMutableDictionary.h"

namespace zkutil {

#define CONFIG_KEY_ADS "config.key.ads"
#define CONFIG_KEY_ANALYTICS "config.key.analytics"
#define CONFIG_KEY_FACEBOOK "config.key.facebook"
#define CONFIG_KEY_FORCED_ADS "config.key.forcedAds"
#define CONFIG_KEY_GAMING_NETWORK "config.key.gamingNetwork"
#define CONFIG_KEY_MOREGAMES "config.key.moregames"
#define CONFIG_KEY_RATEME "config.key.rateme"
#define CONFIG_KEY_VIRTUAL_CURRENCY "config.key.virtualCurrency"
#define CONFIG_KEY_TWITTER "config.key.twitter"
#define CONFIG_KEY_YOUTUBE "config.key.youtube"
#define CONFIG_KEY_OPTIONS "config.key.options"
#define CONFIG_KEY_ONLINE_PLIST "config.key.online.plist"
#define CONFIG_KEY_PRIVACY_POLICY "config.key.privacy.policy"

// The default feature name of CONFIG_KEY_MOREGAMES.
extern std::string g_moreGamesFeatureName;

class Config {
public:
    // The bundle file read on first use.
    static const char* const kFileName;
    static const char* const kProjectConfigurationKey;

    // Created and loaded on first use; never null.
    static Config* sharedInstance();
    // Releases everything; the next sharedInstance() loads again.
    static void destroy();
    // Whether the singleton exists now.
    static bool hasInstance();

    // Maps the feature key to the name configured in "project.configuration", else to
    // defaultName. Null arguments do nothing.
    void addCustomFeature(const char* featureKey, const char* defaultName);

    // The feature's parameter dictionary, or null. An unmapped key logs a warning and is
    // used as the feature name itself.
    cocos2d::CCDictionary* lookupFeature(const char* featureKey);
    bool isFeatureEnabled(const char* featureKey);
    // The mapped feature name; "" when the key is not mapped.
    std::string getFeatureKey(const char* featureKey) const;

    cocos2d::CCObject* getFeatureParameterObject(const char* featureKey, const char* parameter);
    // Leading decimal digits of the string entry; 0 when anything is missing.
    int getFeatureParameterInt(const char* featureKey, const char* parameter);
    // The string entry; "" when anything is missing or the entry is not a string.
    std::string getFeatureParameter(const char* featureKey, const char* parameter);
    // True only for the string "true".
    bool getFeatureParameterBool(const char* featureKey, const char* parameter);

    const std::map<std::string, std::string>& mappingTable() const { return m_mapping; }

private:
    Config() = default;
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    void load();

    cocos2d::CCDictionary* m_root = nullptr;
    cocos2d::CCDictionary* m_projectConfiguration = nullptr;
    std::map<std::string, std::string> m_mapping;
};

}  // namespace zkutil
