#pragma once
// A writing page on the screen through the headless host: over a blank root of one page stack,
// with a text and two pictures (red, then blue), captured with the keyboard up and, once the
// keyboard went, without it. The probes find the first thumbnail above the keyboard and the
// second under it, then both. KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <functional>
#include <string>
#include <vector>

#include "http/http.h"
#include "kit_host.h"
#include "qp/qp_data_center.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp/qp_write_page.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/text_input.h"
#include "vk/window.h"
#include "writer_support.h"

namespace qptest {

class WriterCapture : public vkdraw::KitHost {
protected:
    void TearDown() override
    {
        qp::QPDataCenter::destoryDataCenter();
        qp::QPImagePool::purge();
        qp::QPUIProperty::destoryShareUIProperty();
        qp::QPUtils::purge();
        http::mainQueue().clear();
        KitHost::TearDown();
    }

    // Captures `make`'s page as "<name>_keyboard.png" and "<name>.png" and probes the thumbnails;
    // `observe` runs after every frame.
    void captureWriter(const std::string& name, const std::function<qp::QPWritePage*()>& make, const std::string& text,
                       const std::function<void(int)>& observe = {})
    {
        vk::Rect thumbs[2];
        vk::Rect send;   // the header's send button in the window
        vk::Rect title;  // its title in the button
        bool keyboardUp = false;
        bool keyboardGone = false;
        up = dir.file(name + "_keyboard.png");
        down = dir.file(name + ".png");
        vkdraw::KitApp app;
        app.build = [&](vk::Window* window) {
            vk::View* parent = vk::View::create(window->bounds());
            window->addSubview(parent);
            qp::QPUtils::setParentView(parent);
            qp::QPStackView* stack = qp::QPStackView::create(vk::Rect(56, 0, 400, 280));
            parent->addSubview(stack);
            stack->initView(qp::QPBaseView::create(vk::Rect(0, 0, 400, 280)));
            page = make();
            page->textView()->setText(text);
            const std::string red = pictureBytes(80, 80, 230);
            const std::string blue = bluePicture();
            page->storeImage(vk::Image::withData(red.data(), red.size()));
            page->storeImage(vk::Image::withData(blue.data(), blue.size()));
            stack->pushView(page, false);
        };
        EXPECT_EQ(cocos2d::kCCHostExitOk,
                  run(app, "phone", "@40\ncapture " + up + "\n@80\ncapture " + down + "\nquit\n", 85, [&](int frame) {
                      vk::Window* key = vk::Window::key();
                      if (frame == 39) keyboardUp = key && key->isKeyboardVisible();
                      if (frame == 45) page->clickKeyBoard();
                      if (frame == 79) keyboardGone = key && !key->isKeyboardVisible();
                      for (int row = 0; row < 2; ++row) {
                          auto* cell = dynamic_cast<qp::QPSelectedPhotoCell*>(
                              page->tableView()->cellForRow(vk::IndexPath(0, row)));
                          if (cell) thumbs[row] = cell->imgView()->convertRect(cell->imgView()->bounds(), nullptr);
                      }
                      if (auto* button = dynamic_cast<vk::Button*>(page->viewWithTag(qp::kHeaderTag)->viewWithTag(2))) {
                          button->layoutIfNeeded();
                          send = button->convertRect(button->bounds(), nullptr);
                          title = button->titleLabel()->frame();
                      }
                      if (observe) observe(frame);
                  }));
        EXPECT_TRUE(keyboardUp);
        EXPECT_TRUE(keyboardGone);
        EXPECT_TRUE(qp::QPUtils::missingImages().empty());
        EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
        for (int row = 0; row < 2; ++row) ASSERT_GT(thumbs[row].size.width, 10) << row;
        // The send title stands right of the glyph at the art's left end (0.8 of its height).
        ASSERT_GT(send.size.width, 0);
        EXPECT_GE(title.minX(), send.size.height * 0.8f + 2);
        EXPECT_LE(title.maxX(), send.size.width);
        const auto isRed = [](const unsigned char* p) { return p[0] > 180 && p[2] < 100; };
        const auto isBlue = [](const unsigned char* p) { return p[2] > 180 && p[0] < 100; };
        vkdraw::keepCapture(up);
        vkdraw::keepCapture(down);
        withKeyboard.load(up);
        ASSERT_EQ(480, withKeyboard.w);
        EXPECT_TRUE(isRed(at(withKeyboard, thumbs[0]))) << "the first thumbnail above the keyboard";
        EXPECT_FALSE(isBlue(at(withKeyboard, thumbs[1]))) << "the second under it";
        without.load(down);
        EXPECT_TRUE(isRed(at(without, thumbs[0])));
        EXPECT_TRUE(isBlue(at(without, thumbs[1])));
    }

    static const unsigned char* at(const vkdraw::Probe& probe, const vk::Rect& r)
    {
        return probe.at(static_cast<int>(r.midX()), static_cast<int>(r.midY()));
    }
    static std::string bluePicture()
    {
        std::vector<unsigned char> rgba(60 * 60 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 20;
            rgba[i + 1] = 40;
            rgba[i + 2] = 220;
            rgba[i + 3] = 255;
        }
        std::vector<unsigned char> png;
        vk::Image::withPixels(rgba, 60, 60)->encodePNG(png);
        return std::string(png.begin(), png.end());
    }

    qp::QPWritePage* page = nullptr;
    std::string up;
    std::string down;
    vkdraw::Probe withKeyboard;
    vkdraw::Probe without;
};

}  // namespace qptest
