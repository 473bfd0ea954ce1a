#pragma once
// The companions of the SDK's overlays: a view that swallows every touch and tells its
// delegate, the process-wide holder of the container a delayed toast leaves, and the
// delegate of the store sheet's loading alert. Main thread only.
#include "CCObject.h"
#include "nubo4/nubo4_sdk_utils.h"
#include "platform/store_sheet.h"
#include "vk/alert_view.h"
#include "vk/view.h"
#include "vk/weak.h"

namespace nubo4 {

class UITouchBlockerDelegate : public vk::WeakTarget {
public:
    enum Op { Op_Began, Op_Moved, Op_Ended, Op_Cancelled };
    virtual bool implements(Op op) const
    {
        (void)op;
        return false;
    }
    virtual void blockerTouchesBegan(const vk::Touch& touch) { (void)touch; }
    virtual void blockerTouchesMoved(const vk::Touch& touch) { (void)touch; }
    virtual void blockerTouchesEnded(const vk::Touch& touch) { (void)touch; }
    virtual void blockerTouchesCancelled(const vk::Touch& touch) { (void)touch; }
};

// Nothing below it hears a touch that lands on it.
class Nubo4UITouchEventBlocker : public vk::View {
public:
    static Nubo4UITouchEventBlocker* create(const vk::Rect& frame = vk::Rect());
    const char* className() const override { return "Nubo4UITouchEventBlocker"; }
    // Blocks the back key as it blocks touches: only what it holds may take it.
    bool backKey() override
    {
        View::backKey();
        return true;
    }
    void setDelegate(UITouchBlockerDelegate* delegate) { m_delegate.set(delegate); }

    void touchesBegan(const vk::Touch& touch) override;
    void touchesMoved(const vk::Touch& touch) override;
    void touchesEnded(const vk::Touch& touch) override;
    void touchesCancelled(const vk::Touch& touch) override;

private:
    Nubo4UITouchEventBlocker() = default;
    vk::Weak<UITouchBlockerDelegate> m_delegate;
};

class PopupWidgetManager : public cocos2d::CCObject {
public:
    static PopupWidgetManager* defaultInstance();
    static void purge();

    vk::View* containerView() const { return m_container; }
    // Retained until another container replaces it.
    void setContainerView(vk::View* view);
    void hideInfo();
    void hideLoading();
    // hideInfo after the delay on the kit's clock; a later call replaces an earlier one.
    void hideInfoAfter(double seconds);

private:
    PopupWidgetManager() = default;
    ~PopupWidgetManager() override;
    vk::View* m_container = nullptr;
    unsigned m_generation = 0;
};

// Holds one store sheet from its load to its end: the loading alert's cancel drops the sheet,
// a finished load dismisses the alert and presents the sheet (unless cancelled), the player's
// close tells the sheet's delegate.
class StoreLoadingDelegate : public cocos2d::CCObject,
                             public vk::AlertViewDelegate,
                             public platform::StoreSheetDelegate {
public:
    // Opens the sheet for the product; the object keeps itself until the sheet is gone.
    static void open(const std::string& productId, Nubo4StoreSheetDelegate* sheetDelegate);
    // Sheets still held (tests).
    static size_t openCount();
    static void purge();

    bool implements(vk::AlertViewDelegate::Op op) const override { return op == Op_ClickedButton; }
    void alertViewClickedButton(vk::AlertView* alert, int buttonIndex) override;
    void storeSheetDidLoad(int sheetId, bool loaded, const std::string& error) override;
    void storeSheetDidFinish(int sheetId) override;

private:
    StoreLoadingDelegate() = default;
    ~StoreLoadingDelegate() override;
    void dismissAlert();
    void drop();

    int m_sheetId = 0;
    bool m_cancelled = false;
    vk::AlertView* m_alert = nullptr;  // retained while loading
    vk::Weak<Nubo4StoreSheetDelegate> m_sheetDelegate;
};

}  // namespace nubo4
