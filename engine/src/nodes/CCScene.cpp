/*
 * Sets up a window-sized root node that rotates and scales about its centre but is positioned by
 * its lower left corner.
 */
#include "CCScene.h"

#include "CCDirector.h"

namespace cocos2d {

CCScene::CCScene()
{
    m_bIsRelativeAnchorPoint = false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
}

CCScene* CCScene::node()
{
    CCScene* s = new CCScene();
    if (s->init()) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

bool CCScene::init()
{
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

}  // namespace cocos2d
