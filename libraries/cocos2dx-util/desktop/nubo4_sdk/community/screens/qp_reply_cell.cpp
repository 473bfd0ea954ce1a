/*
 * Measures and lays out one reply row, and builds the thumbnail strip and vote buttons that the
 * thread's head block uses as well. replyRowHeight works out a row's height from the data alone,
 * while the cell places its real views. A cell is built once by initWithStyle and filled again for
 * each row it shows. setContentText has to run before setImage, because it stores the offset from
 * which setImage places the strip and the bottom buttons. Taps go to the delegate together with
 * the row number the cell was last given.
 */
#include "qp/qp_reply_cell.h"

#include <algorithm>
#include <cmath>

#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "qp_cell_text.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"
#include "vk/label.h"

namespace qp {

namespace {

constexpr const char* kCardImage = "reply_cell_bg.png";
constexpr const char* kDeleteImage = "cell_del_btn.png";
constexpr float kCardCap = 16;
// Last limit on a measured height. At 500 lines it takes effect when a line is more than 200 high.
constexpr float kMeasureBound = 100000;

// An image that can't be found counts as 0 by 0, so the sums built on it still work.
vk::Size imageSize(const char* name)
{
    vk::Image* image = QPImagePool::shareImagePool()->DOVAVImageForName(name);
    return image ? image->size() : vk::Size();
}

}  // namespace

float replyTextHeight(const std::string& text, const std::optional<vk::Font>& font, float width, int lines)
{
    if (text.empty()) return 0;
    const vk::Font f = fontOr(font);
    const float height = vk::measureText(text, f, width).height;
    // Lines as the label counts them.
    const float line = vk::measureText("Ag", f).height;
    return std::min({height, line * static_cast<float>(lines), kMeasureBound});
}

// Adds up the nickname line, the text, the strip if there is one, and the bottom buttons, without
// needing a cell. A null reply gives a row with no text and no strip.
float replyRowHeight(const QPReply* reply)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const int hs = theme->reply_horizontal_spacing();
    const int vs = theme->reply_vertical_spacing();
    const int ls = theme->reply_vertical_label_spacing();
    // The sample name stands in for the real one, so the height doesn't depend on the nickname.
    // The sum is cut to a whole number before the spacing is added: 10 plus 17.6 gives 27, then ls
    // on top.
    const int a =
        static_cast<int>(static_cast<float>(vs) + replyTextHeight("匿名", theme->reply_nickName_font(), W, 500)) + ls;
    // The cell's text width: the card less the avatar column and a spacing on the right.
    const float width = W - static_cast<float>(2 * theme->reply_padding() + 3 * hs + theme->reply_cell_head_width());
    const float b =
        reply ? replyTextHeight(reply->content, theme->reply_content_font(), width, kReplyMeasuredLines) : 0;
    int h = static_cast<int>(static_cast<float>(a) + b) + ls;
    // The test is whether a list is present, not whether it holds anything, so an empty list still
    // gets room for a strip. setImage makes the same distinction.
    if (reply && reply->imageUrls) h += theme->discussion_cell_image_width() + 2 * ls;
    h += static_cast<int>(imageSize(kDeleteImage).height) + vs;
    return static_cast<float>(h);
}

// Places square thumbnails in a row, with half the spacing as padding and a quarter of it as the
// gap. With S 8 and w 60, P is 4 and g is 2: three thumbnails start at x 4, 66 and 128, and the
// strip is 192 wide and 68 high.
ReplyStripLayout replyStripLayout(int count, int thumbnailY)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const int S = theme->discussion_horizontal_spacing();
    const int P = S / 2;
    const int g = S / 4;
    const int w = theme->discussion_cell_image_width();
    ReplyStripLayout out;
    for (int i = 0; i < count; ++i) {
        out.thumbnails.emplace_back(static_cast<float>(P + i * (w + g)), static_cast<float>(thumbnailY),
                                    static_cast<float>(w), static_cast<float>(w));
    }
    // The max keeps a count of 0 from subtracting a gap; such a strip is just the padding, 2 * P
    // wide.
    out.size =
        vk::Size(static_cast<float>(count * w + std::max(0, count - 1) * g + 2 * P), static_cast<float>(w + 2 * P));
    return out;
}

