// The action sheet: buttons stacked with the spacing above, between and below, a tap that closes
// the sheet before its action runs, touches outside the buttons swallowed.
#include <gtest/gtest.h>

#include "qp/qp_sheet_view.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "writer_support.h"

namespace {

// Records which action ran and what the stack showed then.
class Actions : public cocos2d::CCObject {
public:
    void first(cocos2d::CCObject* sender) { note("first", sender); }
    void second(cocos2d::CCObject* sender) { note("second", sender); }
    // The order matters: the top of the stack is recorded before onAction runs, so a page that the
    // action pushes cannot change what topWasSheet says. Without a stack the entry is false.
    void note(const std::string& name, cocos2d::CCObject* sender)
    {
        ran.push_back(name);
        senders.push_back(sender);
        topWasSheet.push_back(stack && dynamic_cast<qp::QPSheetView*>(stack->topView()) != nullptr);
        if (onAction) onAction();
    }
    qp::QPStackView* stack = nullptr;
    // Optional extra work for one test; while it is empty, note only records.
    std::function<void()> onAction;
    std::vector<std::string> ran;
    // Plain pointers, not retained, good for comparing identity.
    std::vector<cocos2d::CCObject*> senders;
    std::vector<bool> topWasSheet;
};

class SheetTest : public qptest::WriterTest {
protected:
    void SetUp() override
    {
        // The base goes first, because its stack is handed to the actions below.
        WriterTest::SetUp();
        actions = new Actions();
        actions->stack = stack;
        s = static_cast<float>(qp::QPUIProperty::shareUIProperty()->discussion_vertical_spacing());
        // With a spacing of zero the layout checks could not tell a missing gap from a present
        // one.
        ASSERT_GT(s, 0);
    }
    void TearDown() override
    {
        // Gives up the reference that came with new in SetUp.
        actions->release();
        WriterTest::TearDown();
    }
    // Twice the stack's height of 280 and starting 280 above it, so the sheet's lower half covers
    // the stack and its bottom edge, 560 inside the sheet, lies at -280 + 560 = 280.
    qp::QPSheetView* makeSheet() { return qp::QPSheetView::initWithFrame(vk::Rect(0, -280, 400, 560)); }

    Actions* actions = nullptr;
    float s = 0;
};

TEST_F(SheetTest, ButtonsStackWithTheSpacingAroundThemAndThePanelKeepsItsBottomEdge)
{
    qp::QPSheetView* sheet = makeSheet();
    const vk::Rect empty = sheet->bgView()->frame();
    // Before any button the panel is one spacing high, 10 in from either side (400 - 2 * 10 =
    // 380), and ends at the sheet's bottom edge.
    EXPECT_EQ(vk::Rect(10, 560 - s, 380, s), empty);
    const float bottom = empty.maxY();

    struct Case {
        const char* title;
        const char* image;
    };
    const Case cases[] = {
        {"Shot", "screetshot_btn_bg.png"}, {"Album", "photo_btn_bg.png"}, {"Cancel", "cancel_btn_bg.png"}};
    float heights = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, sheet->addButton(cases[i].title, cases[i].image, actions, menu_selector(Actions::first)));
        vk::Image* image = qp::QPImagePool::shareImagePool()->DOVAVImageForName(cases[i].image);
        ASSERT_NE(nullptr, image);
        // The sum takes whole points: an image 45.5 high would count as 45.
        heights += static_cast<int>(image->size().height);
        EXPECT_EQ(bottom, sheet->bgView()->frame().maxY()) << "grows upward only";
        // The empty panel's spacing, then a height and a spacing for each button so far; with all
        // three in, that is the heights plus 4 * s.
        EXPECT_EQ(s + heights + (i + 1) * s, sheet->bgView()->frame().size.height);
    }
    const vk::Rect panel = sheet->bgView()->frame();
    vk::Button* first = sheet->buttonAt(0);
    vk::Button* second = sheet->buttonAt(1);
    vk::Button* last = sheet->buttonAt(2);
    EXPECT_EQ(s, first->frame().minY()) << "s above the first";
    EXPECT_EQ(first->frame().maxY() + s, second->frame().minY()) << "s between";
    EXPECT_EQ(second->frame().maxY() + s, last->frame().minY());
    EXPECT_EQ(panel.size.height - s, last->frame().maxY()) << "s below the last";
    for (int i = 0; i < 3; ++i) {
        const vk::Rect f = sheet->buttonAt(i)->frame();
        EXPECT_FLOAT_EQ((panel.size.width - f.size.width) / 2, f.minX()) << "centred";
    }
    // The cancel button's title takes the theme's grey; the others keep the default colour.
    EXPECT_EQ(qp::QPUIProperty::shareUIProperty()->sheet_cancel_btn_fontcolor(), last->titleLabel()->textColor());
    EXPECT_NE(last->titleLabel()->textColor(), first->titleLabel()->textColor());
    // The panel's art stretches by its middle.
    auto* art = dynamic_cast<vk::ImageView*>(sheet->bgView());
    ASSERT_NE(nullptr, art);
    ASSERT_NE(nullptr, art->image());
    EXPECT_TRUE(art->isNineSlice());
}

