// The photo viewer drawn over a running map scene: a picture from the picture cache centred at
// its own size with the bar, its buttons and the report button; then zoomed to twice its size.
// KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "community_capture.h"
#include "http/http.h"
#include "mapscene_test_support.h"
#include "platform/platform.h"
#include "qp/qp_data_center.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_photo_view.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "vk/animation.h"
#include "vk/button.h"
#include "vk/drawing/window_node.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/notification_center.h"
#include "vk/window.h"

namespace {

// The URLs work as keys: SetUp stores a PNG under each, and the gallery's entries name the same
// strings, so the viewer finds its pictures in local files.
constexpr const char* kPictureUrl = "http://127.0.0.1:9/picture.png";
constexpr const char* kHeadUrl = "http://127.0.0.1:9/head.png";

// Hands the viewer a list that the test fills beforehand. The viewer is given a plain pointer to
// it, so the gallery has to outlive the viewer; as a fixture member released after TearDown, it
// does.
class Gallery : public qp::QPPhotoDataSource {
public:
    qp::QPList<qp::QPGameImage> gameImageListForPhotoView(qp::QPPhotoView*) override { return list; }
    qp::QPList<qp::QPGameImage> list;
};

// A 320 x 200 town view: sky over grass, a red keep in the middle (40 x 40).
std::vector<unsigned char> pictureBytes()
{
    const int w = 320, h = 200;
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // In picture coordinates the keep covers x 140..180 and y 80..120. Centred on a 480 x
            // 320 screen the picture moves by (80, 60), which puts the keep at x 220..260 and y
            // 140..180, where the test samples it.
            const bool keep = x >= 140 && x < 180 && y >= 80 && y < 120;
            // The three colours are picked to be told apart by the tests below: the keep passes
            // red, the sky passes sky, and the grass passes neither. The horizon is at y 100, so
            // it runs behind the middle of the keep.
            p[0] = keep ? 200 : y < 100 ? 90 : 60;
            p[1] = keep ? 40 : y < 100 ? 150 : 140;
            p[2] = keep ? 40 : y < 100 ? 220 : 60;
            p[3] = 255;
        }
    }
    std::vector<unsigned char> png;
    // An EXPECT rather than an ASSERT, because a fatal assertion returns without a value and this
    // function has to return one.
    EXPECT_TRUE(vk::Image::withPixels(rgba, w, h)->encodePNG(png));
    return png;
}