// The strip comes back at the origin and without a parent; the caller moves it into place and adds
// it. A thumbnail's tag is its index in urls, and the click handlers use it to find the picture
// again.
vk::View* makeReplyStrip(const std::vector<std::string>& urls, int thumbnailY, cocos2d::CCObject* target,
                         cocos2d::SEL_MenuHandler action)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPImagePool* pool = QPImagePool::shareImagePool();
    const ReplyStripLayout layout = replyStripLayout(static_cast<int>(urls.size()), thumbnailY);
    vk::View* strip = vk::View::create(vk::Rect(0, 0, layout.size.width, layout.size.height));
    strip->setTag(kReplyImageStripTag);
    strip->setBackgroundColor(theme->cell_images_bgcolor());
    strip->setClipsToBounds(true);
    strip->setCornerRadius(static_cast<float>(theme->container_corner_radius() / 2));
    for (size_t i = 0; i < urls.size(); ++i) {
        vk::Button* thumb = vk::Button::create(layout.thumbnails[i]);
        // The placeholder goes in before the load is started, so it can't replace a picture that
        // loadImage has set.
        thumb->setImage(pool->DOVAVImageForName(QPImagePool::kDefaultHead));
        thumb->setTag(static_cast<int>(i));
        thumb->addTarget(target, action, vk::ControlEvent_TouchUpInside);
        strip->addSubview(thumb);
        pool->loadImage(urls[i], thumb);
    }
    return strip;
}

// No click target is set here; the caller passes the button to addButtonsRightToLeft along with a
// target and an action. The width is fixed up front, so a changed count doesn't move the
// neighbouring buttons.
vk::Button* makeReplyVoteButton(const char* image, int tag)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    vk::Image* art = QPImagePool::shareImagePool()->DOVAVImageForName(image);
    const vk::Size size = art ? art->size() : vk::Size();
    // The art is an icon: the count stands beside it, with room for four digits.
    const vk::Font font = fontOr(theme->reply_likecount_font());
    const float room = std::ceil(vk::measureText("0000", font).width) + 2;
    vk::Button* button = vk::Button::create(vk::Rect(0, 0, size.width + room, size.height));
    button->setImage(art);
    button->setContentHorizontalAlignment(vk::Button::ContentAlignment_Left);
    button->setTitleColor(theme->reply_likecount_fontcolor());
    button->setTitleFont(font);
    button->setTag(tag);
    return button;
}

QPReplyCell::QPReplyCell(vk::TableViewCellStyle style, const std::string& reuseIdentifier)
    : vk::TableViewCell(style, reuseIdentifier)
{
}

// The cell comes back autoreleased, so it lasts only if the table or another owner retains it.
QPReplyCell* QPReplyCell::initWithStyle(vk::TableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto* cell = new QPReplyCell(style, reuseIdentifier);
    const float width = static_cast<float>(QPUIProperty::shareUIProperty()->right_container_width());
    cell->setFrame(vk::Rect(0, 0, width, cell->frame().size.height));
    cell->initUI();
    cell->autorelease();
    return cell;
}

