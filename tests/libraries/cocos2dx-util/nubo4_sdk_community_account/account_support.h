#pragma once
// The account pages in the kit's window without GL: the community client's world with the
// generated bundle, a phone window, the panel's content view and an account container on it,
// the community server on loopback; the kit's clock moved by hand.
#include "community_data_support.h"
#include "nubo4/nubo4_sns_helper.h"
#include "platform/call_recorder.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_verfy_container_view.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/notification_center.h"
#include "vk/progress_overlay.h"
#include "vk/text_input.h"
#include "vk/web_view.h"
#include "vk/window.h"

namespace qptest {

// Hears the login notification.
class Listener : public cocos2d::CCObject {
public:
    void heard(const vk::Notification&) { ++count; }
    int count = 0;
};

class AccountTest : public CommunityDataTest {
protected:
    void SetUp() override
    {
        CommunityDataTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
        platform::CallRecorder::shared().clear();
        window = vk::Window::createForDevice();
        window->retain();
        window->makeKey();
        panel = vk::View::create(window->bounds());
        window->addSubview(panel);
        container = qp::QPVerfyContainerView::create(vk::Rect(56, 0, 400, 300));
        container->retain();
        panel->addSubview(container);
        useHost(server.url());
        qp::QPProtocolEngine::shareQPProtocolEngine();
        listener = new Listener();
        vk::NotificationCenter::shared().addObserver(listener, notification_selector(Listener::heard),
                                                     qp::kLoginSuccessNotification);
    }
    void TearDown() override
    {
        vk::NotificationCenter::shared().removeObserver(listener);
        listener->release();
        container->release();
        window->release();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
        vk::CookieStore::shared().deleteAll();
        nubo4::Nubo4SnsHelper::purge();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        CommunityDataTest::TearDown();
    }

    // Moves the kit's clock in steps of 1/60 s.
    static void run(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) vk::Animator::shared().advance(1.0 / 60);
    }

    // The text of the overlay in the container's loading slot ("" when none; "*" for the wheel).
    std::string pageTip() const
    {
        vk::ProgressOverlay* overlay = vk::ProgressOverlay::find(container, qp::kOverlayTag);
        if (!overlay) return "";
        return overlay->mode() == vk::ProgressOverlayMode_Text ? overlay->labelText() : "*";
    }
    // The text of the container's own tip in the panel ("" when none).
    std::string containerTip() const
    {
        vk::ProgressOverlay* tip = vk::ProgressOverlay::find(panel, qp::kContainerTipTag);
        return tip ? tip->labelText() : "";
    }
    bool containerShown() const { return container->superview() == panel; }

    // Types into a field as the keyboard does.
    static void type(vk::TextField* field, const std::string& text)
    {
        field->becomeFirstResponder();
        field->insertText(text);
    }

    // Everything the run wrote to the platform log.
    static std::string platformLog()
    {
        std::string out;
        for (const auto& record : platform::CallRecorder::shared().records()) out += record.toJson() + "\n";
        return out;
    }

    CommunityServer server;
    vk::Window* window = nullptr;
    vk::View* panel = nullptr;
    qp::QPVerfyContainerView* container = nullptr;
    Listener* listener = nullptr;
};

}  // namespace qptest
