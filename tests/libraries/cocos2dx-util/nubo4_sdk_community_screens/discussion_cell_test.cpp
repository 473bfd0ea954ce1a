// The discussion cell without the network: row heights with and without pictures, the image
// strip's integer rule for even and odd spacings, the bound reply count (one reply in the
// singular), and the picture viewer closing at the first touch.
#include <cmath>

#include "discussion_support.h"
#include "qp/qp_pic_view.h"
#include "vk/button.h"
#include "vk/image_view.h"

namespace qptest {
namespace {

// Fills cells with hand-made discussions and compares frames and label texts with numbers worked
// out from the theme. discussion() parses one fixed object and then overwrites its imageUrls, so
// two results differ only in their pictures: nullopt stands for a discussion without any. Heights
// and the strip are checked first, then the reply count that a cell follows through its binding,
// and last the picture viewer. Cells are mostly created directly; the singular test also loads the
// list, to reach a row that the table itself filled. The strip test works on plain integers and
// does without the fixture.
qp::QPRef<qp::QPDiscussion> discussion(std::optional<std::vector<std::string>> urls)
{
    Json::Value object = parse(R"({"qna_id": 7, "content": "Town talk", "reply_total": 4,
                                   "creator": {"nickname": "Alda"}})");
    qp::QPRef<qp::QPDiscussion> d = qp::QPDiscussion::parseDict(object);
    d->imageUrls = std::move(urls);
    return d;
}

TEST_F(DiscussionTest, ARowWithoutPicturesIsTheStripAllowanceLower)
{
    // The expected difference comes from the theme, so other theme sizes need no change here as
    // long as the horizontal spacing stays even.
    const qp::QPUIProperty* theme = qp::QPUIProperty::shareUIProperty();
    const int Wi = theme->discussion_cell_image_width();
    const int S = theme->discussion_horizontal_spacing();
    const float plain = qp::discussionRowHeight(discussion(std::nullopt).get());
    const float pictured = qp::discussionRowHeight(discussion(std::vector<std::string>{"u"}).get());
    EXPECT_EQ(pictured - plain, Wi + S);
    EXPECT_EQ(plain, std::floor(plain)) << "whole points";

    // The cell's split line ends the row in both cases.
    qp::QPDiscussionCell* cell = qp::QPDiscussionCell::initWithStyle(vk::TableViewCellStyle_Default, "cell");
    EXPECT_EQ(cell->frame().size.width, 400 - 2 * theme->discussion_padding());
    // One cell goes from no pictures to two and back, as a reused cell does. The strip has to go
    // and the split line has to move up again, or a plain row would keep the height of the
    // pictured one before it.
    cell->setImageWithUrls(std::nullopt);
    EXPECT_EQ(cell->imageStrip(), nullptr);
    EXPECT_EQ(cell->splitLineView()->frame().maxY(), plain);
    // Two pictures here, one in the height computed above: the strip grows sideways, so the row
    // height is the same for both.
    cell->setImageWithUrls(std::vector<std::string>{"", ""});
    ASSERT_TRUE(cell->imageStrip());
    EXPECT_EQ(cell->imageStrip()->tag(), 109);
    EXPECT_EQ(cell->imageStrip()->frame().minY(), cell->yoffset());
    EXPECT_EQ(cell->splitLineView()->frame().maxY(), pictured) << "S even: the strip fills its allowance";
    cell->setImageWithUrls(std::nullopt);
    EXPECT_EQ(cell->imageStrip(), nullptr) << "the strip of the last row goes";
    EXPECT_EQ(cell->splitLineView()->frame().maxY(), plain);
}

TEST(DiscussionStrip, AnOddSpacingMakesTheStripOnePointShorterThanItsAllowance)
{
    struct Case {
        int count, spacing, width;
        vk::Size size;
        vk::Rect last;
    };
    // Half the spacing, rounded down, is the margin on each side. Three pictures at spacing 8: 4 +
    // 3 * 60 + 2 * 2 + 4 = 192 wide, the last one starting at 4 + 2 * 62 = 128. Two at spacing 7:
    // the margins are 3, so 3 + 60 + 2 + 60 + 3 = 128 wide and 66 high.
    const Case cases[] = {
        {1, 8, 60, vk::Size(68, 68), vk::Rect(4, 4, 60, 60)},
        {3, 8, 60, vk::Size(3 * 60 + 2 * 2 + 8, 68), vk::Rect(4 + 2 * 62, 4, 60, 60)},  // g = 8 / 3 = 2
        {2, 7, 60, vk::Size(60 * 2 + 2 + 6, 66), vk::Rect(3 + 62, 3, 60, 60)},          // m = 6, one less than 7
        {5, 1, 40, vk::Size(200, 40), vk::Rect(160, 0, 40, 40)},                        // P = m = g = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " pictures, spacing " << c.spacing);
        const qp::DiscussionStripLayout layout = qp::discussionStripLayout(c.count, c.spacing, c.width);
        EXPECT_EQ(layout.size, c.size);
        ASSERT_EQ(layout.thumbnails.size(), static_cast<size_t>(c.count));
        // The last thumbnail's x adds up the margin and every width and gap before it, so a
        // mistake in one of them shows here.
        EXPECT_EQ(layout.thumbnails.back(), c.last);
        // Spacing 7 allows 60 + 7 = 67 points and the strip takes 66; spacing 1 allows 41 and it
        // takes 40.
        EXPECT_EQ(layout.size.height - (c.width + c.spacing), c.spacing % 2 ? -1 : 0);
    }
}

TEST_F(DiscussionTest, ABoundCellFollowsItsDiscussionsReplyCount)
{
    qp::QPRef<qp::QPDiscussion> d = discussion(std::nullopt);
    // Both discussions carry the same qna_id, so the binding has to tell them apart by object and
    // not by id.
    qp::QPRef<qp::QPDiscussion> other = discussion(std::nullopt);
    qp::QPDiscussionCell* cell = qp::QPDiscussionCell::initWithStyle(vk::TableViewCellStyle_Default, "cell");
    cell->setReplycountLabelKVO(d.get());
    EXPECT_EQ(cell->discussion(), d.get());
    d->setReplyTotalCount(5);
    EXPECT_EQ(cell->replycountLabel()->text(), "5 replies");
    other->setReplyTotalCount(9);
    EXPECT_EQ(cell->replycountLabel()->text(), "5 replies") << "another discussion";
    cell->prepareForReuse();
    EXPECT_EQ(cell->discussion(), nullptr);
    d->setReplyTotalCount(6);
    EXPECT_NE(cell->replycountLabel()->text(), "6 replies") << "a reused cell forgets the binding";
}

TEST_F(DiscussionTest, OneReplyIsCountedInTheSingular)
{
    struct Case {
        const char* language;
        int count;
        const char* shown;
    };
    // Neighbouring cases differ in their count, so each call of the setter below is a real change
    // and not a repeat of the value already there.
    const Case cases[] = {
        {"en", 0, "0 replies"},    {"en", 1, "1 reply"},      {"en", 2, "2 replies"},
        {"zh-Hans", 1, "1条回复"}, {"zh-Hans", 2, "2条回复"},
    };
    qp::QPRef<qp::QPDiscussion> d = discussion(std::nullopt);
    qp::QPDiscussionCell* cell = qp::QPDiscussionCell::initWithStyle(vk::TableViewCellStyle_Default, "cell");
    cell->setReplycountLabelKVO(d.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << ", " << c.count);
        // The language is set before the count, because the label is checked for the text that the
        // setter's update leaves in it.
        localeInfo->setPreferredLanguages({c.language});
        EXPECT_EQ(qp::replyCountText(c.count), c.shown);
        d->setReplyTotalCount(c.count);
        EXPECT_EQ(cell->replycountLabel()->text(), c.shown) << "the bound cell";
    }
    // A list row of a discussion with one reply.
    localeInfo->setPreferredLanguages({"en"});
    appear();
    qp::QPDiscussion* first = qp::QPDataCenter::shareDataCenter()->gameDiscussions().front().get();
    // The field is written without its setter, and the reload then fills the row from it. This
    // covers the text a row gets when it is filled, where the cases above cover the bound update.
    first->replyTotalCount = 1;
    page->tableView()->reloadData();
    auto* row = dynamic_cast<qp::QPDiscussionCell*>(page->tableView()->cellForRow(vk::IndexPath(0, 0)));
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(row->replycountLabel()->text(), "1 reply");
    EXPECT_TRUE(qp::QPUtils::missingStringKeys().empty());
}

