#pragma once
// Asks the visible nodes of a tree in the reverse of their drawing order (the node drawn last
// first) until one answers other than "pass".
#include <vector>

#include "CCDirector.h"
#include "CCNode.h"
#include "CCScene.h"

namespace cocos2d {

// `ask(node)` answers 0 to pass, anything else to end the walk with that answer. The children
// drawn above a node (last first) come before it, the children drawn below it after.
template <class Ask>
int askFromTop(CCNode* node, Ask& ask)
{
    if (!node || !node->getIsVisible()) {
        return 0;
    }
    std::vector<CCNode*> children;
    if (CCArray* array = node->getChildren()) {
        for (unsigned int i = 0; i < array->count(); ++i) {
            CCNode* child = static_cast<CCNode*>(array->objectAtIndex(i));
            child->retain();
            children.push_back(child);
        }
    }
    int answer = 0;
    size_t i = children.size();
    for (; i > 0 && answer == 0 && children[i - 1]->getZOrder() >= 0; --i) {
        answer = askFromTop(children[i - 1], ask);
    }
    if (answer == 0) {
        answer = ask(node);
    }
    for (; i > 0 && answer == 0; --i) {
        answer = askFromTop(children[i - 1], ask);
    }
    for (CCNode* child : children) {
        child->release();
    }
    return answer;
}

// The director's notification node first, then the running scene.
template <class Ask>
int askFromTopOfScreen(Ask& ask)
{
    CCDirector* director = CCDirector::sharedDirector();
    const int answer = askFromTop(director->getNotificationNode(), ask);
    return answer != 0 ? answer : askFromTop(director->getRunningScene(), ask);
}

}  // namespace cocos2d