// Creates the parts that stay for the cell's whole life. The card and the text label start with
// height 0 and the bottom row at y 0; setContentText and setImage give them their real values for
// each reply.
void QPReplyCell::initUI()
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    QPImagePool* pool = QPImagePool::shareImagePool();
    const float W = static_cast<float>(theme->right_container_width());
    const float p = static_cast<float>(theme->reply_padding());
    const float hs = static_cast<float>(theme->reply_horizontal_spacing());
    const float vs = static_cast<float>(theme->reply_vertical_spacing());
    const float A = static_cast<float>(theme->reply_cell_head_width());
    const float Wb = W - 2 * p;

    m_blockView = vk::View::create(vk::Rect(p, p, Wb, 0));
    m_blockView->setBackgroundColor(vk::Color::clear());
    vk::Image* card = pool->DOVAVImageForName(kCardImage);
    // The caps keep a border of kCardCap on each side from being stretched, so the corners hold
    // their shape when the card grows with the text.
    if (card) card = card->resizable(vk::EdgeInsets(kCardCap, kCardCap, kCardCap, kCardCap));
    m_blockBackground = vk::ImageView::create(vk::Rect(0, 0, Wb, 0), card);
    m_blockBackground->setUserInteractionEnabled(false);
    m_blockView->addSubview(m_blockBackground);

    m_headBtn = vk::Button::create(vk::Rect(hs, vs, A, A));
    m_headBtn->setImage(pool->DOVAVImageForName(QPImagePool::kDefaultHead));
    m_headBtn->setBorderColor(vk::Color::white());
    m_headBtn->setBorderWidth(1.0f);
    m_headBtn->addTarget(this, menu_selector(QPReplyCell::clickHead), vk::ControlEvent_TouchUpInside);
    m_blockView->addSubview(m_headBtn);

    m_timeLabel = cellLabel(theme->discussion_time_font(), theme->discussion_time_fontcolor(), vk::TextAlignment_Right);
    // The width comes from a sample date rather than the real time, which lets the nickname beside
    // it be laid out once and for all.
    const vk::Size time = textSize("yyyy年mm月dd日", theme->discussion_time_font());
    m_timeLabel->setFrame(vk::Rect(Wb - hs - time.width, vs, time.width, time.height));
    m_blockView->addSubview(m_timeLabel);

    m_nicknameLabel =
        cellLabel(theme->discussion_nickname_font(), theme->discussion_nickname_fontcolor(), vk::TextAlignment_Left);
    const float nickX = hs + A + hs;
    // The width leaves one hs free before the time label. With hs 10, A 40 and the time starting
    // at 300, the nickname starts at 60, is 230 wide and ends at 290.
    m_nicknameLabel->setFrame(vk::Rect(nickX, vs, m_timeLabel->frame().minX() - hs - A - 2 * hs,
                                       textSize("匿名", theme->discussion_nickname_font()).height));
    m_blockView->addSubview(m_nicknameLabel);

    m_contentLabel = cellLabel(theme->reply_content_font(), theme->reply_content_fontcolor(), vk::TextAlignment_Left);
    m_contentLabel->setNumberOfLines(kReplyDrawnLines);
    m_contentLabel->setFrame(vk::Rect(nickX, m_nicknameLabel->frame().maxY(), Wb - nickX - hs, 0));
    m_blockView->addSubview(m_contentLabel);

    const vk::Size del = imageSize(kDeleteImage);
    const float rowWidth = m_timeLabel->frame().maxX() - nickX;
    // The height is cut to a whole number, as replyRowHeight does with the same image.
    m_bottomView = vk::View::create(vk::Rect(nickX, 0, rowWidth, static_cast<float>(static_cast<int>(del.height))));
    m_bottomView->setBackgroundColor(vk::Color::clear());
    m_dislikebtn = makeReplyVoteButton("cell_dislike_btn.png", kReplyDislikeTag);
    m_likebtn = makeReplyVoteButton("cell_like_btn.png", kReplyLikeTag);
    m_delBtn = vk::Button::create(vk::Rect(0, 0, del.width, del.height));
    m_delBtn->setImage(pool->DOVAVImageForName(kDeleteImage));
    m_delBtn->setTag(kReplyDeleteTag);
    // Right to left: dislike at the edge, like and delete each hs further left.
    addButtonsRightToLeft({m_dislikebtn, m_likebtn, m_delBtn}, rowWidth, hs, m_bottomView, this,
                          menu_selector(QPReplyCell::clickFunction));
    m_blockView->addSubview(m_bottomView);

    m_blockView->setClipsToBounds(true);
    m_blockView->setCornerRadius(static_cast<float>(theme->container_corner_radius() / 2));
    contentView()->addSubview(m_blockView);
}

// Card and background are resized together, because the background is a separate view with its own
// frame.
void QPReplyCell::setBlockHeight(float height)
{
    vk::Rect block = m_blockView->frame();
    block.size.height = height;
    m_blockView->setFrame(block);
    m_blockBackground->setFrame(vk::Rect(0, 0, block.size.width, height));
}