TEST_F(DiscussionTest, ThePictureViewerLeavesAtTheFirstTouch)
{
    vk::Image* image = qp::QPImagePool::shareImagePool()->DOVAVImageForName("default_head.png");
    qp::PicView* viewer = qp::showPhotoZoom(image, nullptr);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->superview(), parent);
    EXPECT_EQ(viewer->imgView()->image(), image);
    EXPECT_EQ(viewer->backgroundColor(), vk::Color::black());
    run(0.4);
    // A touch anywhere lands on the closing control above the picture.
    const vk::Point middle(240, 160);
    // The button is found by a hit test on the window, which also proves that nothing lies above
    // it to swallow the touch.
    vk::View* hit = window->hitTest(middle);
    ASSERT_TRUE(hit);
    auto* closer = dynamic_cast<vk::Button*>(hit);
    ASSERT_TRUE(closer);
    closer->sendActions(vk::ControlEvent_TouchDown);
    // No frames run between the touch and this check: the viewer leaves its parent at once, and
    // the stack is the topmost child again.
    EXPECT_EQ(parent->subviews().back(), stack);

    // The parent view is static state of QPUtils, so it is taken away only after the checks that
    // need a viewer on it.
    qp::QPUtils::setParentView(nullptr);
    EXPECT_EQ(qp::showPhotoZoom(image, nullptr), nullptr) << "no stage, no viewer";
}

}  // namespace
}  // namespace qptest
