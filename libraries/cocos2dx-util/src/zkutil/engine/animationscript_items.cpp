/*
 * Turns the lines of an animation script into items that play them. A parse call starts at its
 * item's own line, takes what belongs to it and leaves the iterator on the first line it did not
 * take, where the next item can begin. Arguments are read through Args, whose failed reads keep
 * the defaults set beforehand. At play time an item either hands out a cocos2d action (frames,
 * delay, flips) or steers the running delegate action (next, end). The registration function at
 * the end ties the keywords to the factories of these classes.
 */
#include "zkutil/engine/animationscript_items.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCPlatformMacros.h"
#include "CCSpriteFrameCache.h"
#include "zkutil/rand.h"
#include "zkutil/strutil.h"

namespace zkutil {

const char* const CMD_FRAME = "frame:";
const char* const CMD_FRAME_DELAY = "frame-delay:";
const char* const CMD_DELAY = "delay:";
const char* const CMD_FLIP_X = "flip_x";
const char* const CMD_FLIP_Y = "flip_y";
const char* const CMD_NEXT = "next:";
const char* const CMD_PLAY = "sound:";
const char* const CMD_ECHO = "echo:";
const char* const CMD_END = "end";

namespace {

const float kDefaultFrameDelay = 0.05f;
// One frame line repeats its frame at most this often (a long duration over a tiny delay
// must not fill memory).
const int kMaxFrameRepeats = 10000;

// A reader over the text after a keyword, numbers in the C locale.
class Args {
public:
    // A new stream takes the global locale; under one with a decimal comma, "0.5" would stop being
    // read at the dot.
    explicit Args(const std::string& text) : m_in(text) { m_in.imbue(std::locale::classic()); }
    bool word(std::string& out) { return static_cast<bool>(m_in >> out); }
    // Leaves out alone when no number follows.
    template <class T>
    bool number(T& out)
    {
        // Reads into a local first, because a failed stream extraction writes 0 to its target and
        // would wipe the caller's default.
        T value = 0;
        if (!(m_in >> value)) {
            return false;
        }
        out = value;
        return true;
    }
    bool atEnd()
    {
        // Trailing blanks are consumed first: eof() turns true only once a read has run into the
        // end, so "delay: 2 " would otherwise seem to hold a second number.
        m_in >> std::ws;
        return m_in.eof();
    }
    std::string rest()
    {
        std::string text;
        // With '\0' as the delimiter the whole remainder is taken, inner blanks included, where
        // word() would stop at the first blank.
        std::getline(m_in, text, '\0');
        return StrUtil::trim(text);
    }

private:
    std::istringstream m_in;
};

std::string afterKeyword(const std::string& line, const char* keyword)
{
    // Cuts by length without comparing, so the line must already be known to start with the
    // keyword.
    return line.substr(std::string(keyword).size());
}

std::string firstWord(const std::string& line)
{
    std::string word;
    Args(line).word(word);
    return word;
}

int repeatsFor(float duration, float delay)
{
    // Written as a negation so that NaN is caught along with zero and negative delays.
    if (!(delay > 0)) {
        return 1;
    }
    // In float, as the values were written: 0.3 / 0.1 makes 3 frames.
    const float ratio = duration / delay;
    if (!(ratio >= 1)) {
        return 1;
    }
    // The cap is applied before the cast, since converting a float beyond the range of int is
    // undefined. Fractions are dropped: 0.12 over a delay of 0.05 gives 2.4, so 2 frames.
    return ratio >= kMaxFrameRepeats ? kMaxFrameRepeats : static_cast<int>(ratio);
}

}  // namespace

// ---- frame animation

AnimationScript_Animation::AnimationScript_Animation(AnimationScriptSequence const* sequence)
    : AnimationScriptItem(sequence), m_animation(new cocos2d::CCAnimation())
{
    m_animation->init();
    m_animation->setDelay(kDefaultFrameDelay);
}

AnimationScript_Animation::~AnimationScript_Animation()
{
    // Gives back the reference that new created in the constructor.
    m_animation->release();
}

bool AnimationScript_Animation::isFrameLine(const std::string& line)
{
    if (StrUtil::startsWith(line, CMD_FRAME) || StrUtil::startsWith(line, CMD_FRAME_DELAY)) {
        return true;
    }
    // The registry is asked first, so that a command whose first word happens to end in ".png" is
    // not taken for a bare frame.
    return !AnimationScriptRegistry::sharedRegistry().findCommand(line) && StrUtil::endsWith(firstWord(line), ".png");
}

AnimationScriptItem* AnimationScript_Animation::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    cocos2d::CCSpriteFrameCache* cache = cocos2d::CCSpriteFrameCache::sharedSpriteFrameCache();
    for (; it != end && isFrameLine(*it); ++it) {
        const std::string& line = *it;
        if (StrUtil::startsWith(line, CMD_FRAME_DELAY)) {
            // One delay holds for the whole animation and the repeats are computed from it, so
            // changing it after frames were added would alter how long those frames last.
            if (m_animation->getFrames()->count() != 0) {
                m_sequence->getScript()->fail("\"" + line + "\" follows frames (it must come before them)");
                continue;
            }
            // Starts from the current delay, which therefore stays when the line has no readable
            // number.
            float delay = m_animation->getDelay();
            Args(afterKeyword(line, CMD_FRAME_DELAY)).number(delay);
            m_animation->setDelay(delay);
            continue;
        }
        // A bare line has no keyword to cut, so its first word is already the frame name.
        Args args(StrUtil::startsWith(line, CMD_FRAME) ? afterKeyword(line, CMD_FRAME) : line);
        std::string name;
        if (!args.word(name)) {
            continue;
        }
        cocos2d::CCSpriteFrame* frame = cache->findSpriteFrame(name.c_str());
        // A name missing from the cache adds nothing, so the sprite frames must be loaded before
        // the script is parsed.
        if (!frame) {
            continue;
        }
        float duration = 0;
        // A duration is expressed by repeating the frame: "a.png 0.2" at the default delay of 0.05
        // adds it 4 times. Without a duration it is added once.
        const int repeats = args.number(duration) ? repeatsFor(duration, m_animation->getDelay()) : 1;
        for (int i = 0; i < repeats; ++i) {
            m_animation->addFrame(frame);
        }
    }
    // Null when no frame was collected, for example when none of the names was in the cache; the
    // lines are consumed all the same.
    return m_animation->getFrames()->count() > 0 ? this : nullptr;
}

