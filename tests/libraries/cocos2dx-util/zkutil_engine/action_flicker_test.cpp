// The flicker action blinks its target step by step and ends visible when a show follows.
#include <gtest/gtest.h>

#include "cocos2d.h"
#include "gl_test_support.h"
#include "zkutil/engine/action_flicker.h"

using namespace cocos2d;

namespace {

class ActionFlickerTest : public testsupport::SceneGLTest {};

TEST_F(ActionFlickerTest, TogglesEveryStepStartingVisibleAndCopiesItsDuration)
{
    CCScene* scene = CCScene::node();
    CCNode* node = CCNode::node();
    scene->addChild(node);
    runScene(scene);

    zkutil::CCActionFlicker* flicker = zkutil::CCActionFlicker::actionWithDuration(0.2f);
    node->setIsVisible(false);
    node->runAction(flicker);
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        frame(0.03);
        seen.push_back(node->getIsVisible());
    }
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), seen);

    CCActionInterval* copy = static_cast<CCActionInterval*>(flicker->copy());
    EXPECT_FLOAT_EQ(0.2f, copy->getDuration());
    EXPECT_NE(nullptr, dynamic_cast<zkutil::CCActionFlicker*>(copy));
    copy->release();

    // A refusal: the flicker, then a show, leaves the node visible.
    node->runAction(CCSequence::actionOneTwo(zkutil::CCActionFlicker::actionWithDuration(0.2f), CCShow::action()));
    for (int i = 0; i < 12; ++i) frame(0.03);
    EXPECT_TRUE(node->getIsVisible());
}

}  // namespace
