#pragma once
// One reply of a discussion thread: a card ("reply_cell_bg.png") with the author's avatar,
// nickname and time, the text (drawn to 50 lines), the reply's pictures and a button row with
// delete (shown to the reply's author only), like and dislike. Taps go to the delegate with the
// row. GL-free.
#include <optional>
#include <string>
#include <vector>

#include "qp/qp_models.h"
#include "vk/font.h"
#include "vk/table_view.h"
#include "vk/weak.h"

namespace vk {
class Button;
class ImageView;
class Label;
}  // namespace vk

namespace qp {

// Buttons of the head block and of the cells.
constexpr int kReplyDeleteTag = 600;
constexpr int kReplyLikeTag = 601;
constexpr int kReplyDislikeTag = 602;
constexpr int kReplyReportTag = 603;
// The picture strip of the head block and of a cell.
constexpr int kReplyImageStripTag = 109;
// Lines a reply's text is measured for, and lines drawn.
constexpr int kReplyMeasuredLines = 500;
constexpr int kReplyDrawnLines = 50;

// What a cell's taps tell the page (every operation optional).
class QPReplyCellDelegate : public vk::WeakTarget {
public:
    virtual void didHead(int row) {}
    virtual void didScreenshot(int row, int index, vk::Button* view) {}
    virtual void deleteReply(int row) {}
    virtual void likeReply(int row) {}
    virtual void dislikeReply(int row) {}
};

class QPReplyCell : public vk::TableViewCell {
public:
    // Autoreleased; the width is right_container_width.
    static QPReplyCell* initWithStyle(vk::TableViewCellStyle style, const std::string& reuseIdentifier);
    const char* className() const override { return "QPReplyCell"; }

    // The text, measured for 500 lines (the label draws 50); the button row follows it.
    void setContentText(const std::string& text);
    // The picture strip (tag 109) for the URLs, or none; call after setContentText.
    void setImage(const std::optional<std::vector<std::string>>& urls);

    void clickHead(cocos2d::CCObject* sender);
    void clickScreenshot(cocos2d::CCObject* button);
    // By tag: 600 delete, 601 like, 602 dislike.
    void clickFunction(cocos2d::CCObject* button);

    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    QPReplyCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(QPReplyCellDelegate* delegate) { m_delegate.set(delegate); }
    // The table's selection is not this cell's: it never reports itself selected.
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }

    vk::View* blockView() const { return m_blockView; }
    vk::Button* headBtn() const { return m_headBtn; }
    vk::Label* nicknameLabel() const { return m_nicknameLabel; }
    vk::Label* timeLabel() const { return m_timeLabel; }
    vk::Label* contentLabel() const { return m_contentLabel; }
    vk::View* bottomView() const { return m_bottomView; }
    vk::Button* delBtn() const { return m_delBtn; }
    vk::Button* likebtn() const { return m_likebtn; }
    vk::Button* dislikebtn() const { return m_dislikebtn; }
    int yoffset() const { return m_yoffset; }
    // The strip, null when the reply has no pictures.
    vk::View* imageStrip() const;

private:
    QPReplyCell(vk::TableViewCellStyle style, const std::string& reuseIdentifier);
    void initUI();
    // The card's height follows its button row.
    void setBlockHeight(float height);

    vk::View* m_blockView = nullptr;  // subviews: held by their superviews
    vk::ImageView* m_blockBackground = nullptr;
    vk::Button* m_headBtn = nullptr;
    vk::Label* m_nicknameLabel = nullptr;
    vk::Label* m_timeLabel = nullptr;
    vk::Label* m_contentLabel = nullptr;
    vk::View* m_bottomView = nullptr;
    vk::Button* m_delBtn = nullptr;
    vk::Button* m_likebtn = nullptr;
    vk::Button* m_dislikebtn = nullptr;
    int m_row = 0;
    vk::Weak<QPReplyCellDelegate> m_delegate;
    int m_yoffset = 0;
    bool m_isSelected = false;
};

// The height of a text wrapped at `width`, at most `lines` lines of the font.
float replyTextHeight(const std::string& text, const std::optional<vk::Font>& font, float width, int lines);
// The row height of a reply (none: an empty one).
float replyRowHeight(const QPReply* reply);
// The strip of pictures: P = discussion_horizontal_spacing / 2, g = that spacing / 4, thumbnail
// i at (P + i (w + g), y, w, w); the strip n w + (n - 1) g + 2P wide and w + 2P high.
struct ReplyStripLayout {
    std::vector<vk::Rect> thumbnails;
    vk::Size size;
};
ReplyStripLayout replyStripLayout(int count, int thumbnailY);
// A clipped strip (tag 109) of buttons (tag i, "default_head.png" until URL i comes) sending
// clickScreenshot: to the target.
vk::View* makeReplyStrip(const std::vector<std::string>& urls, int thumbnailY, cocos2d::CCObject* target,
                         cocos2d::SEL_MenuHandler action);
// A like or dislike button: its icon, then the count.
vk::Button* makeReplyVoteButton(const char* image, int tag);

}  // namespace qp
