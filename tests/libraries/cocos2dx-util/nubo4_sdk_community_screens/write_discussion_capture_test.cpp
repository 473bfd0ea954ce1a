// The discussion writer on the screen through the headless host: the page with the keyboard up
// (the panel raised to the top), its text and the first thumbnail above the keyboard; then, the
// keyboard gone, both thumbnails. KELMORA_KEEP_CAPTURES=FOLDER keeps the captures.
#include "community_capture.h"
#include "qp/qp_write_discussion_view.h"

namespace {

using WriteDiscussionCapture = qptest::WriterCapture;

TEST_F(WriteDiscussionCapture, ThePageWithTheKeyboardUpAndTwoThumbnails)
{
    captureWriter(
        "writer", [] { return qp::QPWriteDiscussionView::initWithFrame(vk::Rect(0, 0, 400, 280)); },
        "Mill or bakery first? The harbour needs flour before winter.");
}

}  // namespace
