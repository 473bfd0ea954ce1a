// The kit drawn and driven through the engine's headless host: scripted taps and text, the
// script's `views FILE`, captures probed pixel by pixel (phone and tablet).
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CCHost.h"
#include "CCLabelTTF.h"
#include "cocos2d.h"
#include "engine_test_support.h"
#include "kit_host.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vk/alert_view.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/text_input.h"
#include "vk/window.h"

using namespace cocos2d;
using vk::Point;
using vk::Rect;
using vk::Size;

namespace {

using vkdraw::keepCapture;
using vkdraw::KitApp;
using vkdraw::KitHost;
using vkdraw::Probe;

// Writes "button" into a log when its action is sent.
class Presses : public CCObject {
public:
    explicit Presses(std::vector<std::string>& log_) : log(log_) {}
    void pressed(CCObject*) { log.push_back("button"); }
    std::vector<std::string>& log;
};

TEST_F(KitHost, TouchesGoToViewsOrTheGameAndTextToTheFocus)
{
    KitApp app;
    Presses presses(app.log);
    vk::Button* button = nullptr;
    vk::TextField* field = nullptr;
    vk::View* panel = nullptr;
    app.build = [&](vk::Window* w) {
        panel = vk::View::create(Rect(140, 110, 200, 100));
        panel->setBackgroundColor(vk::Color::white());
        panel->setTag(420);
        w->addSubview(panel);
        button = vk::Button::create(Rect(20, 20, 100, 40), vk::Button::Type_RoundedRect);
        button->setTitle("OK");
        button->addTarget(&presses, menu_selector(Presses::pressed), vk::ControlEvent_TouchUpInside);
        panel->addSubview(button);
    };
    vk::View* blocker = nullptr;
    std::vector<size_t> lengths;
    auto observe = [&](int frame) {
        vk::Window* w = vk::drawing::WindowNode::current()->window();
        if (frame == 2) {
            blocker = vk::View::create(w->bounds());
            w->addSubview(blocker);
        } else if (frame == 4) {
            blocker->removeFromSuperview();
            panel->removeFromSuperview();
        } else if (frame == 6) {
            field = vk::TextField::create(Rect(10, 10, 200, 30));
            field->setBorderStyle(vk::TextBorderStyle_RoundedRect);
            w->addSubview(field);
        } else if (frame == 8 || frame == 9) {
            lengths.push_back(field->length());
        }
    };
    // Design units, origin bottom left: the button's centre is at (210, 180) on a phone.
    std::string const views = dir.file("views.json");
    std::string const typed = dir.file("phone-keyboard.png");
    ASSERT_EQ(kCCHostExitOk, run(app, "phone",
                                 "@1\ntap 170 180\ntap 30 30\nviews " + views +
                                     "\n@3\ntap 170 180\ntap 30 30\n"
                                     "@5\ntap 170 180\n"
                                     "@7\ntap 20 295\n@8\ntext \"a\xF0\x9F\x98\x80\"\n@9\ntext \"\\b\"\n"
                                     "@40\ncapture " +
                                     typed + "\n",
                                 41, observe));
    EXPECT_EQ((std::vector<std::string>{"button", "game 30 30", "game 170 180"}), app.log)
        << "a tap in the panel fires its button once, one beside it reaches the game; the blocker takes "
           "everything; with the root empty every tap reaches the game";
    EXPECT_EQ((std::vector<size_t>{3, 1}), lengths);
    EXPECT_TRUE(field->isFirstResponder());
    // The keyboard covers the bottom 162 points: bluish grey between white keys.
    keepCapture(typed);
    Probe shot;
    ASSERT_TRUE(shot.load(typed));
    const unsigned char* gap = shot.at(2, 320 - 81);
    EXPECT_GE(gap[2] - gap[0], 6) << "the keyboard's background";
    const unsigned char* key = shot.at(24, 320 - 162 + 25);
    EXPECT_GT(key[0], 225) << "the first key";
    // The rounded field: white inside, the scene in its very corner.
    EXPECT_EQ(255, shot.at(60, 25)[0]);
    EXPECT_EQ(200, shot.at(10, 10)[0]) << "the corner is cut round";
    const unsigned char* above = shot.at(2, 320 - 170);
    EXPECT_EQ(above[0], above[2]) << "the scene above the keyboard";
    Json::Value tree;
    std::istringstream in(testsupport::readFile(views));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &tree, nullptr));
    EXPECT_EQ("Window", tree["class"].asString());
    EXPECT_EQ(420, tree["subviews"][0]["tag"].asInt());
    EXPECT_EQ("OK", tree["subviews"][0]["subviews"][0]["text"].asString());
}

