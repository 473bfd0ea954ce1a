#pragma once
// A pull-to-refresh header and a load-more footer for table views (any scroll view). The owner
// adds one to the table (the header above the content, at (0, -height); the footer keeps to
// the content's end by itself) and passes on the table's did-scroll and did-end-dragging
// events. Pulled past the threshold the view shows "release"; let go there, it starts loading:
// it tells its delegate once, widens the table's inset so that it stays in sight, and waits
// for the owner's `dataSourceDidFinishLoading`, which brings it back to idle. While the
// delegate says it is loading, no pull triggers again.
#include <string>

#include "vk/view.h"
#include "vk/weak.h"

namespace vk {

class ActivityIndicator;
class Label;
class PullView;
class ScrollView;

enum PullState {
    PullState_Idle,
    PullState_Pulling,  // past the threshold: letting go starts loading
    PullState_Loading,
};

class PullViewDelegate : public WeakTarget {
public:
    enum Op {
        Op_LastUpdated,
    };
    virtual bool implements(Op op) const { return false; }
    // A drag ended past the threshold: the owner starts loading.
    virtual void pullViewDidTrigger(PullView* view) = 0;
    // Whether the owner's loading runs.
    virtual bool pullViewIsLoading(PullView* view) = 0;
    // Shown after "Last updated: "; unimplemented, no such line.
    virtual std::string pullViewLastUpdated(PullView* view) { return ""; }
};

class PullView : public View {
public:
    ~PullView() override;

    PullState state() const { return m_state; }
    // The pull-to-refresh header above the content (else a footer below it).
    bool isAtTop() const { return m_atTop; }
    PullViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PullViewDelegate* delegate) { m_delegate.set(delegate); }
    // Points the content is pulled past its end before letting go loads: 65.
    float threshold() const { return m_threshold; }
    void setThreshold(float points);
    std::string const& statusText(PullState state) const { return m_texts[state]; }
    void setStatusText(PullState state, std::string const& text);
    Label* statusLabel() const { return m_status; }
    Label* lastUpdatedLabel() const { return m_lastUpdated; }
    ActivityIndicator* activityIndicator() const { return m_indicator; }

    // ---- from the owner
    void scrollViewDidScroll(ScrollView* scrollView);
    void scrollViewDidEndDragging(ScrollView* scrollView);
    // The loading finished: idle again, and the content slides back.
    void dataSourceDidFinishLoading(ScrollView* scrollView);
    // Asks the delegate for the last-updated text again.
    void refreshLastUpdated();

    // How far the content is pulled past this view's end of it (0 when it is not).
    float pullDistance(ScrollView* scrollView) const;
    void layoutSubviews() override;

protected:
    explicit PullView(bool atTop);
    // Where the view keeps itself; the footer follows the content's end.
    virtual void place(ScrollView* scrollView) {}
    // Does not load (the footer once the owner said the end came).
    virtual bool isOff() const { return false; }

private:
    void setState(PullState state);
    bool ownerLoading();
    void setInset(ScrollView* scrollView, float inset);

    bool m_atTop;
    PullState m_state = PullState_Idle;
    float m_threshold = 65;
    std::string m_texts[3];
    Weak<PullViewDelegate> m_delegate;
    Label* m_status = nullptr;  // retained subviews
    Label* m_lastUpdated = nullptr;
    ActivityIndicator* m_indicator = nullptr;
};

class RefreshHeaderView : public PullView {
public:
    // Autoreleased.
    static RefreshHeaderView* create(Rect const& frame);
    const char* className() const override { return "RefreshHeaderView"; }

private:
    RefreshHeaderView() : PullView(true) {}
};

class LoadMoreFooterView : public PullView {
public:
    // Autoreleased.
    static LoadMoreFooterView* create(Rect const& frame);
    const char* className() const override { return "LoadMoreFooterView"; }
    // The owner says the end came: the footer hides and loads no more (until told otherwise).
    bool isEnded() const { return m_ended; }
    void setEnded(bool ended);
    // Moves to the content's end (or the view's bottom when the content is shorter).
    void place(ScrollView* scrollView) override;

protected:
    bool isOff() const override { return m_ended; }

private:
    LoadMoreFooterView() : PullView(false) {}
    bool m_ended = false;
};

}  // namespace vk
