#pragma once
// A progress overlay: a view covering another one (it takes every touch meant for what it
// covers) with a dark rounded box in its middle showing a spinning wheel (mode 0), the owner's
// view (mode 3) or nothing (mode 4, text only), and a label. Shown and hidden with a fade of
// 0.3 s; hidden after a delay when asked; removed from its superview once hidden when asked.
#include <string>

#include "vk/view.h"
#include "vk/weak.h"

namespace vk {

class ActivityIndicator;
class Label;
class ProgressOverlay;

enum ProgressOverlayMode {
    ProgressOverlayMode_Indeterminate = 0,  // the spinning wheel
    ProgressOverlayMode_CustomView = 3,
    ProgressOverlayMode_Text = 4,  // the label alone
};

class ProgressOverlayDelegate : public WeakTarget {
public:
    enum Op {
        Op_WasHidden,
    };
    virtual bool implements(Op op) const { return false; }
    // After the fade out, once removed when asked.
    virtual void progressOverlayWasHidden(ProgressOverlay* overlay) {}
};

class ProgressOverlay : public View {
public:
    // Autoreleased and hidden: the view's bounds, resizing with it; the caller adds it to the
    // view (or to what lies around it) and shows it.
    static ProgressOverlay* create(View* covering);
    // A new overlay over the view, added to it and shown; null without a view.
    static ProgressOverlay* showOn(View* view, bool animated);
    // The topmost overlay among the view's subviews, or null.
    static ProgressOverlay* find(View* view);
    // The topmost one with the tag.
    static ProgressOverlay* find(View* view, int tag);
    // Hides the topmost overlay of the view (with the tag); false when there is none.
    static bool hideOn(View* view, bool animated);
    static bool hideOn(View* view, int tag, bool animated);
    ~ProgressOverlay() override;
    const char* className() const override { return "ProgressOverlay"; }

    ProgressOverlayDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ProgressOverlayDelegate* delegate) { m_delegate.set(delegate); }
    ProgressOverlayMode mode() const { return m_mode; }
    void setMode(ProgressOverlayMode mode);
    std::string const& labelText() const;
    void setLabelText(std::string const& text);
    Label* label() const { return m_label; }
    // Shown and turning in mode 0.
    ActivityIndicator* activityIndicator() const { return m_indicator; }
    // Shown in mode 3 (retained).
    View* customView() const { return m_custom; }
    void setCustomView(View* view);
    bool removesFromSuperviewOnHide() const { return m_removeOnHide; }
    void setRemovesFromSuperviewOnHide(bool removes) { m_removeOnHide = removes; }
    // Shown, or fading in.
    bool isShown() const { return m_shown; }
    // The dark box in the middle.
    View* box() const { return m_box; }

    void show(bool animated);
    // Cancels a hide waiting for its delay.
    void hide(bool animated);
    // After `delay` seconds of the kit's clock (a later show or hide cancels it).
    void hide(bool animated, double delay);

    void layoutSubviews() override;

protected:
    ProgressOverlay();

private:
    void hidden(unsigned generation);

    ProgressOverlayMode m_mode = ProgressOverlayMode_Indeterminate;
    Weak<ProgressOverlayDelegate> m_delegate;
    View* m_box = nullptr;  // retained subviews
    ActivityIndicator* m_indicator = nullptr;
    Label* m_label = nullptr;
    View* m_custom = nullptr;
    bool m_removeOnHide = false;
    bool m_shown = false;
    unsigned m_generation = 0;  // each show and hide starts a new one
};

}  // namespace vk