class PhotoCapture : public qptest::MapCapture {
protected:
    void SetUp() override
    {
        MapCapture::SetUp();
        // Finished pictures wait in this queue until the test drains it, so they reach the views
        // on the test's own thread and at a known point. It is set before the viewer exists and
        // can ask for a picture.
        qp::QPImagePool::setMainQueue(deliveries);
        const std::vector<unsigned char> png = pictureBytes();
        qp::QPUtils::saveImageFileToLocal(std::string(png.begin(), png.end()), kPictureUrl);
        // An amber head.
        std::vector<unsigned char> headPixels;
        for (int i = 0; i < 28 * 28; ++i) headPixels.insert(headPixels.end(), {230, 170, 40, 255});
        std::vector<unsigned char> head;
        ASSERT_TRUE(vk::Image::withPixels(headPixels, 28, 28)->encodePNG(head));
        qp::QPUtils::saveImageFileToLocal(std::string(head.begin(), head.end()), kHeadUrl);
        // Three entries with the same picture, so that page 1 has a neighbour on both sides.
        for (int i = 0; i < 3; ++i) {
            auto image = qp::QPRef<qp::QPGameImage>::adopt(new qp::QPGameImage());
            image->album_id = 10 + i;
            image->likeCount = 12;
            image->dislikeCount = 3;
            image->urlString = kPictureUrl;
            image->description = "The keep at noon";
            image->ctime = 1709631000;
            image->creator = qp::QPRef<qp::QPUser>::adopt(new qp::QPUser());
            image->creator->userId = 5;
            image->creator->nickname = "Alda";
            image->creator->headurl = kHeadUrl;
            gallery.list.push_back(image);
        }
        viewer = qp::QPPhotoView::initWithFrame();
        // The fixture keeps its own reference until TearDown, so the pointer stays valid whatever
        // the window does with the viewer.
        viewer->retain();
        viewer->setDataSource(&gallery);
    }
    void TearDown() override
    {
        viewer->release();
        MapCapture::TearDown();
    }
    // Frames until the page shown and the head hold their pictures.
    bool waitForPictures(qp::QPPhotoViewCell* cell)
    {
        // At most 400 rounds. The sleeps alone add up to two seconds of real time, which work on
        // other threads needs, since stepping frames does not have to take that long.
        for (int i = 0; i < 400; ++i) {
            run(1.0 / 60);
            deliveries->drain();
            // The page's picture and the head are loaded separately, so both are checked; either
            // may come first.
            if (cell->imageView()->image() && viewer->headImageView()->image()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The share of pixels in a rectangle of the capture that pass a test.
    template <class Test>
    static double share(const std::vector<unsigned char>& px, int x0, int y0, int w, int h, Test test)
    {
        // The capture is one run of four-byte pixels, top row first, and the surface width is its
        // row stride. The rectangle must lie inside the capture and must not be empty, since the
        // index and the division rely on it.
        const int width = cocos2d::CCHeadlessGL::width();
        int hits = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) hits += test(&px[(static_cast<size_t>(y) * width + x) * 4]) ? 1 : 0;
        }
        return static_cast<double>(hits) / (w * h);
    }
    // The limits leave room around the painted colour (200, 40, 40), so small drawing differences
    // do not matter.
    static bool red(const unsigned char* p) { return p[0] > 160 && p[1] < 90 && p[2] < 90; }
    // The painted sky is (90, 150, 220). The blue limit rules out grass and keep, the red limit
    // rules out white.
    static bool sky(const unsigned char* p) { return p[2] > 180 && p[0] < 130; }
    static bool black(const unsigned char* p) { return p[0] + p[1] + p[2] < 40; }

    std::shared_ptr<http::ManualQueue> deliveries = std::make_shared<http::ManualQueue>();
    qp::QPPhotoView* viewer = nullptr;
    Gallery gallery;
};

TEST_F(PhotoCapture, TheViewerWithItsBarOverTheMapThenZoomedToTwo)
{
    viewer->show(1);
    ASSERT_EQ(window, viewer->superview());
    auto* cell = dynamic_cast<qp::QPPhotoViewCell*>(viewer->qpScollView()->cellAt(1));
    ASSERT_NE(nullptr, cell);
    ASSERT_TRUE(waitForPictures(cell));
    run(1.0);
    const std::vector<unsigned char> px = testsupport::captureFrame();
    // The rectangles below are written in screen points and used as pixel positions, which holds
    // while the surface is 480 wide.
    ASSERT_EQ(480, cocos2d::CCHeadlessGL::width());
    keepCapture("community_photo_viewer");
    // The picture at its own size in the middle (80..400 x 60..260) on black; the map is covered.
    EXPECT_GT(share(px, 225, 145, 30, 30, red), 0.95) << "the keep in the middle";
    EXPECT_GT(share(px, 100, 80, 60, 40, sky), 0.95);
    EXPECT_GT(share(px, 20, 80, 40, 150, black), 0.95) << "black beside the picture";
    // x 205..215 and y 145..155 is x 125..135 and y 85..95 in the picture: left of the keep's edge
    // at 140 and still above the horizon at 100.
    EXPECT_GT(share(px, 205, 145, 10, 10, sky), 0.95) << "sky left of the keep";
    // The bar: the white head box with its picture, like (red), dislike (grey), share (blue).
    const auto in = [&](vk::View* v) { return v->convertToWindow(vk::Point(0, 0)); };
    const vk::Point like = in(viewer->upButton());
    // The test asks for a tint, red well above blue, over three tenths of the area, so an icon or
    // text on the button does not fail it. The 2 point inset keeps clear of the edge.
    EXPECT_GT(share(px, static_cast<int>(like.x) + 2, static_cast<int>(like.y) + 2, 40, 26,
                    [](const unsigned char* p) { return p[0] > p[2] + 50; }),
              0.3);
    // The three buttons in a row, apart.
    EXPECT_LT(viewer->shareButton()->frame().maxX(), viewer->upButton()->frame().minX());
    EXPECT_LT(viewer->upButton()->frame().maxX(), viewer->downButton()->frame().minX());
    const vk::Point shareAt = in(viewer->shareButton());
    EXPECT_GT(share(px, static_cast<int>(shareAt.x) + 2, static_cast<int>(shareAt.y) + 2, 40, 26,
                    [](const unsigned char* p) { return p[2] > p[0] + 50; }),
              0.3);
    const vk::Point head = in(viewer->headImageView());
    EXPECT_GT(share(px, static_cast<int>(head.x) + 2, static_cast<int>(head.y) + 2, 20, 20,
                    [](const unsigned char* p) { return p[0] > 200 && p[1] > 140 && p[1] < 200 && p[2] < 80; }),
              0.9)
        << "the head picture inside its white box";
    const vk::Point report = in(viewer->reportButton());
    EXPECT_EQ(vk::Point(15, 15), report);
    EXPECT_LT(share(px, 15, 15, 44, 30, black), 0.5) << "the report button at the top left";
    // This strip is the lowest 44 rows of the 320. More than two in a hundred of its pixels have
    // to be something other than black.
    EXPECT_LT(share(px, 0, 276, 480, 44, black), 0.98) << "texts and buttons in the bar";

    // Zoomed to 2 about the middle: the keep twice as wide, the picture past the screen's edges.
    cell->scrollView()->setZoomScale(2.0f);
    run(0.2);
    const std::vector<unsigned char> zoomed = testsupport::captureFrame();
    keepCapture("community_photo_viewer_zoomed");
    // About the centre (240, 160) the keep grows from 220..260 to 200..280 across and from
    // 140..180 to 120..200 down, so this 70 x 70 sample sits 5 points inside it.
    EXPECT_GT(share(zoomed, 205, 125, 70, 70, red), 0.95) << "the keep, 80 points wide now";
    // At twice its size the picture starts at (-80, -40). Screen x 20..60 and y 80..140 then show
    // picture x 50..70 and y 60..90, which is sky.
    EXPECT_GT(share(zoomed, 20, 80, 40, 60, sky), 0.95) << "sky where the black was";
    EXPECT_EQ(2.0f, cell->scrollView()->zoomScale());
    EXPECT_TRUE(qp::QPUtils::missingImages().empty());
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
}

}  // namespace
