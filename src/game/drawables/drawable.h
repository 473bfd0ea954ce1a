#pragma once
// The base of every map object's look: the engine nodes of the view, the isometric place and
// depth of the object, its selection shape and a row of status icons above it, with short-lived
// volatile icons shown one after another.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CCGeometry.h"
#include "CCNode.h"
#include "game/map/idrawable.h"

namespace cocos2d {
class CCAction;
class CCSprite;
}  // namespace cocos2d

namespace game {
class Theme;

namespace map {
class BuildingClass;
class MapObject;
}  // namespace map

namespace drawables {

class SelectionShape;

class Drawable : public IDrawable {
public:
    // The node is not made yet.
    explicit Drawable(map::MapObject* object);
    ~Drawable() override;

    // The object's drawable when it is one of these (the model's stand-ins are not); made on demand.
    static Drawable* of(map::MapObject* object);

    // ---- what the model calls ----
    void update(float dt) override {}
    // Forgets the object and stops every action of the node and its descendants.
    void detach() override;
    // Places the root node at the screen point of the map position (x, y), then the depth.
    void setPosition(float x, float y) override;
    void onTicketOpened(Ticket* ticket) override {}
    void onTicketClosed(Ticket* ticket) override {}

    // ---- view ----
    virtual void setIconsSuppressed(bool suppressed);
    bool areIconsSuppressed() const { return iconsSuppressed; }
    virtual unsigned short calculateZOrder();
    virtual void onZOrderChanged(int z) {}
    // Every sprite of the node and its descendants; at once for duration 0, else tinted or faded.
    virtual void setColor(unsigned char r, unsigned char g, unsigned char b, float duration);
    virtual void setOpacity(unsigned char opacity, float duration);
    virtual bool enableHighlightForPlacement(map::BuildingClass const* buildingClass) { return false; }
    virtual SelectionShape* getSelectionShape() const { return selectionShape; }
    // Called by the theme-switch loading: before the new theme's art loads, and after.
    virtual void onThemeDropped(Theme const* theme) {}
    virtual void onThemeChanged(Theme const* oldTheme, Theme const* newTheme) {}

    // The node, made on first use (anchor bottom centre).
    cocos2d::CCNode* getNode();
    cocos2d::CCNode* getExistingNode() const { return ownNode; }
    // The wrapper when set, else the node: what the scene graph holds and setPosition moves.
    cocos2d::CCNode* getRootNode();
    // Replaces the wrapper (null: none); the new one takes the old one's place in its parent.
    void setWrapperNode(cocos2d::CCNode* wrapper);
    cocos2d::CCNode* getWrapperNode() const { return wrapperNode; }
    // Not owned; shapes outlive their drawables.
    void setSelectionShape(SelectionShape* shape) { selectionShape = shape; }
    void setGroundLevel(bool on);
    bool isGroundLevel() const { return groundLevel; }
    unsigned short getZOrder() const { return zOrder; }
    void updateZOrder();
    // The union of the root node's and its descendants' content boxes (scale and rotation ignored).
    cocos2d::CCRect getBoundingBox();
    // What the node's visible sprites show (their trimmed frames, placed, scaled and rotated),
    // icons left out, in the node's coordinates; (0, 0, 0, 0) when nothing shows.
    cocos2d::CCRect getPictureBox();
    // The box a picture of the drawable is laid out by (menus, books): what it shows, else
    // its selection shape's box, else its node's; never empty.
    cocos2d::CCRect getPreviewBox();
    map::MapObject* getMapObject() const { return mapObject; }

    // ---- icons ----
    // A keyed icon in the row, ordered by key; replaces one of the same key. The alert badge
    // sits on the icon; bounce moves it up and down forever. Ignored while icons are suppressed.
    void addIcon(std::string const& key, cocos2d::CCNode* icon, bool alert, bool bounce);
    // The same with a sprite of that frame.
    void addIcon(std::string const& key, std::string const& frameName, bool alert, bool bounce);
    // Queues an icon shown beside the row at the next free 0.6 s tick; it ends its own life.
    void addVolatileIcon(cocos2d::CCNode* icon);
    // Takes the icon out of the row, leaving it where it was under the icon root; null without one.
    cocos2d::CCNode* takeIcon(std::string const& key);
    void removeIcon(std::string const& key);
    // The keyed icon of that node, and the node from the volatile queue.
    void removeIcon(cocos2d::CCNode* icon);
    bool hasIcons() const;
    bool hasIcon(std::string const& key) const;
    // A keyed icon shown on screen covers the point (world coordinates) where it is drawn now.
    bool iconCovers(cocos2d::CCPoint const& worldPoint) const;
    virtual cocos2d::CCPoint getIconPosition();
    float getIconsWidth() const;
    // Null until the first icon operation that needs it.
    cocos2d::CCNode* getIconRoot() const;
    size_t getVolatileQueueSize() const;
    // The 0.6 s timer of the volatile icons is scheduled.
    bool isVolatileTimerRunning();

    // ---- helpers for subclasses ----
    // Stores the object under "object" in an animation-script action; returns the action.
    static cocos2d::CCAction* prepareAnimationAction(Drawable* drawable, cocos2d::CCAction* action);
    static void runAnimationAction(cocos2d::CCAction* action, cocos2d::CCNode* target, Drawable* drawable);
    // The animation script of that name, else its numbered frames; mode 1 repeats.
    static void runAnimation(std::string const& name, cocos2d::CCNode* target, Drawable* drawable, float frameDelay,
                             int mode);

protected:
    virtual cocos2d::CCNode* createNode() = 0;
    virtual void onNodeCreated(cocos2d::CCNode* newNode) {}
    // Makes the icon root on first use (and the node, when it does not exist yet).
    void needIconNodes();
    void layoutIcons();
    // Timer of the volatile icons.
    void showNextVolatileIcon(float dt);

private:
    friend class VolatileIconNodeWrapper;
    // Every sprite of the node and its descendants; nothing without a node.
    void forEachSprite(std::function<void(cocos2d::CCSprite*)> const& fn);
    struct IconSet;

    map::MapObject* mapObject;
    SelectionShape* selectionShape;
    cocos2d::CCNode* ownNode;
    cocos2d::CCNode* wrapperNode;
    IconSet* icons;
    unsigned short zOrder;
    bool groundLevel;
    bool iconsSuppressed;
};

// Holds one volatile icon; when the icon removes itself, tells the drawable and goes too.
class VolatileIconNodeWrapper : public cocos2d::CCNode {
public:
    // Autoreleased; the wrapper takes the icon's size, anchor and position.
    static VolatileIconNodeWrapper* withNode(Drawable* drawable, cocos2d::CCNode* icon);
    void removeChild(cocos2d::CCNode* child, bool cleanup) override;

private:
    Drawable* drawable = nullptr;
};

}  // namespace drawables
}  // namespace game
