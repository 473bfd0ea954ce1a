/*
 * Builds an action sheet: a clear view holding one panel at its bottom edge, which starts as an
 * empty strip and grows upward as buttons are appended. A button's title is also the key its
 * target and action are registered under, so a tap is resolved by reading the title back from the
 * tapped button. The sheet is created, filled with addButton and then handed to a stack with show.
 * A tap takes the sheet off that stack first and runs the registered action afterwards.
 */
#include "qp/qp_sheet_view.h"

#include "qp/qp_image_pool.h"
#include "qp/qp_ui_property.h"
#include "qp/qp_utils.h"
#include "vk/button.h"
#include "vk/image.h"
#include "vk/image_view.h"

namespace qp {

namespace {

constexpr float kPanelCap = 20;
constexpr const char* kCancelImage = "cancel_btn_bg.png";

}  // namespace

QPSheetView* QPSheetView::initWithFrame(const vk::Rect& frame)
{
    auto* sheet = new QPSheetView();
    sheet->setFrame(frame);
    sheet->setBackgroundColor(vk::Color::clear());
    sheet->initUI();
    sheet->autorelease();
    return sheet;
}

QPSheetView::~QPSheetView()
{
    m_invocation.cleanAllFunction();
}

void QPSheetView::initUI()
{
    const float s = static_cast<float>(QPUIProperty::shareUIProperty()->discussion_vertical_spacing());
    const vk::Size size = frame().size;
    vk::Image* image = QPImagePool::shareImagePool()->DOVAVImageForName("sheetbg.png");
    // The fixed caps keep the image's borders unstretched while the panel grows with the buttons.
    if (image) image = image->resizable(vk::EdgeInsets(kPanelCap, kPanelCap, kPanelCap, kPanelCap));
    // With no buttons the panel is one gap high and touches the bottom: in a sheet 800 high with s
    // = 10 it sits at y 790, height 10.
    m_bgView = vk::ImageView::create(vk::Rect(10, size.height - s, size.width - 20, s), image);
    m_bgView->setUserInteractionEnabled(true);
    addSubview(m_bgView);
}

vk::View* QPSheetView::bgView() const
{
    return m_bgView;
}

int QPSheetView::buttonCount() const
{
    // The panel's children are taken to be its buttons, so nothing else may be added to it;
    // addButton reads the last child's frame through buttonAt to place the next one.
    return static_cast<int>(m_bgView->subviews().size());
}

vk::Button* QPSheetView::buttonAt(int index) const
{
    if (index < 0 || index >= buttonCount()) return nullptr;
    return dynamic_cast<vk::Button*>(m_bgView->subviews()[static_cast<size_t>(index)]);
}

int QPSheetView::addButton(const std::string& title, const std::string& bgImgName, cocos2d::CCObject* target,
                           cocos2d::SEL_MenuHandler action)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float s = static_cast<float>(theme->discussion_vertical_spacing());
    vk::Image* image = QPImagePool::shareImagePool()->DOVAVImageForName(bgImgName);
    const float bw = image ? static_cast<float>(static_cast<int>(image->size().width)) : 0;
    const float bh = image ? static_cast<float>(static_cast<int>(image->size().height)) : 0;

    vk::Button* button = vk::Button::create(vk::Rect(), vk::Button::Type_Custom);
    button->setBackgroundImage(image);
    button->setTitle(title);
    button->addTarget(this, menu_selector(QPSheetView::clickSheet), vk::ControlEvent_TouchUpInside);
    if (auto font = theme->selectphoto_btn_font()) button->setTitleFont(*font);
    // The cancel button is recognised by its image name alone, not by its position or title.
    if (bgImgName == kCancelImage) {
        button->setTitleColor(theme->sheet_cancel_btn_fontcolor());
        button->setAnswersBack(true);
    }

    vk::Rect panel = m_bgView->frame();
    // Moving the top up by as much as the height grows keeps the bottom edge in place. With s = 10
    // and buttons 40 high, the panel goes from y 790, height 10 to y 740, height 60, and then to y
    // 690, height 110; the buttons land at y 10 and y 60 inside it.
    panel.origin.y -= bh + s;
    panel.size.height += bh + s;
    m_bgView->setFrame(panel);

    const int count = buttonCount();
    float y = s;
    if (count > 0) {
        const vk::Rect last = buttonAt(count - 1)->frame();
        y = last.origin.y + last.size.height + s;
    }
    button->setFrame(vk::Rect((panel.size.width - bw) / 2, y, bw, bh));
    m_bgView->addSubview(button);
    // Titles within one sheet have to differ, because clickSheet has nothing but the title to find
    // the action by.
    m_invocation.registerFunctionWithTarget<cocos2d::CCObject, cocos2d::CCObject*>(target, action, title);
    return buttonCount() - 1;
}

void QPSheetView::show(QPStackView* parent)
{
    // Kept so that dismiss pops the sheet from the stack it was pushed on; with a null parent
    // nothing is shown.
    m_parentView.set(parent);
    if (parent) parent->pushSheetView(this);
}

void QPSheetView::dismiss()
{
    if (QPStackView* parent = m_parentView.get()) parent->popSheetView();
}

void QPSheetView::clickSheet(cocos2d::CCObject* button)
{
    auto* tapped = dynamic_cast<vk::Button*>(button);
    if (!tapped) return;
    // The registry holds its target weakly; the sheet itself must outlive the call.
    retain();
    dismiss();
    m_invocation.invokeFunctionForKey(tapped->titleFor(vk::ControlState_Normal), button);
    release();
}

void showImageSourceSheet(QPStackView* stack, cocos2d::CCObject* target, cocos2d::SEL_MenuHandler screenshot,
                          cocos2d::SEL_MenuHandler photo, cocos2d::SEL_MenuHandler cancel, const std::string& cancelKey)
{
    const QPUIProperty* theme = QPUIProperty::shareUIProperty();
    const float W = static_cast<float>(theme->right_container_width());
    const float H = static_cast<float>(theme->container_height());
    // The frame starts one container height above the stack and is two high, so its bottom meets
    // the container's bottom: with H = 600 it runs from -600 to 600.
    QPSheetView* sheet = QPSheetView::initWithFrame(vk::Rect(0, -H, W, 2 * H));
    // Without a screenshot delegate this button is left out and the photo button takes index 0
    // instead of 1.
    if (QPUtils::screenshotDelegate())
        sheet->addButton(QPUtils::loadString("s_sheet_screenshot"), "screetshot_btn_bg.png", target, screenshot);
    sheet->addButton(QPUtils::loadString("s_sheet_photo"), "photo_btn_bg.png", target, photo);
    sheet->addButton(QPUtils::loadString(cancelKey), "cancel_btn_bg.png", target, cancel);
    sheet->show(stack);
}

}  // namespace qp
