#pragma once
// Which button ids twinkle for attention. Quest rewards, building unlocks and the HUD add ids;
// a normal highlight ends when its button is pressed, a persistent one only when removed. The
// buttons themselves live in the interface, which finds them by id below one root node.
#include <set>
#include <string>

#include "CCWeakRef.h"

namespace game {

class ButtonHandler {
public:
    // Switches the buttons with an id below a node on or off (the interface's tree walk). Nodes
    // are passed as engine objects: the model does not know the scene graph.
    typedef void (*ButtonSwitch)(bool on, cocos2d::CCObject* node, std::string const& id);

    ButtonHandler() = default;
    virtual ~ButtonHandler() = default;
    ButtonHandler(ButtonHandler const&) = delete;
    ButtonHandler& operator=(ButtonHandler const&) = delete;

    // The node under which buttons are searched; not retained, and forgotten when it is deleted.
    void setRootNode(cocos2d::CCObject* node);
    cocos2d::CCObject* getRootNode() const { return rootNode.get(); }

    void addHighlight(std::string const& id);
    void addPersistentHighlight(std::string const& id);
    // Erases the id from that set; the buttons go dark unless the other set still holds it.
    void removeHighlight(std::string const& id);
    void removePersistentHighlight(std::string const& id);
    bool isHighlighted(std::string const& id) const;
    // Switches off the buttons of every id of that set, then empties it.
    void clearHighlights();
    void clearPersistentHighlights();

    std::set<std::string> const& getHighlights() const { return normalIds; }
    std::set<std::string> const& getPersistentHighlights() const { return persistentIds; }

    // The tree walk; nothing until the interface installs one (no button exists before).
    void setButtonsHighlighted(bool on, cocos2d::CCObject* node, std::string const& id);
    static void setButtonSwitch(ButtonSwitch fn);

private:
    void switchButtons(bool on, std::string const& id);

    cocos2d::CCWeakRef<cocos2d::CCObject> rootNode;
    std::set<std::string> persistentIds;
    std::set<std::string> normalIds;
};

// The one registry of the program.
extern ButtonHandler buttonHandler;

}  // namespace game
