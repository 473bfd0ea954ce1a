#pragma once
// A page of the community in the kit's window without GL: the community client's world with the
// generated bundle and game 1, a phone window holding the panel's parent view (the photo zoom's
// stage) with one page stack. The kit's clock moves by hand.
#include <memory>
#include <string>

#include "CCFileUtils.h"
#include "community_data_support.h"
#include "platform/call_recorder.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "vk/animation.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace qptest {

class PageStackTest : public CommunityDataTest {
protected:
    void SetUp() override
    {
        CommunityDataTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
        platform::CallRecorder::shared().clear();
        qp::QPUtils::setCommunity_Gameid(1);
        window = vk::Window::createForDevice();
        window->retain();
        window->makeKey();
        parent = vk::View::create(window->bounds());
        window->addSubview(parent);
        qp::QPUtils::setParentView(parent);
        stack = qp::QPStackView::create(vk::Rect(56, 20, 400, 280));
        parent->addSubview(stack);
    }
    void TearDown() override
    {
        parent->removeFromSuperview();
        vk::Window::clearKey();
        window->release();
        qp::QPUtils::setParentView(nullptr);
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        CommunityDataTest::TearDown();
    }

    // Moves the kit's clock in steps of 1/60 s.
    static void run(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) vk::Animator::shared().advance(1.0 / 60);
    }

    vk::Window* window = nullptr;
    vk::View* parent = nullptr;
    qp::QPStackView* stack = nullptr;
};

}  // namespace qptest
