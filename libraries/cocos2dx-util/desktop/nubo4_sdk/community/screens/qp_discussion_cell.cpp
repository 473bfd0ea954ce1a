/*
 * Builds and fills one row of the discussion list and works out how tall that row must be. The
 * fixed parts are laid out once in initUI, while setImageWithUrls adds or drops the thumbnail
 * strip and moves the split line each time the row is filled. discussionRowHeight repeats that
 * vertical arithmetic without a cell, so a change to the spacing has to be made in both places.
 * Taps go to the delegate with the row number last set on the cell. A cell can also follow the
 * reply count of one discussion until it is unbound, reused or destroyed.
 */
#include <cmath>

#include "qp/qp_discussion_view.h"
#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "qp_cell_text.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"
#include "vk/notification_center.h"

namespace qp {

namespace {

constexpr const char* kSplitLine = "split_line.png";

// Both the row height and the split line's frame use this, so a theme without the picture gives a
// line of height 0 in both instead of a gap.
int splitLineHeight()
{
    vk::Image* line = QPImagePool::shareImagePool()->DOVAVImageForName(kSplitLine);
    return line ? static_cast<int>(line->size().height) : 0;
}

}  // namespace

// The key and the number both depend on the count: 1 loads "s_reply_count_one", while 0 and 2 load
// "s_reply_count".
std::string replyCountText(int count)
{
    return formatText(QPUtils::loadString(countKey("s_reply_count", count)), {count});
}

// Integer halves and thirds keep the thumbnails on whole pixels. With count 3, spacing 10 and
// imageWidth 60, the padding P is 5, m is 10 and the gap g is 3: the thumbnails start at x 5, 68
// and 131, and the strip is 180 + 6 + 10 = 196 wide and 70 high.
DiscussionStripLayout discussionStripLayout(int count, int spacing, int imageWidth)
{
    DiscussionStripLayout out;
    const int P = spacing / 2;
    const int m = 2 * P;
    const int g = m / 3;
    for (int i = 0; i < count; ++i) {
        out.thumbnails.emplace_back(static_cast<float>(P + i * (imageWidth + g)), static_cast<float>(P),
                                    static_cast<float>(imageWidth), static_cast<float>(imageWidth));
    }
    out.size =
        vk::Size(static_cast<float>(count * imageWidth + (count - 1) * g + m), static_cast<float>(imageWidth + m));
    return out;
}

// Adds up the parts in the order initUI stacks them. With V 10, L 5, both texts 14.4 high and a
// line of 1, a is 24 + 5 = 29, b is 43 and the row is 54 high; images 60 wide with a spacing of 10
// make it 124. A null discussion gets the height without images.
float discussionRowHeight(const QPDiscussion* discussion)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int V = theme->discussion_vertical_spacing();
    const int L = theme->discussion_vertical_label_space();
    const int a = static_cast<int>(V + textSize("匿名", theme->discussion_nickname_font()).height) + L;
    const int b = static_cast<int>(a + textSize("匿名", theme->discussion_content_font()).height);
    int h = b + V + splitLineHeight();
    // Tests whether there is a list, not whether it has entries, exactly as setImageWithUrls does;
    // an empty list therefore still gets room for its strip.
    if (discussion && discussion->imageUrls) {
        h += theme->discussion_cell_image_width() + theme->discussion_horizontal_spacing();
    }
    return static_cast<float>(h);
}

QPDiscussionCell::QPDiscussionCell(vk::TableViewCellStyle style, const std::string& reuseIdentifier)
    : vk::TableViewCell(style, reuseIdentifier)
{
}

QPDiscussionCell* QPDiscussionCell::initWithStyle(vk::TableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto* cell = new QPDiscussionCell(style, reuseIdentifier);
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float width = static_cast<float>(theme->right_container_width() - 2 * theme->discussion_padding());
    // The width must be set before initUI, which reads it to place the labels at the right edge.
    // It equals the width the list page gives its table.
    cell->setFrame(vk::Rect(0, 0, width, cell->frame().size.height));
    cell->initUI();
    cell->autorelease();
    return cell;
}

