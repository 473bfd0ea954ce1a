#pragma once
// The enter key (Return in a window, while no text field has the keyboard): the top-most
// dialog takes it as its default answer.

namespace cocos2d {

enum CCEnterKeyAnswer {
    kCCEnterKeyPass,     // not the node's: the nodes drawn below it are asked
    kCCEnterKeyTaken,    // the node answered (a dialog's ok)
    kCCEnterKeyBlocked,  // nothing below the node hears it (a modal screen without a default)
};

// A node that hears the enter key derives from this as well.
class CCEnterKeyTarget {
public:
    virtual ~CCEnterKeyTarget() = default;
    virtual CCEnterKeyAnswer enterKeyPressed() = 0;
};

// The visible nodes of the director's notification node, then of the running scene, are asked
// from the one drawn last until an enter-key target takes or blocks the key. True when one
// took it.
bool ccDispatchEnterKey();

}  // namespace cocos2d