// The script's select-all lays a light blue band over the focused view's text: in a field
// from its first character to its last, in a text view of several lines over whole lines up
// to the last line's end. Counted are bluish pixels (the caret is a thin line of them).
TEST_F(KitHost, SelectedTextIsDrawnOnABand)
{
    KitApp app;
    vk::TextField* field = nullptr;
    vk::TextView* view = nullptr;
    app.build = [&](vk::Window* w) {
        field = vk::TextField::create(Rect(10, 10, 200, 30));
        field->setBackgroundColor(vk::Color::white());
        field->setText("Oakford");
        w->addSubview(field);
        view = vk::TextView::create(Rect(10, 60, 200, 90));
        view->setBackgroundColor(vk::Color::white());
        view->setText("Ford\nthe river");
        w->addSubview(view);
    };
    std::string const shots[] = {dir.file("field.png"), dir.file("field-selected.png"), dir.file("view.png"),
                                 dir.file("view-selected.png")};
    // Design units: the field's middle is 295 from the bottom, the text view's 215.
    ASSERT_EQ(kCCHostExitOk, run(app, "phone",
                                 "@1\ntap 150 295\n@10\ncapture " + shots[0] + "\n@11\nkey selectall\n@20\ncapture " +
                                     shots[1] + "\n@21\ntap 150 215\n@30\ncapture " + shots[2] +
                                     "\n@31\nkey selectall\n@40\ncapture " + shots[3] + "\n",
                                 41));
    EXPECT_TRUE(view->isAllSelected());
    EXPECT_FALSE(field->isAllSelected()) << "it lost the focus";
    auto bluish = [](std::string const& path, int left, int top, int right, int bottom) {
        keepCapture(path);
        Probe shot;
        if (!shot.load(path)) return -1;
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const unsigned char* p = shot.at(x, y);
                if (p[2] > p[0] + 30) ++n;
            }
        }
        return n;
    };
    // The field: along "Oakford", none right of it.
    EXPECT_LT(bluish(shots[0], 10, 12, 80, 38), 60);
    EXPECT_GT(bluish(shots[1], 10, 12, 80, 38), 400);
    EXPECT_EQ(0, bluish(shots[1], 120, 12, 200, 38));
    // The text view: the first line to the right edge, the second up to "river"'s end only.
    EXPECT_LT(bluish(shots[2], 150, 68, 200, 80), 10);
    EXPECT_GT(bluish(shots[3], 150, 68, 200, 80), 400);
    EXPECT_EQ(0, bluish(shots[3], 150, 120, 200, 140));
}

// Typing into a form with the script's tab keys: the text goes to the field Tab moved to.
TEST_F(KitHost, TabAndBacktabMoveTheTypingThroughAForm)
{
    KitApp app;
    vk::TextField* fields[3] = {};
    app.build = [&](vk::Window* w) {
        for (int i = 0; i < 3; ++i) {
            fields[i] = vk::TextField::create(Rect(10, 10 + 40 * i, 200, 30));
            w->addSubview(fields[i]);
        }
    };
    // Design units: the first field's middle is 295 from the bottom.
    ASSERT_EQ(kCCHostExitOk, run(app, "phone",
                                 "@1\ntap 100 295\n@3\ntext \"mail\"\nkey tab\ntext \"secret\"\nkey tab\n"
                                 "text \"Ann\"\nkey tab\ntext \"@\"\nkey backtab\nkey backtab\ntext \"!\"\n",
                                 6));
    EXPECT_EQ("mail@", fields[0]->text());
    EXPECT_EQ("secret!", fields[1]->text());
    EXPECT_EQ("Ann", fields[2]->text());
    EXPECT_TRUE(fields[1]->isFirstResponder());
}