// Positions are worked out afresh from the nickname label, so nothing is left over from the row
// the cell showed before. The bottom row is placed as if there were no pictures, and setImage then
// moves it.
void QPReplyCell::setContentText(const std::string& text)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float ls = static_cast<float>(theme->reply_vertical_label_spacing());
    m_contentLabel->setText(text);
    vk::Rect frame = m_contentLabel->frame();
    frame.origin.y = m_nicknameLabel->frame().maxY();
    // The row keeps room for 500 lines; the label is as tall as the 50 it draws, so the text
    // starts under the nickname and the rest of the room stays empty.
    const float measured = replyTextHeight(text, theme->reply_content_font(), frame.size.width, kReplyMeasuredLines);
    frame.size.height = replyTextHeight(text, theme->reply_content_font(), frame.size.width, kReplyDrawnLines);
    m_contentLabel->setFrame(frame);
    const float bottom = frame.minY() + measured;
    // Kept as a whole number for setImage, while the row below keeps its fraction. With the text
    // ending at 130.5 and ls 5, m_yoffset is 135 and the row starts at 135.5.
    m_yoffset = static_cast<int>(bottom + ls);
    vk::Rect row = m_bottomView->frame();
    row.origin.y = bottom + ls;
    m_bottomView->setFrame(row);
    setBlockHeight(row.maxY());
}

// The strip is looked up by its tag instead of being kept in a member, so no pointer is left
// behind when setImage removes it.
vk::View* QPReplyCell::imageStrip() const
{
    for (vk::View* view : m_blockView->subviews()) {
        if (view->tag() == kReplyImageStripTag) return view;
    }
    return nullptr;
}

// Removes the strip of the previous reply first, as a reused cell may still carry one. No list
// means no strip, while an empty list still gets a padded one. Afterwards the bottom row, the card
// and the cell's own frame are set from the new positions.
void QPReplyCell::setImage(const std::optional<std::vector<std::string>>& urls)
{
    if (vk::View* old = imageStrip()) old->removeFromSuperview();
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float ls = static_cast<float>(theme->reply_vertical_label_spacing());
    vk::Rect row = m_bottomView->frame();
    if (!urls) {
        // m_yoffset already holds one ls, so the gap under the text is two of them: text ending at
        // 130 with ls 5 gives 135, and the row starts at 140.
        row.origin.y = static_cast<float>(m_yoffset) + ls;
    } else {
        const int P = theme->discussion_horizontal_spacing() / 2;
        vk::View* strip = makeReplyStrip(*urls, P, this, menu_selector(QPReplyCell::clickScreenshot));
        vk::Rect frame = strip->frame();
        // The strip lines up with the left edge of the text and starts where setContentText left
        // off.
        frame.origin = vk::Point(m_contentLabel->frame().minX(), static_cast<float>(m_yoffset));
        strip->setFrame(frame);
        m_blockView->addSubview(strip);
        row.origin.y = frame.maxY() + ls;
    }
    m_bottomView->setFrame(row);
    setBlockHeight(row.maxY() + ls);
    vk::Rect own = this->frame();
    own.size.height = row.maxY();
    setFrame(own);
}

void QPReplyCell::clickHead(cocos2d::CCObject*)
{
    if (QPReplyCellDelegate* d = delegate()) {
        // The guard spans the delegate call, since the handler can open another page while this
        // cell is still on the stack.
        vk::CallGuard keep(d);
        d->didHead(m_row);
    }
}

void QPReplyCell::clickScreenshot(cocos2d::CCObject* button)
{
    auto* thumb = dynamic_cast<vk::Button*>(button);
    QPReplyCellDelegate* d = delegate();
    if (!thumb || !d) return;
    vk::CallGuard keep(d);
    // The tag is the picture's index given by makeReplyStrip. The button goes along so that the
    // delegate knows which view was tapped.
    d->didScreenshot(m_row, thumb->tag(), thumb);
}

void QPReplyCell::clickFunction(cocos2d::CCObject* button)
{
    auto* sender = dynamic_cast<vk::Button*>(button);
    QPReplyCellDelegate* d = delegate();
    if (!sender || !d) return;
    vk::CallGuard keep(d);
    // The bottom buttons share this handler and are told apart by tag. m_row has to be set again
    // on each reuse, or the action would reach the reply shown here before.
    switch (sender->tag()) {
    case kReplyDeleteTag: d->deleteReply(m_row); break;
    case kReplyLikeTag: d->likeReply(m_row); break;
    case kReplyDislikeTag: d->dislikeReply(m_row); break;
    default: break;
    }
}

}  // namespace qp
