#pragma once
// The writing pages, the action sheet and the album picker in the kit's window without GL: the
// community client's world with the generated bundle, a phone window holding the panel's parent
// view (the photo zoom's stage) with one page stack, the community server on loopback with
// game 1. The kit's clock moves by hand; replies come through the test's main queue.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "http/http.h"
#include "page_stack_support.h"
#include "platform/call_recorder.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_pages.h"
#include "qp/qp_photo_picker_view.h"
#include "qp/qp_stack_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_view_category.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/notification_center.h"
#include "vk/progress_overlay.h"
#include "vk/window.h"

namespace qp {
class LoginDelegate;
}

namespace qptest {

class WriterTest : public PageStackTest {
protected:
    void SetUp() override
    {
        PageStackTest::SetUp();
        root = qp::QPBaseView::create(vk::Rect(0, 0, 400, 280));
        stack->initView(root);
        useHost(server.url());
        qp::QPProtocolEngine::shareQPProtocolEngine();
        run(0.6);
    }
    void TearDown() override { PageStackTest::TearDown(); }

    static void tap(vk::View* view)
    {
        auto* control = dynamic_cast<vk::Control*>(view);
        ASSERT_NE(nullptr, control);
        control->sendActions(vk::ControlEvent_TouchUpInside);
    }
    // A touch down and up at a point of the window; whether a view took it.
    bool touchAt(vk::Point p)
    {
        const bool taken = window->touchBegan(1, p);
        window->touchEnded(1, p);
        return taken;
    }
    // The text of the overlay over the stack's pages ("" when none; "*" for the wheel).
    std::string tip() const
    {
        vk::ProgressOverlay* overlay = vk::ProgressOverlay::find(stack, qp::kOverlayTag);
        if (!overlay) return "";
        return overlay->mode() == vk::ProgressOverlayMode_Text ? overlay->labelText() : "*";
    }

    CommunityServer server;
    qp::QPBaseView* root = nullptr;
};

// The writing page the registry makes under `name`, pushed as its opener pushes it (the push
// over by the kit's clock); null when the name makes no such page.
template <class Page>
Page* pushWriter(qp::QPStackView* stack, const std::string& name, const qp::QPPageArgs& args, qp::LoginDelegate* login)
{
    qp::registerCommunityPages();
    auto* page = dynamic_cast<Page*>(qp::makePage(name, vk::Rect(0, 0, 400, 280), args));
    if (!page) return nullptr;
    page->setLoginDelegate(login);
    stack->pushView(page);
    for (int i = 0; i < 36; ++i) vk::Animator::shared().advance(1.0 / 60);
    return page;
}

}  // namespace qptest

#include <filesystem>
#include <fstream>

#include "platform/photo_album.h"
#include "vk/image.h"

namespace qptest {

// Encoded pictures of one colour.
inline std::string pictureBytes(int width, int height, unsigned char red, bool jpeg = false)
{
    std::vector<unsigned char> rgba(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = red;
        rgba[i + 1] = 90;
        rgba[i + 2] = 40;
        rgba[i + 3] = 255;
    }
    vk::Image* image = vk::Image::withPixels(rgba, width, height);
    std::vector<unsigned char> out;
    if (image) {
        if (jpeg) {
            image->encodeJPEG(out, 90);
        } else {
            image->encodePNG(out);
        }
    }
    return std::string(out.begin(), out.end());
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An album folder installed as the platform's album: `photos` pictures "p0.png".. in the
// subfolder "Camera" (photo i is 20 + i points wide), a video and a truncated JPEG beside them.
inline platform::DesktopPhotoAlbum* installAlbum(const std::string& folder, int photos)
{
    for (int i = 0; i < photos; ++i) {
        writeBytes(folder + "/Camera/p" + std::to_string(i) + ".png",
                   pictureBytes(20 + i, 12, static_cast<unsigned char>(20 * i)));
    }
    writeBytes(folder + "/Camera/q_clip.mov",
               "\x00\x00\x00\x18"
               "ftypqt  not a picture");
    const std::string jpeg = pictureBytes(30, 30, 200, true);
    writeBytes(folder + "/Camera/r_cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    auto album = std::make_unique<platform::DesktopPhotoAlbum>();
    album->setAlbumFolder(folder);
    platform::DesktopPhotoAlbum* raw = album.get();
    platform::installService<platform::IPhotoAlbum>(std::move(album));
    return raw;
}

// The picker's worker and its hand-overs to the main thread, done.
inline void settlePicker(qp::QPPhotoPickerView* picker)
{
    for (int i = 0; i < 3; ++i) {
        picker->waitForWorker();
        http::mainQueue().drain();
    }
}

// The album photo of the index picked on an open picker and handed to its page.
inline void pickAlbumPhoto(qp::QPPhotoPickerView* picker, int index)
{
    settlePicker(picker);
    picker->selectPhoto(index);
    picker->clickSelected();
    settlePicker(picker);
}

}  // namespace qptest
