#pragma once
// The built-in commands of animation scripts.
#include <string>
#include <vector>

#include "zkutil/engine/animationscript.h"

namespace cocos2d {
class CCAnimation;
}

namespace zkutil {

extern const char* const CMD_FRAME;
extern const char* const CMD_FRAME_DELAY;
extern const char* const CMD_DELAY;
extern const char* const CMD_FLIP_X;
extern const char* const CMD_FLIP_Y;
extern const char* const CMD_NEXT;
extern const char* const CMD_PLAY;
extern const char* const CMD_ECHO;
extern const char* const CMD_END;

// Consecutive "frame:", "frame-delay:" and bare "<name>.png" lines; plays their frames.
class AnimationScript_Animation : public AnimationScriptItem {
public:
    explicit AnimationScript_Animation(AnimationScriptSequence const* sequence);
    ~AnimationScript_Animation() override;
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    cocos2d::CCAction* createAction() override;
    cocos2d::CCAnimation* getAnimation() const { return m_animation; }

    // True for lines that belong to a frame animation.
    static bool isFrameLine(const std::string& line);

private:
    cocos2d::CCAnimation* m_animation;
};

// Waits min + r * (max - min) seconds, r drawn when the wait starts.
class AnimationScript_Delay : public AnimationScriptItem {
public:
    using AnimationScriptItem::AnimationScriptItem;
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    cocos2d::CCAction* createAction() override;
    float getMin() const { return m_min; }
    float getMax() const { return m_max; }

private:
    float m_min = 0;
    float m_max = 0;
};

// "flip_x" or "flip_y" with an optional 0 or 1 (default 1).
class AnimationScript_Flip : public AnimationScriptItem {
public:
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    bool getFlag() const { return m_flag; }

protected:
    AnimationScript_Flip(AnimationScriptSequence const* sequence, const char* keyword, const char* assertion)
        : AnimationScriptItem(sequence), m_keyword(keyword), m_assertion(assertion)
    {
    }
    bool m_flag = true;

private:
    const char* m_keyword;
    const char* m_assertion;
};

class AnimationScript_FlipX : public AnimationScript_Flip {
public:
    explicit AnimationScript_FlipX(AnimationScriptSequence const* sequence);
    cocos2d::CCAction* createAction() override;
};

class AnimationScript_FlipY : public AnimationScript_Flip {
public:
    explicit AnimationScript_FlipY(AnimationScriptSequence const* sequence);
    cocos2d::CCAction* createAction() override;
};

// Consecutive "next:" lines: a jump to one of the named sequences, chosen by weight.
class AnimationScript_Next : public AnimationScriptItem {
public:
    struct NextItem {
        std::string name;
        float weight;
    };

    using AnimationScriptItem::AnimationScriptItem;
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    void run(AnimationScriptDelegateAction* action) override;
    const std::vector<NextItem>& getNextItems() const { return m_nextItems; }

private:
    std::vector<NextItem> m_nextItems;
};

// Keeps a sound name; reaching it only ends the frame.
class AnimationScript_Sound : public AnimationScriptItem {
public:
    using AnimationScriptItem::AnimationScriptItem;
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    const std::string& getSound() const { return m_sound; }

private:
    std::string m_sound;
};

// Keeps its text (a debugging aid); reaching it only ends the frame.
class AnimationScript_Echo : public AnimationScriptItem {
public:
    using AnimationScriptItem::AnimationScriptItem;
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    const std::string& getText() const { return m_text; }

private:
    std::string m_text;
};

// Ends the running delegate action.
class AnimationScript_End : public AnimationScriptItem {
public:
    using AnimationScriptItem::AnimationScriptItem;
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    void run(AnimationScriptDelegateAction* action) override;
};

// Puts the built-in commands into the registry's table.
void registerBuiltinAnimationScriptCommands(AnimationScriptRegistry::Commands& commands);

}  // namespace zkutil
