// The album picker over an album folder: photos listed on the worker and handed over on the
// main thread, the four-column grid, marking, confirm after the dismissal, back, refusal, and
// hand-overs that arrive after the picker is gone.
#include <gtest/gtest.h>

#include "CCAutoreleasePool.h"
#include "qp/qp_photo_picker_view.h"
#include "qp/qp_utils.h"
#include "vk/image_view.h"
#include "writer_support.h"

namespace {

// Records the picks and whether the picker was still on the stack at the time.
class PickRecorder : public qp::QPPhotoPickerViewDelegate {
public:
    void photoPicked(qp::QPPhotoPickerView* picker, vk::Image* image) override
    {
        // A null image is noted as -1, so a hand-over without a picture differs from no hand-over
        // at all.
        widths.push_back(image ? image->pixelsWide() : -1);
        // Read during the call itself, because the order of dismissal and hand-over can't be told
        // afterwards. Without a stack the answer is false.
        pickerWasShown.push_back(stack && stack->topView() == picker);
    }
    qp::QPStackView* stack = nullptr;
    std::vector<int> widths;
    std::vector<bool> pickerWasShown;
};

class PhotoPickerTest : public qptest::WriterTest {
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        // The stack comes from the base fixture, so it can be passed on only after the base SetUp
        // has run.
        recorder.stack = stack;
    }

    // Puts a picker on the stack and runs the frames of its entrance. The result is not retained
    // for the caller, so a test that reads it after a dismissal takes its own reference. The photo
    // list is not waited for; settlePicker does that.
    qp::QPPhotoPickerView* present()
    {
        qp::QPPhotoPickerView* picker = qp::QPPhotoPickerView::initWithFrame(vk::Rect(0, 0, 400, 280));
        picker->setDelegate(&recorder);
        stack->presentView(picker);
        run(0.6);
        return picker;
    }

    testsupport::TempDir albumDir;
    PickRecorder recorder;
};

TEST_F(PhotoPickerTest, NinePhotosFillThreeRowsAndTheCellAtRowTwoColumnZeroMarksIndexEight)
{
    // The album goes in first because a picker starts listing as soon as it is created.
    qptest::installAlbum(albumDir.path(), 9);
    qp::QPPhotoPickerView* picker = present();
    // The frames run by present do not deliver the list; it stays queued until settlePicker.
    EXPECT_TRUE(picker->assets().empty()) << "nothing before the main thread takes the list";
    qptest::settlePicker(picker);
    ASSERT_EQ(9u, picker->assets().size()) << "the video and the truncated JPEG are left out";
    vk::GridView* grid = picker->gridView();
    // Nine photos in four columns make rows of 4, 4 and 1.
    EXPECT_EQ(3, grid->numberOfRows(0));
    EXPECT_EQ(4, grid->numberOfColumns());
    // 390 / 4 is 97.5, and the grid comes out with whole points.
    EXPECT_FLOAT_EQ(97, grid->columnWidth()) << "(400 - 10) / 4";
    EXPECT_EQ(-1, picker->currSelected());

    // A finger on row 2, column 0 once the grid is scrolled to its end.
    grid->setContentOffset(vk::Point(0, grid->contentSize().height - grid->bounds().size.height));
    // No frame runs between the scroll and the lookup, so the grid is laid out by hand to have the
    // cell for its last row.
    grid->layoutSubviews();
    // Row 2, column 0 is index 2 * 4 + 0 = 8.
    vk::GridViewCell* cell = grid->cellAtIndex(8);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(qp::kPhotoCellTagBase + 8, cell->tag());
    // With no target view the rectangle is converted to window coordinates, which is what a touch
    // needs.
    const vk::Rect r = cell->convertRect(cell->bounds(), nullptr);
    touchAt(vk::Point(r.midX(), r.midY()));
    EXPECT_EQ(8, picker->currSelected());
    EXPECT_EQ(vk::Color::gray(0.5f), cell->backgroundColor());
    // Thumbnails are loaded apart from the list, so the picker is settled a second time before the
    // image is read.
    qptest::settlePicker(picker);
    auto* photo = dynamic_cast<qp::QPPhotoCell*>(cell);
    ASSERT_NE(nullptr, photo);
    ASSERT_NE(nullptr, photo->imgView()->image()) << "its thumbnail arrived";
    EXPECT_EQ(28, photo->imgView()->image()->pixelsWide());

    // Marking again moves the mark.
    picker->selectPhoto(7);
    EXPECT_EQ(vk::Color::clear(), cell->backgroundColor());
    EXPECT_EQ(7, picker->currSelected());
}

