/*
 * Keeps two sets of highlighted ids and passes changes on to the buttons through an installed
 * switch function. Adding an id switches its buttons on at once, even if it was already in the
 * set. Without a root node or a switch function the sets still change, but no button is touched.
 */
#include "game/buttonhandler.h"

#include <vector>

namespace game {

ButtonHandler buttonHandler;

namespace {
ButtonHandler::ButtonSwitch g_buttonSwitch = nullptr;
}

void ButtonHandler::setButtonSwitch(ButtonSwitch fn)
{
    // Installing the function switches nothing by itself; ids added earlier are not replayed.
    g_buttonSwitch = fn;
}

void ButtonHandler::setRootNode(cocos2d::CCObject* node)
{
    rootNode.set(node);
}

void ButtonHandler::addHighlight(std::string const& id)
{
    normalIds.insert(id);
    switchButtons(true, id);
}

void ButtonHandler::addPersistentHighlight(std::string const& id)
{
    persistentIds.insert(id);
    switchButtons(true, id);
}

void ButtonHandler::removeHighlight(std::string const& id)
{
    normalIds.erase(id);
    // The id is already erased from its own set, so this test can only find it in the other one.
    if (!isHighlighted(id)) {
        switchButtons(false, id);
    }
}

void ButtonHandler::removePersistentHighlight(std::string const& id)
{
    persistentIds.erase(id);
    if (!isHighlighted(id)) {
        switchButtons(false, id);
    }
}

bool ButtonHandler::isHighlighted(std::string const& id) const
{
    return persistentIds.count(id) > 0 || normalIds.count(id) > 0;
}

void ButtonHandler::clearHighlights()
{
    // A walk may reach code that asks the sets again: walk a copy, then empty.
    std::vector<std::string> const ids(normalIds.begin(), normalIds.end());
    for (std::string const& id : ids) {
        switchButtons(false, id);
    }
    // Emptied after the walk, so code reached from it still finds these ids highlighted.
    normalIds.clear();
}

void ButtonHandler::clearPersistentHighlights()
{
    std::vector<std::string> const ids(persistentIds.begin(), persistentIds.end());
    for (std::string const& id : ids) {
        switchButtons(false, id);
    }
    persistentIds.clear();
}

void ButtonHandler::setButtonsHighlighted(bool on, cocos2d::CCObject* node, std::string const& id)
{
    if (node && g_buttonSwitch) {
        g_buttonSwitch(on, node, id);
    }
}

void ButtonHandler::switchButtons(bool on, std::string const& id)
{
    setButtonsHighlighted(on, getRootNode(), id);
}

}  // namespace game