struct DeviceCase {
    const char* device;
    float width, height;  // points
};

class KitCaptures : public KitHost, public ::testing::WithParamInterface<DeviceCase> {};

// A 30 x 24 pattern whose every pixel differs from its neighbours; opaque.
std::vector<unsigned char> pattern()
{
    std::vector<unsigned char> px(30 * 24 * 4);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 30; ++x) {
            unsigned char* p = &px[(y * 30 + x) * 4];
            p[0] = static_cast<unsigned char>(x * 8);
            p[1] = static_cast<unsigned char>(y * 10);
            p[2] = static_cast<unsigned char>(((x + y) % 3) * 100);
            p[3] = 255;
        }
    }
    return px;
}

TEST_P(KitCaptures, ShadowsStretchedImagesLabelSizesAndAlerts)
{
    DeviceCase const& c = GetParam();
    KitApp app;
    vk::Label* shadowed = nullptr;
    vk::ImageView* stretched = nullptr;
    vk::Label* fitted = nullptr;
    CCSize engineSize;
    vk::Image* captured = nullptr;
    struct Release {
        vk::Image*& image;
        ~Release()
        {
            if (image) image->release();
        }
    } releaseCaptured{captured};
    std::vector<unsigned char> const source = pattern();
    app.build = [&](vk::Window* w) {
        vk::View* back = vk::View::create(Rect(0, 0, 300, 150));
        back->setBackgroundColor(vk::Color::black());
        w->addSubview(back);
        shadowed = vk::Label::create(Rect(10, 10, 200, 60), "HIH");
        shadowed->setFont(vk::Font::bold(40));
        shadowed->setTextColor(vk::Color(1, 0, 0));
        shadowed->setShadowColor(vk::Color(0, 1, 0));
        shadowed->setShadowOffset(Size(6, 4));
        back->addSubview(shadowed);
        vk::Image* img = vk::Image::withPixels(source, 30, 24)->resizable(vk::EdgeInsets(8, 10, 8, 10));
        stretched = vk::ImageView::create(Rect(10, 80, 150, 60), img);
        back->addSubview(stretched);
        fitted = vk::Label::create(Rect(320, 20, 10, 10), "Fits to size");
        fitted->setFont(vk::Font::system(21));
        fitted->sizeToFit();
        w->addSubview(fitted);
        CCLabelTTF* engine = CCLabelTTF::labelWithString("Fits to size", "", 21);
        engineSize = engine->getContentSize();
    };
    auto observe = [&](int frame) {
        if (frame == 3) {
            captured = vk::drawing::WindowNode::current()->capture(stretched);
            if (captured) captured->retain();
            vk::AlertView* alert = vk::AlertView::create("Kelmora", "Welcome to the town!", nullptr, "Later", {"Play"});
            alert->setTag(416);
            alert->show();
        }
    };
    std::string const before = dir.file(std::string(c.device) + "-views.png");
    std::string const after = dir.file(std::string(c.device) + "-alert.png");
    ASSERT_EQ(kCCHostExitOk,
              run(app, c.device, "@2\ncapture " + before + "\n@40\ncapture " + after + "\nquit\n", 60, observe));
    keepCapture(before);
    keepCapture(after);
    Probe shot;
    ASSERT_TRUE(shot.load(before));
    float const k = static_cast<float>(shot.w) / c.width;  // screen pixels per point
    ASSERT_FLOAT_EQ(1, k) << "these devices have one pixel per point";

    // The shadow: the rightmost and lowest green pixels lie at the offset from the red ones.
    int redRight = -1, greenRight = -1, redBottom = -1, greenBottom = -1;
    for (int y = 10; y < 70; ++y) {
        for (int x = 10; x < 210; ++x) {
            const unsigned char* p = shot.at(x, y);
            if (p[0] > 200 && p[1] < 60) {
                redRight = std::max(redRight, x);
                redBottom = std::max(redBottom, y);
            }
            if (p[1] > 200 && p[0] < 60) {
                greenRight = std::max(greenRight, x);
                greenBottom = std::max(greenBottom, y);
            }
        }
    }
    ASSERT_GT(redRight, 0);
    EXPECT_NEAR(redRight + 6, greenRight, 1);
    EXPECT_NEAR(redBottom + 4, greenBottom, 1);

    // The stretched image keeps its corners pixel for pixel: 10 x 8 cells.
    auto sourceAt = [&](int x, int y) { return &source[(static_cast<size_t>(y) * 30 + x) * 4]; };
    const struct {
        int sx, sy, dx, dy;
    } corners[] = {{0, 0, 10, 80}, {20, 0, 150, 80}, {0, 16, 10, 132}, {20, 16, 150, 132}};
    for (const auto& corner : corners) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                const unsigned char* s = sourceAt(corner.sx + x, corner.sy + y);
                const unsigned char* d = shot.at(corner.dx + x, corner.dy + y);
                ASSERT_TRUE(s[0] == d[0] && s[1] == d[1] && s[2] == d[2])
                    << "corner " << corner.dx << "," << corner.dy << " pixel " << x << "," << y << ": " << int(d[0])
                    << " " << int(d[1]) << " " << int(d[2]);
            }
        }
    }
    // The render texture's capture of the same view.
    ASSERT_NE(nullptr, captured);
    if (const char* keep = std::getenv("KELMORA_KEEP_CAPTURES")) {
        captured->pixels()->saveToFile((std::string(keep) + "/" + c.device + "-rt.png").c_str(), false);
    }
    // Drawn in design units: one pixel per point on a phone, 320 / 768 on a tablet.
    EXPECT_NEAR(150, captured->size().width, 1.f / captured->scale());
    EXPECT_NEAR(60, captured->size().height, 1.f / captured->scale());
    if (c.width == 480) {
        CCImage* cap = captured->pixels();
        EXPECT_EQ(150, cap->getWidth());
        const unsigned char* p = cap->getData();
        EXPECT_EQ(sourceAt(0, 0)[1], p[1]);
        EXPECT_EQ(sourceAt(29, 23)[0], p[(59 * 150 + 149) * 4]) << "bottom right corner";
    }

    // A label sized to fit has the engine label's size.
    EXPECT_EQ(engineSize.width, fitted->frame().size.width);
    EXPECT_EQ(engineSize.height, fitted->frame().size.height);

    // The alert: dimmed around it, its panel bluish in the middle, its buttons lighter below.
    Probe alert;
    ASSERT_TRUE(alert.load(after));
    const unsigned char* dim = alert.at(shot.w - 5, shot.h - 5);
    const unsigned char* undimmed = shot.at(shot.w - 5, shot.h - 5);
    EXPECT_LT(dim[0], undimmed[0] - 40) << "the window behind the alert is dimmed";
    const unsigned char* panel = alert.at(shot.w / 2, shot.h / 2 - 30);
    EXPECT_GT(panel[2], panel[0] + 20) << "the alert's panel is blue";
}

INSTANTIATE_TEST_SUITE_P(Devices, KitCaptures,
                         ::testing::Values(DeviceCase{"phone", 480, 320}, DeviceCase{"tablet", 1024, 768}),
                         [](const ::testing::TestParamInfo<DeviceCase>& paramInfo) {
                             return std::string(paramInfo.param.device);
                         });

}  // namespace
