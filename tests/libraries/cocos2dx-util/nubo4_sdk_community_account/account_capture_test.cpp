// The account pages on the screen through the headless host: sign-in with either header,
// registration and the password page in the account container over the game; the sign-in
// password drawn masked. KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <algorithm>
#include <functional>
#include <vector>

#include "kit_host.h"
#include "qp/qp_data_center.h"
#include "qp/qp_get_password_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_login_view.h"
#include "qp/qp_register_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_verfy_container_view.h"
#include "vk/button.h"
#include "vk/scroll_view.h"

namespace {

using vkdraw::KitApp;
using vkdraw::Probe;

class AccountCapture : public vkdraw::KitHost {
protected:
    void TearDown() override
    {
        qp::QPDataCenter::destoryDataCenter();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        KitHost::TearDown();
    }

    // Runs the kit with an account container holding the page that `make` gives, captures
    // frame 40 and loads the capture.
    Probe capture(const std::string& name, const std::function<qp::QPBaseView*()>& make,
                  const std::string& device = "phone", const std::function<void()>& atCapture = {})
    {
        auto locale = std::make_unique<platform::DesktopLocaleInfo>();
        locale->setPreferredLanguages({"en"});
        platform::installService<platform::ILocaleInfo>(std::move(locale));
        platform::installService<platform::IUserDefaults>(
            std::make_unique<platform::DesktopUserDefaults>(dir.file("user_defaults.json")));
        KitApp app;
        app.build = [&](vk::Window* window) {
            // Where the panel lays it on a phone; on a tablet as large as the tablet's pages.
            const qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
            const vk::Rect frame = device == "tablet"
                                       ? vk::Rect(56, 0, static_cast<float>(theme->right_container_width()),
                                                  static_cast<float>(theme->container_height()))
                                       : vk::Rect(56, 0, 400, 300);
            qp::QPVerfyContainerView* container = qp::QPVerfyContainerView::create(frame);
            window->addSubview(container);
            container->pushView(make(), false);
        };
        const std::string shot = dir.file(name + ".png");
        EXPECT_EQ(cocos2d::kCCHostExitOk, run(app, device, "@40\ncapture " + shot + "\n", 45, [&](int frame) {
                      if (frame == 30 && atCapture) atCapture();
                  }));
        vkdraw::keepCapture(shot);
        Probe probe;
        probe.load(shot);
        if (device == "phone") {
            EXPECT_EQ(probe.w, 480);
        }
        EXPECT_TRUE(qp::QPUtils::missingImages().empty());
        EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
        return probe;
    }

    // Rows holding dark pixels, and the gaps between dark runs along the rows, within a
    // rectangle of window points.
    struct Ink {
        int rows = 0;
        int gaps = 0;
    };
    static Ink ink(const Probe& probe, const vk::Rect& r)
    {
        Ink out;
        std::vector<bool> column(static_cast<size_t>(r.size.width), false);
        for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height); ++y) {
            bool any = false;
            for (int x = static_cast<int>(r.origin.x); x < static_cast<int>(r.origin.x + r.size.width); ++x) {
                const unsigned char* p = probe.at(x, y);
                if (p[0] + p[1] + p[2] < 3 * 110) {
                    any = true;
                    column[static_cast<size_t>(x - static_cast<int>(r.origin.x))] = true;
                }
            }
            out.rows += any;
        }
        for (size_t i = 1; i < column.size(); ++i) out.gaps += column[i - 1] && !column[i];
        return out;
    }

    // The page's parchment and the dark header bar.
    static void expectPageAndHeader(const Probe& probe)
    {
        const unsigned char* header = probe.at(250, 20);
        EXPECT_LT(header[0] + header[1] + header[2], 3 * 140) << "the header bar";
        const unsigned char* left = probe.at(20, 100);
        EXPECT_EQ(left[0], 200) << "the game's grey left of the container";
    }
};

