#include "splash_scene.h"

#include "CCDirector.h"
#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "zklang/zklang.h"
#include "zkutil/config.h"

using namespace cocos2d;

namespace {
std::string& remoteUrlOverride()
{
    static std::string url;
    return url;
}
}  // namespace

void SplashScene::setRemoteConfigurationUrl(const std::string& url)
{
    remoteUrlOverride() = url;
}

std::string SplashScene::remoteConfigurationUrl()
{
    if (!remoteUrlOverride().empty()) {
        return remoteUrlOverride();
    }
    return zkutil::Config::sharedInstance()->getFeatureParameter(CONFIG_KEY_ONLINE_PLIST, "url");
}

const ccColor4B SplashScene::kBackgroundColor = {34, 52, 38, 255};

SplashScene* SplashScene::create()
{
    SplashScene* scene = new SplashScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool SplashScene::init()
{
    if (!CCScene::init()) {
        return false;
    }
    if (zkutil::StringTable::sharedTable().size() == 0) {
        zkutil::LanguageParserOSXStrings parser;
        if (!parser.loadLanguage("l10n")) {
            CCLog("splash: no language file in l10n");
        }
    }
    m_title = zkutil::localize("T_GAMENAME");

    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    addChild(CCLayerColor::layerWithColor(kBackgroundColor));
    if (CCLabelTTF* title = CCLabelTTF::labelWithString(m_title.c_str(), "", 48)) {
        title->setPosition(CCPoint(win.width / 2, win.height / 2));
        addChild(title, 1, kTitleTag);
    }
    return true;
}
