// The reply writer on the screen through the headless host: the page with the keyboard up, its
// text, the counter "1000字" and the first thumbnail above the keyboard; then, the keyboard gone,
// both thumbnails. KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include <cstdlib>

#include "community_capture.h"
#include "qp/qp_write_reply_view.h"
#include "vk/label.h"

namespace {

using WriteReplyCapture = qptest::WriterCapture;

TEST_F(WriteReplyCapture, ThePageWithTheKeyboardUpItsCounterAndTwoThumbnails)
{
    vk::Rect counter;
    captureWriter(
        "reply_writer", [] { return qp::QPWriteReplyView::initWithFrame(vk::Rect(0, 0, 400, 280), 7); },
        "The mill first: flour before winter, then the bakery by the gate.",
        [&](int) { counter = page->labelLimit()->convertRect(page->labelLimit()->bounds(), nullptr); });
    EXPECT_EQ("1000字", page->labelLimit()->text());
    ASSERT_GT(counter.size.width, 10);
    // The counter's text is drawn: a pixel across its middle stands out from the page left of it.
    const int y = static_cast<int>(counter.midY());
    const unsigned char* paper = without.at(static_cast<int>(counter.minX()) - 3, y);
    bool inked = false;
    for (int x = static_cast<int>(counter.minX()); x < static_cast<int>(counter.maxX()) && !inked; ++x) {
        const unsigned char* p = without.at(x, y);
        inked = std::abs(p[0] - paper[0]) + std::abs(p[1] - paper[1]) + std::abs(p[2] - paper[2]) > 120;
    }
    EXPECT_TRUE(inked);
}

}  // namespace