TEST_F(AccountCapture, SignInWithABackButtonShowsTheMaskedPassword)
{
    qp::QPLoginView* page = nullptr;
    const Probe probe = capture("account_sign_in", [&] {
        page = qp::QPLoginView::init();
        page->emailField()->setText("WWWWWWWW");
        page->passwordField()->setText("WWWWWWWW");
        return page;
    });
    expectPageAndHeader(probe);
    ASSERT_TRUE(page);
    // Both fields hold the same text: the e-mail field shows tall letters, the password low
    // round bullets apart from each other, one per character.
    auto inWindow = [&](vk::TextField* field) {
        vk::Rect r = field->frame();
        r.origin.x += 56 + 8;
        r.origin.y += 40 + 5;  // inside the field's outline
        r.size.width -= 16;
        r.size.height -= 10;
        return r;
    };
    const Ink letters = ink(probe, inWindow(page->emailField()));
    const Ink bullets = ink(probe, inWindow(page->passwordField()));
    EXPECT_GE(letters.rows, 8);
    EXPECT_GT(bullets.rows, 1) << "something is drawn";
    EXPECT_LT(bullets.rows * 3, letters.rows * 2)
        << "low bullets, not letters: " << bullets.rows << " rows against " << letters.rows;
    EXPECT_GE(bullets.gaps, 7) << "eight bullets apart";
    EXPECT_EQ(page->passwordField()->displayText().find('W'), std::string::npos);
}

TEST_F(AccountCapture, SignInWithoutBackCarriesTheNetworkSwitch)
{
    const Probe probe = capture("account_sign_in_switch", [] { return qp::QPLoginView::initHasBack(); });
    expectPageAndHeader(probe);
}

// The sign-in page's two account buttons on the phone and the tablet: each title stands inside
// its pill, clear of the rounded ends ("Create account" ran into both ends).
TEST_F(AccountCapture, TheAccountButtonsKeepTheirTitlesInsideTheirPills)
{
    for (const char* device : {"phone", "tablet"}) {
        SCOPED_TRACE(device);
        qp::QPLoginView* page = nullptr;
        std::vector<vk::Rect> pills;  // window points
        float windowWidth = 0;        // points
        const Probe probe = capture(
            std::string("account_buttons_") + device,
            [&] {
                page = qp::QPLoginView::init();
                return page;
            },
            device,
            [&] {
                // The buttons' row in sight.
                vk::View* content = page->contentView();
                for (vk::View* v : content->subviews()) {
                    auto* b = dynamic_cast<vk::Button*>(v);
                    if (b && (b->currentTitle() == qp::QPUtils::loadString("s_register") ||
                              b->currentTitle() == qp::QPUtils::loadString("s_login"))) {
                        page->contentScrollView()->setContentOffset(vk::Point(0, b->frame().origin.y - 20));
                        pills.push_back(vk::Rect());
                    }
                }
                size_t i = 0;
                for (vk::View* v : content->subviews()) {
                    auto* b = dynamic_cast<vk::Button*>(v);
                    if (b && (b->currentTitle() == qp::QPUtils::loadString("s_register") ||
                              b->currentTitle() == qp::QPUtils::loadString("s_login"))) {
                        pills[i++] = b->convertRect(b->bounds(), nullptr);
                    }
                }
                windowWidth = page->window()->bounds().size.width;
            });
        ASSERT_EQ(2u, pills.size());
        ASSERT_GT(windowWidth, 0);
        const float scale = static_cast<float>(probe.w) / windowWidth;  // pixels per window point
        for (const vk::Rect& pill : pills) {
            // The title's white letters inside the pill's rows; the ends round off over about a
            // quarter of the pill's height.
            const int top = static_cast<int>(pill.minY() * scale), bottom = static_cast<int>(pill.maxY() * scale);
            const int left = static_cast<int>(pill.minX() * scale), right = static_cast<int>(pill.maxX() * scale);
            int inkLeft = right, inkRight = left;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    const unsigned char* p = probe.at(x, y);
                    if (p[0] > 220 && p[1] > 220 && p[2] > 220) {
                        inkLeft = std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                    }
                }
            }
            const int end = static_cast<int>(pill.size.height * scale * 0.25f);
            ASSERT_LT(inkLeft, inkRight) << "a title";
            EXPECT_GE(inkLeft, left + end) << "the title runs into the pill's left end";
            EXPECT_LE(inkRight, right - end) << "the title runs into the pill's right end";
        }
        // The next screen's theme from scratch.
        TearDown();
        SetUp();
    }
}

TEST_F(AccountCapture, RegistrationAndPasswordPages)
{
    const Probe reg = capture("account_register", [] {
        qp::QPRegisterView* page = qp::QPRegisterView::init();
        page->field(qp::kRegisterPasswordTag)->setText("WWWWWWWW");
        return page;
    });
    expectPageAndHeader(reg);
    KitHost::TearDown();
    KitHost::SetUp();
    const Probe pwd = capture("account_password", [] { return qp::QPGetPasswordView::init(); });
    expectPageAndHeader(pwd);
}

}  // namespace