QPDiscussionCell::~QPDiscussionCell()
{
    vk::NotificationCenter::shared().removeObserver(this);
}

// Works from the right edge inwards: the reply count first, then the time to its left, then the
// nickname in what remains. The order matters because the nickname's width is taken from the time
// label's frame, and the content label and split line hang below the nickname.
void QPDiscussionCell::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPImagePool* pool = QPImagePool::shareImagePool();
    vk::View* content = contentView();
    const float cw = frame().size.width;
    const float V = static_cast<float>(theme->discussion_vertical_spacing());
    const float L = static_cast<float>(theme->discussion_vertical_label_space());
    const float S = static_cast<float>(theme->discussion_horizontal_spacing());
    const float A = static_cast<float>(theme->discussion_cell_head_width());

    m_headBtn = vk::Button::create(vk::Rect(0, V, A, A));
    m_headBtn->setImage(pool->DOVAVImageForName(QPImagePool::kDefaultHead));
    m_headBtn->setBorderColor(vk::Color::white());
    m_headBtn->setBorderWidth(1.0f);
    m_headBtn->addTarget(this, menu_selector(QPDiscussionCell::clickHead), vk::ControlEvent_TouchUpInside);
    content->addSubview(m_headBtn);

    m_replycountLabel = cellLabel(theme->discussion_replycount_font(), theme->discussion_replycount_fontcolor(),
                                  vk::TextAlignment_Right);
    // A sample text reserves the width, so the column stays put whatever count is shown later. The
    // time label does the same with a sample date.
    const vk::Size reply = textSize("2000个回复", theme->discussion_replycount_font());
    m_replycountLabel->setFrame(vk::Rect(cw - reply.width, V, reply.width, reply.height));
    content->addSubview(m_replycountLabel);

    m_timeLabel = cellLabel(theme->discussion_time_font(), theme->discussion_time_fontcolor(), vk::TextAlignment_Right);
    const vk::Size time = textSize("yyyy年mm月dd日", theme->discussion_time_font());
    m_timeLabel->setFrame(vk::Rect(cw - time.width - reply.width, V, time.width, time.height));
    content->addSubview(m_timeLabel);

    m_nicknameLabel =
        cellLabel(theme->discussion_nickname_font(), theme->discussion_nickname_fontcolor(), vk::TextAlignment_Left);
    const float nickX = A + S;
    m_nicknameLabel->setFrame(vk::Rect(nickX, V, m_timeLabel->frame().minX() - A - 2 * S,
                                       textSize("匿名", theme->discussion_nickname_font()).height));
    content->addSubview(m_nicknameLabel);

    m_contentLabel =
        cellLabel(theme->discussion_content_font(), theme->discussion_content_fontcolor(), vk::TextAlignment_Left);
    m_contentLabel->setFrame(vk::Rect(nickX, m_nicknameLabel->frame().maxY() + L, cw - A - 2 * L,
                                      textSize("内容", theme->discussion_content_font()).height));
    content->addSubview(m_contentLabel);
    // Kept as the top of the image strip, cut to a whole pixel.
    m_yoffset = static_cast<int>(m_contentLabel->frame().maxY());

    m_splitLineView = vk::ImageView::create(
        vk::Rect(0, m_contentLabel->frame().maxY() + V, cw, static_cast<float>(splitLineHeight())),
        pool->DOVAVImageForName(kSplitLine));
    content->addSubview(m_splitLineView);
}

// Looks only at the direct subviews of the content view. The thumbnails carry their index as tag
// one level deeper, so an index equal to the strip's tag is not mistaken for the strip.
vk::View* QPDiscussionCell::imageStrip() const
{
    for (vk::View* view : contentView()->subviews()) {
        if (view->tag() == kDiscussionImageStripTag) return view;
    }
    return nullptr;
}

