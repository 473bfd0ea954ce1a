#pragma once
// The player pages in the kit's window without GL: the community client's world with the
// generated bundle, a phone window holding one tab's page stack, the community server on
// loopback with game 1 (members, joined games), a store sheet and a URL opener that record;
// `ServedPagesTest` readies the main page, the gallery and its post page on top.
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "community_data_support.h"
#include "http/http.h"
#include "nubo4/nubo4_sns_helper.h"
#include "platform/call_recorder.h"
#include "platform/store_sheet.h"
#include "platform/url_opener.h"
#include "qp/qp_http_helper.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_pages.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/label.h"
#include "vk/notification_center.h"
#include "vk/progress_overlay.h"
#include "vk/window.h"

namespace qptest {

// Counts a notification.
class Heard : public cocos2d::CCObject {
public:
    void heard(const vk::Notification&) { ++count; }
    int count = 0;
};

class PlayerPagesTest : public CommunityDataTest {
protected:
    void SetUp() override
    {
        CommunityDataTest::SetUp();
        cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile("phone")));
        auto sheets = std::make_unique<platform::DesktopStoreSheet>();
        sheet = sheets.get();
        platform::installService<platform::IStoreSheet>(std::move(sheets));
        platform::installService<platform::IUrlOpener>(std::make_unique<platform::DesktopUrlOpener>());
        platform::CallRecorder::shared().clear();
        qp::QPUtils::setCommunity_Gameid(1);
        qp::registerCommunityPages();
        window = vk::Window::createForDevice();
        window->retain();
        window->makeKey();
        stack = qp::QPStackView::create(vk::Rect(56, 0, 400, 280));
        stack->retain();
        window->addSubview(stack);
        useHost(server.url());
        qp::QPProtocolEngine::shareQPProtocolEngine();
    }
    void TearDown() override
    {
        stack->removeFromSuperview();
        stack->release();
        window->release();
        vk::Animator::shared().reset();
        vk::NotificationCenter::shared().reset();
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

    // A member who joined game 1; its id.
    long long addPlayer(const std::string& nickname, const std::string& city = "", int sex = 0, bool join = true)
    {
        community::NewMember m;
        m.email = nickname + "@test.invalid";
        m.nickname = nickname;
        m.city = city;
        m.sex = sex;
        m.created = ++clock;
        int64_t id = 0;
        EXPECT_EQ(community::Outcome::Ok, server.store->addMember(m, &id));
        if (join) server.store->join(id, 1, ++clock);
        return id;
    }
    // A game the member joined, with the phone's download link.
    void addGame(long long member, long long gameId, const std::string& link)
    {
        server.store->addGame({gameId, "game " + std::to_string(gameId), "", link, link});
        server.store->join(member, gameId, ++clock);
    }

    // The signed-in member: an id and the networks bound.
    static void signIn(long long id, const std::string& sinaId = "", const std::string& tencentId = "", int sex = 0,
                       const std::string& city = "")
    {
        Json::Value member(Json::objectValue);
        member["user_id"] = Json::Int64(id);
        member["nickname"] = "viewer";
        member["token"] = "tok";
        member["sex"] = sex;
        member["city"] = city;
        member["qna_count"] = 7;
        member["image_conut"] = 3;
        if (!sinaId.empty()) member["sina_id"] = sinaId;
        if (!tencentId.empty()) member["tencent_id"] = tencentId;
        qp::QPDataCenter* store = qp::QPDataCenter::shareDataCenter();
        qp::QPRef<qp::QPCurrentUser> user = qp::QPCurrentUser::parseDict(member);
        store->saveCurrentUser(user.get());
        store->setCurrentUser(user);
    }

    // The text of the page's tip ("" when none; "*" for the wheel).
    std::string tip() const
    {
        vk::ProgressOverlay* overlay = vk::ProgressOverlay::find(stack, qp::kOverlayTag);
        if (!overlay) return "";
        return overlay->mode() == vk::ProgressOverlayMode_Text ? overlay->labelText() : "*";
    }
    static std::string labelText(vk::View* root, int tag)
    {
        auto* label = dynamic_cast<vk::Label*>(root->viewWithTag(tag));
        return label ? label->text() : "<none>";
    }
    static void tap(vk::View* view)
    {
        auto* control = dynamic_cast<vk::Control*>(view);
        ASSERT_NE(nullptr, control);
        control->sendActions(vk::ControlEvent_TouchUpInside);
    }
    // Requests the server got on a call path ("/2/...").
    std::vector<testsupport::RecordedRequest> requests(const std::string& path) const
    {
        return server.server->requests(path);
    }
    static size_t records(const char* service, const char* call)
    {
        return platform::CallRecorder::shared().records(service, call).size();
    }

    CommunityServer server;
    platform::DesktopStoreSheet* sheet = nullptr;
    vk::Window* window = nullptr;
    qp::QPStackView* stack = nullptr;
    long long clock = 1000;
};

// The main page, the gallery and its post page against the server: nothing of an earlier
// test's store or protocol stays behind, answers may come late on a loaded machine, the window
// is the panel's parent, and pictures reach the main thread through `deliveries`, drained by
// hand.
class ServedPagesTest : public PlayerPagesTest {
protected:
    void SetUp() override
    {
        qp::QPProtocolEngine::destoryQPProtocolEngine();
        qp::QPDataCenter::destoryDataCenter();
        PlayerPagesTest::SetUp();
        qp::QPHttpHelper::setTimeouts(15000, 10000);
        qp::QPUtils::setParentView(window);
        qp::QPImagePool::setMainQueue(deliveries);
    }
    void TearDown() override
    {
        PlayerPagesTest::TearDown();
        qp::QPImagePool::setMainQueue(nullptr);
    }

    std::shared_ptr<http::ManualQueue> deliveries = std::make_shared<http::ManualQueue>();
};

}  // namespace qptest