TEST_F(SheetTest, AButtonWithoutImageIsEmptyAndStillGrowsThePanelBySpacing)
{
    qp::QPSheetView* sheet = makeSheet();
    const float before = sheet->bgView()->frame().size.height;
    EXPECT_EQ(0, sheet->addButton("Ghost", "no_such_button.png", actions, menu_selector(Actions::first)));
    // No image means no size, yet the button takes index 0 and its tap target like the others.
    EXPECT_EQ(vk::Size(0, 0), sheet->buttonAt(0)->frame().size);
    EXPECT_EQ(before + s, sheet->bgView()->frame().size.height);
    EXPECT_EQ(1, sheet->addButton("Album", "photo_btn_bg.png", actions, menu_selector(Actions::second)));
    // The spacing above the empty button, its height of 0 and the spacing below it put the next
    // one at 2 * s.
    EXPECT_EQ(s + s, sheet->buttonAt(1)->frame().minY());
    // The image was missing on purpose, so the shared record is emptied before the test ends.
    qp::QPUtils::clearMissingBundleItems();
}

TEST_F(SheetTest, ATapClosesTheSheetThenRunsTheActionBoundToTheTitle)
{
    qp::QPSheetView* sheet = makeSheet();
    sheet->addButton("Shot", "screetshot_btn_bg.png", actions, menu_selector(Actions::first));
    sheet->addButton("Album", "photo_btn_bg.png", actions, menu_selector(Actions::second));
    sheet->show(stack);
    EXPECT_EQ(stack, sheet->parentView());
    EXPECT_EQ(sheet, stack->topView());
    // Lets the slide finish, since the positions below are those of the sheet at rest.
    run(0.3);
    // Risen: the panel's bottom edge at the stack's bottom edge.
    const vk::Rect panel = sheet->bgView()->convertRect(sheet->bgView()->bounds(), stack);
    EXPECT_FLOAT_EQ(280, panel.maxY());

    // A touch on the sheet outside the buttons goes nowhere; the sheet stays.
    const vk::Rect inWindow = sheet->convertRect(sheet->bounds(), nullptr);
    // The point is 40 above the panel's top edge but still on the sheet. A true result with no
    // action run means the sheet took the touch itself.
    EXPECT_TRUE(touchAt(vk::Point(inWindow.midX(), inWindow.maxY() - panel.size.height - 40)));
    EXPECT_TRUE(actions->ran.empty());
    EXPECT_EQ(sheet, stack->topView());

    vk::Button* album = sheet->buttonAt(1);
    const vk::Rect button = album->convertRect(album->bounds(), nullptr);
    EXPECT_TRUE(touchAt(vk::Point(button.midX(), button.midY())));
    // Stops the test here on a mismatch, because the next lines read element 0 of the parallel
    // lists.
    ASSERT_EQ(std::vector<std::string>{"second"}, actions->ran);
    EXPECT_EQ(album, actions->senders[0]) << "the tapped button is the argument";
    EXPECT_FALSE(actions->topWasSheet[0]) << "the sheet left the stack before the action";
    // Closing has two stages: the sheet leaves the stack's list at once, but stays in the view
    // tree until its slide ends, hence the run before the superview check.
    EXPECT_EQ(root, stack->topView());
    run(0.3);
    EXPECT_EQ(nullptr, sheet->superview()) << "gone at the end of the slide";
}

TEST_F(SheetTest, AnActionThatPushesAPagePushesItOverThePageUnderTheSheet)
{
    qp::QPSheetView* sheet = makeSheet();
    qp::QPBaseView* pushed = qp::QPBaseView::create(vk::Rect(0, 0, 400, 280));
    // Runs inside the tap, through note, so the new page is already on top when tap returns.
    actions->onAction = [&] { stack->pushView(pushed); };
    sheet->addButton("Album", "photo_btn_bg.png", actions, menu_selector(Actions::first));
    sheet->show(stack);
    run(0.3);
    tap(sheet->buttonAt(0));
    EXPECT_EQ(pushed, stack->topView());
    // The root and the pushed page; a sheet still on the stack would make it three.
    EXPECT_EQ(2u, stack->viewStack()->count());
    run(0.6);
    EXPECT_EQ(nullptr, sheet->superview());
    EXPECT_EQ(stack, pushed->superview());
}

TEST_F(SheetTest, AnActionWhoseTargetIsGoneDoesNothingButTheSheetCloses)
{
    qp::QPSheetView* sheet = makeSheet();
    auto* gone = new Actions();
    sheet->addButton("Album", "photo_btn_bg.png", gone, menu_selector(Actions::first));
    // Drops the only reference the test holds, after the button was bound and before the tap. The
    // test relies on addButton not keeping the target alive, and must not touch the pointer from
    // here on.
    gone->release();
    sheet->show(stack);
    run(0.3);
    tap(sheet->buttonAt(0));
    run(0.3);
    EXPECT_EQ(root, stack->topView());
    EXPECT_EQ(nullptr, sheet->superview());
}

}  // namespace