void QPDiscussionCell::setImageWithUrls(const std::optional<std::vector<std::string>>& urls)
{
    // A reused cell may still hold the strip of its former row, so it goes first, even when the
    // new row has no images.
    if (vk::View* old = imageStrip()) old->removeFromSuperview();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float V = static_cast<float>(theme->discussion_vertical_spacing());
    vk::Rect line = m_splitLineView->frame();
    if (!urls) {
        // Puts the line back under the text, since an earlier row may have pushed it below a
        // strip.
        line.origin.y = m_contentLabel->frame().maxY() + V;
        m_splitLineView->setFrame(line);
        return;
    }
    QPImagePool* pool = QPImagePool::shareImagePool();
    const DiscussionStripLayout layout = discussionStripLayout(
        static_cast<int>(urls->size()), theme->discussion_horizontal_spacing(), theme->discussion_cell_image_width());
    vk::View* strip = vk::View::create(
        vk::Rect(m_contentLabel->frame().minX(), static_cast<float>(m_yoffset), layout.size.width, layout.size.height));
    strip->setTag(kDiscussionImageStripTag);
    strip->setBackgroundColor(theme->cell_images_bgcolor());
    strip->setClipsToBounds(true);
    strip->setCornerRadius(static_cast<float>(theme->container_corner_radius() / 2));
    for (size_t i = 0; i < urls->size(); ++i) {
        vk::Button* thumb = vk::Button::create(layout.thumbnails[i]);
        thumb->setImage(pool->DOVAVImageForName(QPImagePool::kDefaultHead));
        // The tag is the image's index in the list; clickScreenshot hands it to the delegate.
        thumb->setTag(static_cast<int>(i));
        thumb->addTarget(this, menu_selector(QPDiscussionCell::clickScreenshot), vk::ControlEvent_TouchUpInside);
        strip->addSubview(thumb);
        pool->loadImage((*urls)[i], thumb);
    }
    contentView()->addSubview(strip);
    line.origin.y = strip->frame().maxY() + V;
    m_splitLineView->setFrame(line);
}

void QPDiscussionCell::clickHead(cocos2d::CCObject*)
{
    if (QPDiscussionCellDelegate* d = delegate()) {
        vk::CallGuard keep(d);
        d->didHead(m_row);
    }
}

void QPDiscussionCell::clickScreenshot(cocos2d::CCObject* button)
{
    auto* thumb = dynamic_cast<vk::Button*>(button);
    if (!thumb) return;
    if (QPDiscussionCellDelegate* d = delegate()) {
        vk::CallGuard keep(d);
        d->didScreenshot(m_row, thumb->tag(), thumb);
    }
}

// Binds to at most one discussion, as the previous one is let go first; null just unbinds. The
// observer is registered for this discussion as sender, so changes of other discussions do not
// reach the label.
void QPDiscussionCell::setReplycountLabelKVO(QPDiscussion* discussion)
{
    unbind();
    if (!discussion) return;
    m_discussion = QPRef<QPDiscussion>(discussion);
    vk::NotificationCenter::shared().addObserver(this, notification_selector(QPDiscussionCell::replyCountChanged),
                                                 kReplyTotalCountChangedNotification, discussion);
}

void QPDiscussionCell::unbind()
{
    if (!m_discussion) return;
    vk::NotificationCenter::shared().removeObserver(this);
    m_discussion = QPRef<QPDiscussion>();
}

// Expects the new count under "new" as a long long. A missing entry or one of another type leaves
// the label as it is.
void QPDiscussionCell::replyCountChanged(const vk::Notification& notification)
{
    auto it = notification.userInfo.find("new");
    if (it == notification.userInfo.end()) return;
    const long long* count = std::get_if<long long>(&it->second);
    if (!count) return;
    m_replycountLabel->setText(replyCountText(static_cast<int>(*count)));
}

void QPDiscussionCell::prepareForReuse()
{
    vk::TableViewCell::prepareForReuse();
    // Without this, a count change of the former discussion would overwrite the label of the row
    // shown next.
    unbind();
}

}  // namespace qp
