#pragma once
// The scrolling list of the book pages, the task list and the quest screen: item nodes laid out
// in a row or a column inside a fixed view, optionally clipped to it, dragged with one finger
// with smoothing and inertia, with a scrollbar on the right when the content is taller than
// the view. A touch that stays put reaches the items' buttons; one that moves 30 points along
// the scroll axis is taken away from them (cancelled for every handler) and scrolls the list;
// the mouse wheel over the view scrolls it too.
// The layer also plays the removal of a collected quest slot. Main thread only.
#include <functional>
#include <utility>
#include <vector>

#include "CCLayer.h"
#include "CCWheel.h"
#include "scrollmotion/scroll_motion.h"

namespace cocos2d {
class CCArray;
class CCFiniteTimeAction;
class CCSprite;
}  // namespace cocos2d

namespace util {

class CCScrollLayer : public cocos2d::CCLayer, public cocos2d::CCWheelTarget {
public:
    enum { kHorizontal = 0, kVertical = 1 };
    static constexpr int kDefaultTouchPriority = -1000;
    // Points a touch moves along the scroll axis before the list takes it.
    static constexpr float kClaimDistance = 30.0f;
    // Scrollbar pieces: top, middle, bottom, thumb.
    static constexpr int kScrollbarTopTag = 10;
    static constexpr int kScrollbarMidTag = 11;
    static constexpr int kScrollbarBottomTag = 12;
    static constexpr int kScrollbarThumbTag = 13;
    // Seconds from removeSolvedItem until the slot leaves the list.
    static constexpr float kSolvedRemovalDelay = 1.4f;

    ~CCScrollLayer() override;

    // Lays out count items (a view size of 0 takes the content's size in that direction);
    // offset shifts the layout (x for every item, y a top margin in a column), extraSize adds
    // to the content size. Autoreleased.
    static CCScrollLayer* create(float viewWidth, float viewHeight, int orientation, bool clip, int spacing, int count,
                                 cocos2d::CCNode** items, cocos2d::CCPoint const& offset,
                                 cocos2d::CCSize const& extraSize);
    static CCScrollLayer* create(float viewWidth, float viewHeight, int orientation, bool clip, int spacing,
                                 std::vector<cocos2d::CCNode*> const& items,
                                 cocos2d::CCPoint const& offset = cocos2d::CCPoint(),
                                 cocos2d::CCSize const& extraSize = cocos2d::CCSize());

    // Set before the layer enters the scene.
    void setTouchPriority(int priority) { touchPriority = priority; }
    int getTouchPriority() const { return touchPriority; }

    unsigned int getItemCount();
    // The container's children, or null.
    cocos2d::CCArray* getItems();
    cocos2d::CCNode* getContainer() const { return container; }
    cocos2d::CCSize getContentExtent() const { return cocos2d::CCSize(contentWidth, contentHeight); }
    cocos2d::CCSprite* getThumb() const { return thumb; }
    // The scrollbar keeps this far from the view's top and bottom (a frame's corners there).
    void setScrollbarInsets(float top, float bottom);
    cocos2d::CCPoint getVelocity() const { return cocos2d::CCPoint(motionX.velocity(), motionY.velocity()); }
    bool isTouching() const { return touching; }
    bool isClaimed() const { return claimed; }
    // The layer's own handler in the touch dispatcher takes the touch as claimed (the events
    // of its moves and end come here); one already claimed is logged and left as it is.
    void claimTouch(cocos2d::CCTouch* touch);

    void runActionOnItems(cocos2d::CCFiniteTimeAction* action);
    // Item k (from the first child, or from the last with reverse) waits delay x k seconds.
    void runActionOnItemsDelayed(float delay, bool reverse, cocos2d::CCFiniteTimeAction* action);
    void stopItemActions();
    // The node takes the place, position and order of the item at index; the old item goes.
    void replaceItem(unsigned int index, cocos2d::CCNode* node);
    // Vertical lists: the node joins the list at index (the end at most); the items before it
    // keep their place on screen, those from index on move down to make room.
    void insertItem(unsigned int index, cocos2d::CCNode* node);
    // The collected quest slot at index lights up, fades, pops its rewards and leaves after
    // 1.4 s; the slots above it slide down into the gap.
    void removeSolvedItem(unsigned int index);
    // Vertical: moves the list by the least that shows the node (inside an item) whole; a node
    // taller than the view shows its bottom.
    void scrollToShow(cocos2d::CCNode* node);
    // Called when the last slot has been removed by removeSolvedItem (the quest screen closes).
    void setLastItemRemovedHandler(std::function<void()> handler) { lastItemRemoved = std::move(handler); }

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    // Over the view the wheel moves the list along its axis (to its ends at most) and is
    // taken, also when the content fits; a list under a finger leaves it alone.
    cocos2d::CCWheelAnswer wheelScrolled(const cocos2d::CCPoint& worldPoint, float notches) override;

    void update(cocos2d::ccTime dt) override;
    void visit() override;

private:
    CCScrollLayer() = default;
    bool initWithItems(float viewWidth, float viewHeight, int orientation, bool clip, int spacing,
                       std::vector<cocos2d::CCNode*> const& items, cocos2d::CCPoint const& offset,
                       cocos2d::CCSize const& extraSize);
    void layout(std::vector<cocos2d::CCNode*> const& items, cocos2d::CCPoint const& offset,
                cocos2d::CCSize const& extraSize);
    // The layer takes the view's size (the content's where none was given), the container
    // the content's; returns the layer's height.
    float fitSizes();
    void addScrollbar();
    void removeScrollbar();
    bool contentFits();
    // The scrollbar's thumb for the container at y.
    void placeThumb(float containerY);
    // The container's position along the list's axis where the list's end meets the view's.
    float lowestPosition();
    // Moves the container along the list's axis to `at`, kept within the list's ends.
    void placeContainer(float at);
    void setRewardMenusEnabled(bool on);
    void onSolvedItemRemoved(cocos2d::CCNode* removedSize);
    cocos2d::CCPoint touchPoint(cocos2d::CCTouch* touch);

    float viewWidth = 0;
    float viewHeight = 0;
    int orientation = kVertical;
    bool clip = false;
    int spacing = 0;
    cocos2d::CCNode* container = nullptr;
    float contentWidth = 0;
    float contentHeight = 0;
    // The layout's shift of every item along x.
    float offsetX = 0;
    int touchPriority = kDefaultTouchPriority;
    cocos2d::CCPoint lastTouch;
    // The coasting of each axis (scrollmotion/scroll_motion.h).
    ScrollMotion motionX;
    ScrollMotion motionY;
    bool touching = false;
    bool claimed = false;
    bool claiming = false;
    float dragStart = 0;
    cocos2d::CCSprite* thumb = nullptr;
    float barInsetTop = 0;
    float barInsetBottom = 0;
    std::vector<int> slideCounts;
    std::vector<float> slideDistances;
    cocos2d::CCSize lastRemovedSize;
    std::function<void()> lastItemRemoved;
    // Slots (and their sizes) waiting for the end of their solved animation, retained.
    std::vector<std::pair<cocos2d::CCNode*, cocos2d::CCNode*>> pendingRemovals;
};

}  // namespace util