TEST_F(PhotoPickerTest, ConfirmDismissesFirstThenHandsOverTheFullImageOnce)
{
    qptest::installAlbum(albumDir.path(), 9);
    qp::QPPhotoPickerView* picker = present();
    qptest::settlePicker(picker);
    // The dismissal lets go of the picker, and its superview is still read at the end.
    picker->retain();
    // Without a mark nothing happens.
    picker->clickSelected();
    qptest::settlePicker(picker);
    EXPECT_EQ(picker, stack->topView());
    EXPECT_TRUE(recorder.widths.empty());

    picker->selectPhoto(8);
    picker->clickSelected();
    // The second press comes before the first one's read has been delivered; it must not lead to a
    // second hand-over.
    picker->clickSelected();
    qptest::settlePicker(picker);
    ASSERT_EQ(std::vector<int>{28}, recorder.widths) << "one image, the ninth photo at full size";
    EXPECT_FALSE(recorder.pickerWasShown[0]) << "after the dismissal";
    EXPECT_EQ(root, stack->topView());
    // The stack's top changes at once, but the view leaves its parent only when the closing frames
    // have run.
    run(0.6);
    EXPECT_EQ(nullptr, picker->superview());
    picker->release();
}

TEST_F(PhotoPickerTest, BackAndAPhotoGoneFromTheAlbumNeverCallTheDelegate)
{
    qptest::installAlbum(albumDir.path(), 2);
    qp::QPPhotoPickerView* back = present();
    qptest::settlePicker(back);
    back->selectPhoto(0);
    // A photo is marked here, so going back has something it could wrongly hand over. The recorder
    // is checked once at the end, for both pickers.
    back->clickBack();
    EXPECT_EQ(root, stack->topView());
    run(0.6);

    qp::QPPhotoPickerView* picker = present();
    qptest::settlePicker(picker);
    picker->selectPhoto(1);
    // The file goes after the list and thumbnails have arrived, so the entry can still be marked
    // and the failure falls on the read of the full image.
    std::filesystem::remove(albumDir.file("Camera/p1.png"));
    picker->clickSelected();
    qptest::settlePicker(picker);
    EXPECT_EQ(root, stack->topView()) << "a failed read dismisses";
    EXPECT_TRUE(recorder.widths.empty());
}

TEST_F(PhotoPickerTest, RefusedAccessShowsTheTipOnceAndAnEmptyGrid)
{
    // Access is refused before the picker exists, so its first listing already meets the refusal.
    qptest::installAlbum(albumDir.path(), 3)->setAccessDenied(true);
    qp::QPPhotoPickerView* picker = present();
    qptest::settlePicker(picker);
    EXPECT_EQ(qp::QPUtils::loadString("s_album_acccss_authorty"), tip());
    EXPECT_TRUE(picker->assets().empty());
    EXPECT_EQ(0, picker->gridView()->numberOfRows(0));
    EXPECT_EQ(1u, platform::CallRecorder::shared().records("photos", "listPhotos").size());
    // Long enough for the tip to go. Settling again afterwards would bring up a second tip if
    // another refusal were still on its way.
    run(1.5);
    qptest::settlePicker(picker);
    EXPECT_EQ("", tip()) << "shown once, then gone";
}

TEST_F(PhotoPickerTest, HandOversAfterThePickerIsGoneTouchNothing)
{
    qptest::installAlbum(albumDir.path(), 9);
    {
        qp::QPPhotoPickerView* picker = qp::QPPhotoPickerView::initWithFrame(vk::Rect(0, 0, 400, 280));
        picker->setDelegate(&recorder);
        picker->retain();
        // Waits until the listing is finished but does not drain the main queue, so the hand-over
        // is left pending while the picker goes.
        picker->waitForWorker();
        picker->release();  // the list is still waiting for the main thread
    }
    // The picker was never put on a stack, so what may still hold it is the autorelease pool;
    // emptying the pools gives up that reference before the queue is drained.
    cocos2d::CCPoolManager::getInstance()->finalize();
    // A count above zero proves that a hand-over was really waiting and ran without its picker;
    // otherwise the test would pass for nothing.
    EXPECT_GT(http::mainQueue().drain(), 0u);
    EXPECT_TRUE(recorder.widths.empty());
}

}  // namespace
