#pragma once
// Controls and buttons. A control tracks the touch that began on it (highlighted while the
// finger is on it or near it) and sends its actions to its targets: engine objects held
// weakly and kept alive for the call, each action a cocos2d::SEL_MenuHandler that receives
// the control. A button shows per state a background image, an image and a title.
#include <map>
#include <string>
#include <vector>

#include "CCObject.h"
#include "CCWeakRef.h"
#include "vk/font.h"
#include "vk/view.h"

namespace vk {

class Image;
class ImageView;
class Label;

enum ControlState : unsigned {
    ControlState_Normal = 0,
    ControlState_Highlighted = 1u << 0,
    ControlState_Disabled = 1u << 1,
    ControlState_Selected = 1u << 2,
};

enum ControlEvent : unsigned {
    ControlEvent_TouchDown = 1u << 0,
    ControlEvent_TouchDragInside = 1u << 2,
    ControlEvent_TouchDragOutside = 1u << 3,
    ControlEvent_TouchUpInside = 1u << 6,
    ControlEvent_TouchUpOutside = 1u << 7,
    ControlEvent_TouchCancel = 1u << 8,
    ControlEvent_ValueChanged = 1u << 12,
};

class Control : public View {
public:
    const char* className() const override { return "Control"; }

    // A target and action added before gain the events (the action is sent once per event).
    void addTarget(cocos2d::CCObject* target, cocos2d::SEL_MenuHandler action, unsigned events);
    // Null removes every target of those events.
    void removeTarget(cocos2d::CCObject* target, unsigned events);
    // Sends the actions registered for any of the events.
    void sendActions(unsigned events);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return m_tracking >= 0; }

    // A control that answers the back key as a tap (the close or back button of its page).
    bool answersBack() const { return m_answersBack; }
    void setAnswersBack(bool answers) { m_answersBack = answers; }

    // A disabled control takes no touches.
    View* hitTest(Point p) override;
    void touchesBegan(Touch const& touch) override;
    void touchesMoved(Touch const& touch) override;
    void touchesEnded(Touch const& touch) override;
    void touchesCancelled(Touch const& touch) override;

protected:
    Control() = default;
    virtual void stateChanged() {}
    bool keepsTouchesFromAncestors() const override { return m_enabled; }
    bool backKey() override;

private:
    // Within the bounds grown by 40 points.
    bool isNear(Point local) const;

    struct Target {
        cocos2d::CCWeakRef<cocos2d::CCObject> object;
        cocos2d::SEL_MenuHandler action;
        unsigned events;
    };
    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_answersBack = false;
    int m_tracking = -1;
};

class Button : public Control {
public:
    enum Type {
        Type_Custom,
        Type_RoundedRect,  // a white rounded rectangle with a blue title
    };
    // Autoreleased.
    static Button* create(Rect const& frame = Rect(), Type type = Type_Custom);
    const char* className() const override { return "Button"; }
    void describe(ViewDescription& out) const override;

    Type type() const { return m_type; }
    // Per state; a state without its own value shows the normal state's.
    void setTitle(std::string const& title, unsigned state = ControlState_Normal);
    void setTitleColor(Color const& color, unsigned state = ControlState_Normal);
    void setImage(Image* image, unsigned state = ControlState_Normal);
    void setBackgroundImage(Image* image, unsigned state = ControlState_Normal);
    std::string titleFor(unsigned state) const;
    Image* imageFor(unsigned state) const;
    Image* backgroundImageFor(unsigned state) const;
    std::string currentTitle() const { return titleFor(state()); }
    Image* currentImage() const { return imageFor(state()); }
    Image* currentBackgroundImage() const { return backgroundImageFor(state()); }

    Label* titleLabel() const { return m_title; }
    ImageView* imageView() const { return m_image; }
    ImageView* backgroundView() const { return m_background; }
    void setTitleFont(Font const& font);
    // Room taken from the title's side of the content: centred content moves by half of left
    // minus right, left-aligned content starts at left.
    EdgeInsets const& titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets const& insets);
    enum ContentAlignment { ContentAlignment_Center, ContentAlignment_Left };
    void setContentHorizontalAlignment(ContentAlignment alignment);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    Button();
    ~Button() override;
    void stateChanged() override;

private:
    void refresh();
    template <class T>
    static T const* lookup(std::map<unsigned, T> const& m, unsigned state);

    Type m_type = Type_Custom;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, Image*> m_images;  // retained
    std::map<unsigned, Image*> m_backgrounds;
    Label* m_title = nullptr;  // subviews
    ImageView* m_image = nullptr;
    ImageView* m_background = nullptr;
    EdgeInsets m_titleInsets;
    ContentAlignment m_alignment = ContentAlignment_Center;
};

}  // namespace vk
