/*
 * Builds the demo's two scenes and the layers that react to input. mainScene() lays out sprites,
 * labels, a text field and a menu, then adds an InputLayer that moves a marker to each touch and
 * opens the keyboard. The menus call MenuTarget, which fades from one scene to a newly built other
 * one, or ends the director. The sprite frames are fetched by name, so loadSheet() has to succeed
 * before a scene is built.
 */
#include "demo_scene.h"

#include <cstdio>

namespace demo {

using namespace cocos2d;

namespace {

const char* const kFont = "";

// Declared early because MenuTarget::onFade() uses it, while its definition needs MenuTarget and
// button().
CCScene* secondScene();

// Logs every touch, the keypad keys and the text field's name when its keyboard closes; a tap on
// the text field opens the keyboard.
class InputLayer : public CCLayer, public CCTextFieldDelegate {
public:
    // The field and marker are stored without being retained: the scene that also holds this layer
    // owns them. Either may be null, and report() then skips it. The returned layer is
    // autoreleased, so the caller must add it to a parent to keep it.
    static InputLayer* create(CCTextFieldTTF* field, CCSprite* marker)
    {
        InputLayer* layer = new InputLayer();
        layer->init();
        layer->m_field = field;
        if (field) field->setDelegate(layer);
        layer->m_marker = marker;
        layer->setIsTouchEnabled(true);
        layer->setIsKeypadEnabled(true);
        layer->autorelease();
        return layer;
    }

    void ccTouchesBegan(CCSet* touches, CCEvent*) override { report("began", touches, true); }
    void ccTouchesMoved(CCSet* touches, CCEvent*) override { report("moved", touches, false); }
    void ccTouchesEnded(CCSet* touches, CCEvent*) override { report("ended", touches, false); }
    void ccTouchesCancelled(CCSet* touches, CCEvent*) override { report("cancelled", touches, false); }
    void keyBackClicked() override { CCLog("demo: back key"); }
    void keyMenuClicked() override { CCLog("demo: menu key"); }
    // Returning false lets the field close its keyboard; true would refuse.
    bool onTextFieldDetachWithIME(CCTextFieldTTF* sender) override
    {
        CCLog("demo: name \"%s\"", sender->getString());
        return false;
    }

private:
    // Turns each touch from view coordinates, with y down, into the engine's, with y up. With
    // several touches the marker ends at the last one in the set. The keyboard opens only for a
    // touch that begins inside the field, so a drag across it has no effect. The field's box is in
    // its parent's space, which matches the touch point because the parent is the scene itself.
    void report(const char* phase, CCSet* touches, bool began)
    {
        for (CCSetIterator it = touches->begin(); it != touches->end(); ++it) {
            CCTouch* touch = static_cast<CCTouch*>(*it);
            const CCPoint p = CCDirector::sharedDirector()->convertToGL(touch->locationInView(touch->view()));
            CCLog("demo: touch %s at (%.1f, %.1f)", phase, p.x, p.y);
            if (m_marker) m_marker->setPosition(p);
            if (began && m_field && CCRect::CCRectContainsPoint(m_field->boundingBox(), p)) {
                m_field->attachWithIME();
            }
        }
    }

    CCTextFieldTTF* m_field = nullptr;
    CCSprite* m_marker = nullptr;
};

// The menu's actions.
class MenuTarget : public CCLayer {
public:
    void onFade(CCObject*)
    {
        CCLog("demo: fade");
        // The next scene is built anew at each change, so nothing typed or moved in the old one
        // carries over.
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, secondScene()));
    }
    void onBack(CCObject*)
    {
        CCLog("demo: back");
        CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration(1.0f, mainScene()));
    }
    void onQuit(CCObject*)
    {
        CCLog("demo: quit");
        CCDirector::sharedDirector()->end();
    }
};

// Makes an item from two sprites of the same frame, since a node can have one parent only; the
// pressed one is tinted darker. The label is a child of the item, so it moves with it, and z order
// 1 puts it above both pictures. On the 128 by 40 button it is centred at (64, 20).
CCMenuItemSprite* button(const char* text, CCObject* target, SEL_MenuHandler selector)
{
    CCSprite* normal = CCSprite::spriteWithSpriteFrameName("button");
    CCSprite* selected = CCSprite::spriteWithSpriteFrameName("button");
    selected->setColor(ccc3(180, 140, 90));
    CCMenuItemSprite* item = CCMenuItemSprite::itemFromNormalSprite(normal, selected, target, selector);
    CCLabelTTF* label = CCLabelTTF::labelWithString(text, kFont, 18);
    label->setColor(ccc3(60, 30, 10));
    label->setPosition(CCPoint(item->getContentSize().width / 2, item->getContentSize().height / 2));
    item->addChild(label, 1);
    return item;
}

