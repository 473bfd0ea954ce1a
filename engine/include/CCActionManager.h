#pragma once
#include <unordered_map>
#include <vector>

#include "CCObject.h"

namespace cocos2d {

class CCAction;
class CCNode;

// Steps every running action once per frame (it is itself an update target of
// the scheduler, priority 0). Targets and actions are retained while running.
// Actions of one target run in the order they were added; removing actions or
// targets from inside an action is safe.
class CCActionManager : public CCObject {
public:
    static CCActionManager* sharedManager();
    static void purgeSharedManager();
    ~CCActionManager() override;

    // Starts the action on the target; paused targets do not step their actions.
    void addAction(CCAction* action, CCNode* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(CCObject* target);
    void removeAction(CCAction* action);
    void removeActionByTag(int tag, CCObject* target);
    CCAction* getActionByTag(int tag, CCObject* target);
    unsigned int numberOfRunningActionsInTarget(CCObject* target);
    void pauseTarget(CCObject* target);
    void resumeTarget(CCObject* target);

    void update(ccTime dt) override;

private:
    CCActionManager();

    struct Element {
        CCObject* target;
        std::vector<CCAction*> actions;
        bool paused;
        bool dead;
    };
    Element* find(const CCObject* target);
    void removeActionAtIndex(Element* element, size_t index);
    void dropElementIfEmpty(Element* element);
    void deleteElement(Element* element);

    std::vector<Element*> m_elements;  // in order of first action
    std::unordered_map<const CCObject*, Element*> m_index;
    Element* m_pCurrent;
    bool m_bLocked;
    std::vector<Element*> m_dead;
};

}  // namespace cocos2d