cocos2d::CCAction* AnimationScript_Animation::createAction()
{
    // False keeps the last frame on the sprite instead of restoring the one shown before the
    // animation.
    return cocos2d::CCAnimate::actionWithAnimation(m_animation, false);
}

// ---- delay

AnimationScriptItem* AnimationScript_Delay::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    CCAssert(StrUtil::startsWith(*it, CMD_DELAY), "StrUtil::startsWith(*it, CMD_DELAY)");
    Args args(afterKeyword(*it, CMD_DELAY));
    args.number(m_min);
    // With a single number the range collapses to a fixed wait: "delay: 2" gives 2 to 2, "delay: 1
    // 3" gives 1 to 3.
    m_max = m_min;
    if (!args.atEnd()) {
        args.number(m_max);
    }
    ++it;
    return this;
}

cocos2d::CCAction* AnimationScript_Delay::createAction()
{
    // nextFloat may round up to 1; the wait stays below the maximum.
    const float r = std::fmin(viewRand.nextFloat(), std::nextafter(1.0f, 0.0f));
    // For a range of 1 to 3, r = 0.25 waits 1 + 0.25 * 2 = 1.5 seconds.
    return cocos2d::CCDelayTime::actionWithDuration(m_min + r * (m_max - m_min));
}

// ---- flips

AnimationScriptItem* AnimationScript_Flip::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    CCAssert(StrUtil::startsWith(*it, m_keyword), m_assertion);
    // The bare keyword means flipped; "flip_x 0" turns the flip off, and any other integer turns
    // it on.
    int value = 1;
    Args(afterKeyword(*it, m_keyword)).number(value);
    m_flag = value != 0;
    ++it;
    return this;
}

AnimationScript_FlipX::AnimationScript_FlipX(AnimationScriptSequence const* sequence)
    : AnimationScript_Flip(sequence, CMD_FLIP_X, "StrUtil::startsWith(*it, CMD_FLIP_X)")
{
}