CCScene* secondScene()
{
    CCScene* scene = CCScene::node();
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    scene->addChild(CCLayerColor::layerWithColor(ccc4(60, 30, 40, 255)));
    CCLabelTTF* title = CCLabelTTF::labelWithString("The second scene", kFont, 26);
    title->setPosition(CCPoint(win.width / 2, win.height * 0.65f));
    scene->addChild(title);
    MenuTarget* target = new MenuTarget();
    target->init();
    scene->addChild(target);
    // Gives up the reference from new. The scene now owns the target and keeps it alive beside the
    // menu that calls it.
    target->release();
    // The null pointer ends the variable argument list and must stay last.
    CCMenu* menu = CCMenu::menuWithItems(button("Back", target, menu_selector(MenuTarget::onBack)), nullptr);
    menu->setPosition(CCPoint(win.width / 2, win.height * 0.35f));
    scene->addChild(menu);
    return scene;
}

}  // namespace

CCScene* mainScene()
{
    CCScene* scene = CCScene::node();
    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    scene->addChild(CCLayerColor::layerWithColor(ccc4(30, 40, 60, 255)), -1);

    CCLabelTTF* title = CCLabelTTF::labelWithString("Kelmora engine demo", kFont, 26);
    title->setPosition(CCPoint(win.width / 2, win.height - 24));
    // Starts transparent, so the title is not seen at full strength before the fade begins.
    title->setOpacity(0);
    title->runAction(CCFadeIn::actionWithDuration(1.5f));
    scene->addChild(title);

    CCLabelTTF* text = CCLabelTTF::labelWithString(
        "A sprite sheet drawn at start, text from FreeType with wrapping, a menu and a fade.", CCSize(180, 0),
        CCTextAlignmentLeft, kFont, 14);
    // Anchored at its top left corner, so wrapped lines grow downwards from a fixed top edge.
    text->setAnchorPoint(CCPoint(0, 1));
    text->setPosition(CCPoint(16, win.height - 56));
    scene->addChild(text);

    CCLabelTTF* cjk = CCLabelTTF::labelWithString("城镇 · 町 · 마을", kFont, 20);
    cjk->setAnchorPoint(CCPoint(0, 0.5f));
    cjk->setColor(ccc3(255, 220, 120));
    cjk->setPosition(CCPoint(16, win.height - 150));
    scene->addChild(cjk);

    CCTextFieldTTF* field = CCTextFieldTTF::textFieldWithPlaceHolder("Tap to name the town", CCSize(180, 0),
                                                                     CCTextAlignmentLeft, kFont, 16);
    field->setAnchorPoint(CCPoint(0, 0.5f));
    field->setPosition(CCPoint(16, win.height - 185));
    field->setMaxLength(19);
    scene->addChild(field);

    const char* names[] = {"house", "tree", "flag0"};
    for (int i = 0; i < 3; ++i) {
        CCSprite* s = CCSprite::spriteWithSpriteFrameName(names[i]);
        // Centres fall at x = 48, 120 and 192; with frames 64 points wide, a step of 72 leaves
        // gaps of 8.
        s->setPosition(CCPoint(48 + 72.f * i, 48));
        scene->addChild(s);
        if (i == 2) {
            // Two frames of 0.25 seconds make a wave of half a second. The false argument leaves
            // the last frame showing instead of restoring the first at each round.
            CCAnimation* wave = CCAnimation::animation();
            wave->setDelay(0.25f);
            wave->addFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("flag0"));
            wave->addFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("flag1"));
            s->runAction(CCRepeatForever::actionWithAction(CCAnimate::actionWithAnimation(wave, false)));
        }
        if (i == 1) {
            // The turns of 8 and -8 degrees cancel out, so the tree sways without drifting. The
            // cast is needed because the sequence comes back as a more general action type than
            // the repeat takes.
            s->runAction(CCRepeatForever::actionWithAction(static_cast<CCActionInterval*>(CCSequence::actions(
                CCRotateBy::actionWithDuration(1.f, 8.f), CCRotateBy::actionWithDuration(1.f, -8.f), nullptr))));
        }
    }

    MenuTarget* target = new MenuTarget();
    target->init();
    scene->addChild(target);
    target->release();
    CCMenu* menu = CCMenu::menuWithItems(button("Fade", target, menu_selector(MenuTarget::onFade)),
                                         button("Quit", target, menu_selector(MenuTarget::onQuit)), nullptr);
    menu->alignItemsVerticallyWithPadding(10);
    menu->setPosition(CCPoint(win.width - 80, win.height / 2 - 20));
    scene->addChild(menu);

    CCSprite* marker = CCSprite::spriteWithSpriteFrameName("dot");
    marker->setPosition(CCPoint(win.width / 2, win.height / 2));
    marker->setColor(ccc3(255, 80, 80));
    // z order 5 keeps the marker above the other children, which have lower orders.
    scene->addChild(marker, 5);

    // Comes last because it needs both the field and the marker.
    scene->addChild(InputLayer::create(field, marker));
    return scene;
}

}  // namespace demo