cocos2d::CCAction* AnimationScript_FlipX::createAction()
{
    return cocos2d::CCFlipX::actionWithFlipX(m_flag);
}

AnimationScript_FlipY::AnimationScript_FlipY(AnimationScriptSequence const* sequence)
    : AnimationScript_Flip(sequence, CMD_FLIP_Y, "StrUtil::startsWith(*it, CMD_FLIP_Y)")
{
}

cocos2d::CCAction* AnimationScript_FlipY::createAction()
{
    return cocos2d::CCFlipY::actionWithFlipY(m_flag);
}

// ---- next

AnimationScriptItem* AnimationScript_Next::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    // Takes the whole run of lines into one item, because the weights have meaning only relative
    // to each other.
    for (; it != end && StrUtil::startsWith(*it, CMD_NEXT); ++it) {
        Args args(afterKeyword(*it, CMD_NEXT));
        // A jump without a weight counts as 1, so "next: a 3" followed by "next: b" picks a three
        // times out of four.
        NextItem next{std::string(), 1.0f};
        args.word(next.name);
        if (!args.atEnd()) {
            args.number(next.weight);
        }
        m_nextItems.push_back(next);
    }
    return this;
}

void AnimationScript_Next::run(AnimationScriptDelegateAction* action)
{
    CCAssert(m_nextItems.size() > 0, "next_items.size() > 0");
    float total = 0;
    for (const NextItem& next : m_nextItems) {
        total += next.weight;
    }
    CCAssert(total > 0, "total > 0");
    // Picks a point on a line made of the weights laid end to end, then walks along it. With
    // weights 3 and 1, a draw of 0.5 gives x = 2, within the first; 0.9 gives 3.6, which leaves
    // 0.6 for the second.
    float x = total * viewRand.nextFloat();
    for (const NextItem& next : m_nextItems) {
        if (x <= next.weight) {
            // The name is looked up at the jump, not while parsing, so a line may name a sequence
            // that comes later in the script.
            action->setSequence(m_sequence->getScript()->getSequence(next.name));
            return;
        }
        x -= next.weight;
    }
    // Rounding left a share beyond the last jump: that one is taken.
    action->setSequence(m_sequence->getScript()->getSequence(m_nextItems.back().name));
}

// ---- sound, echo, end

AnimationScriptItem* AnimationScript_Sound::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    CCAssert(StrUtil::startsWith(*it, CMD_PLAY), "StrUtil::startsWith(*it, CMD_PLAY)");
    // Reads one word, so a sound name cannot contain blanks.
    Args(afterKeyword(*it, CMD_PLAY)).word(m_sound);
    if (m_sound.empty()) {
        // Must come before the iterator moves on, as the message quotes the current line.
        m_sequence->getScript()->fail("\"" + *it + "\" names no sound");
    }
    ++it;
    return this;
}

AnimationScriptItem* AnimationScript_Echo::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    CCAssert(StrUtil::startsWith(*it, CMD_ECHO), "StrUtil::startsWith(*it, CMD_ECHO)");
    m_text = Args(afterKeyword(*it, CMD_ECHO)).rest();
    ++it;
    return this;
}

AnimationScriptItem* AnimationScript_End::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    CCAssert(StrUtil::startsWith(*it, CMD_END), "StrUtil::startsWith(*it, CMD_END)");
    ++it;
    return this;
}

void AnimationScript_End::run(AnimationScriptDelegateAction* action)
{
    action->setDone();
}

void registerBuiltinAnimationScriptCommands(AnimationScriptRegistry::Commands& commands)
{
    // Both frame keywords lead to the same class, since a frame animation may open with either.
    // Bare ".png" lines have no entry here; isFrameLine recognises them.
    commands[CMD_FRAME] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_Animation>;
    commands[CMD_FRAME_DELAY] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_Animation>;
    commands[CMD_PLAY] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_Sound>;
    commands[CMD_FLIP_X] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_FlipX>;
    commands[CMD_FLIP_Y] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_FlipY>;
    commands[CMD_DELAY] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_Delay>;
    commands[CMD_NEXT] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_Next>;
    commands[CMD_ECHO] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_Echo>;
    commands[CMD_END] = &AnimationScriptRegistry::genericScriptItemFactory<AnimationScript_End>;
}

}  // namespace zkutil
