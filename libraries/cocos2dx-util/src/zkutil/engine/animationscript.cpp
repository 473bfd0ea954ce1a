/*
 * Turns animation text into named sequences of items and plays them on a node, item by item. A
 * lookup by name goes to the shared registry, which loads and parses the file on first use and
 * caches the outcome. Parsing passes one line iterator from sequence to sequence and down to the
 * items, and a recorded error makes the whole script fail. A delegate action then walks a
 * sequence, running the engine action an item makes until it is done. Sequences belong to their
 * script, so a delegate action holds a reference to the script.
 */
#include "zkutil/engine/animationscript.h"

#include <cctype>
#include <cmath>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCNode.h"
#include "CCPlatformMacros.h"
#include "zkutil/engine/animationscript_items.h"
#include "zkutil/strutil.h"

namespace zkutil {

namespace {

const char* const kDefaultSequenceName = "_default";

bool isComment(const std::string& line)
{
    // The line must not be empty, because its first character is read unchecked; splitLines tests
    // that first.
    return line[0] == '#' || (line.size() >= 3 && line[0] == '/');
}

// Lines end at "\n" or "\r"; each is trimmed; empty lines and comments are dropped.
AnimationScriptLines splitLines(const std::string& text)
{
    AnimationScriptLines lines;
    size_t start = 0;
    // With "a\r\nb" the passes start at 0, 2 and 3 and give "a", an empty line that is dropped,
    // and "b"; start is then 5, past the size of 4, and the loop ends.
    while (start <= text.size()) {
        size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        std::string line = StrUtil::trim(text.substr(start, stop - start));
        if (!line.empty() && !isComment(line)) {
            lines.push_back(line);
        }
        start = stop + 1;
    }
    return lines;
}

bool isHeaderLike(const std::string& line)
{
    // One bracket is enough, so a half-written header such as "[walk" reaches the error check in
    // the sequence's parse instead of being taken for a command.
    return line.front() == '[' || line.back() == ']';
}

}  // namespace

AnimationScriptItem* AnimationScriptItem::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    // Leaves the iterator alone and keeps nothing; createItem then deletes the item.
    return nullptr;
}

// ---- sequence

AnimationScriptSequence::AnimationScriptSequence(AnimationScript* script) : AnimationScriptItem(this), m_script(script)
{
}

AnimationScriptSequence::~AnimationScriptSequence() = default;

// The first header names this sequence, and the next one ends it without being consumed, so the
// following sequence starts on it. Commands ahead of the first header land in the same sequence
// that this header then names.
AnimationScriptItem* AnimationScriptSequence::parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end)
{
    const AnimationScriptRegistry& registry = AnimationScriptRegistry::sharedRegistry();
    while (it != end) {
        const std::string& line = *it;
        if (isHeaderLike(line)) {
            if (line.size() < 2 || line.front() != '[' || line.back() != ']') {
                m_script->fail("the header line \"" + line + "\" is not [NAME]");
                // Moving to the end stops this loop and also the one in createFromText, so nothing
                // after a bad header is parsed.
                it = end;
                break;
            }
            if (!m_name.empty()) {
                break;
            }
            std::string seqName = StrUtil::trim(line.substr(1, line.size() - 2));
            if (seqName.empty()) {
                m_script->fail("the header line \"" + line + "\" names no sequence");
                it = end;
                break;
            }
            m_name = seqName;
            ++it;
            continue;
        }
        // Guarantees progress: a line that no item moved past, an unknown command included, is
        // skipped here, or the loop would never end.
        AnimationScriptLineIterator before = it;
        AnimationScriptItem* item = registry.createItem(this, it, end);
        if (item) {
            m_items.emplace_back(item);
        }
        if (it == before) {
            ++it;
        }
    }
    return this;
}

cocos2d::CCAction* AnimationScriptSequence::createAction()
{
    return createDelegateAction(false);
}

AnimationScriptDelegateAction* AnimationScriptSequence::createDelegateAction(bool repeat) const
{
    // The action is autoreleased, so a caller that keeps it beyond the current pool must retain
    // it.
    auto* action = new AnimationScriptDelegateAction(const_cast<AnimationScriptSequence*>(this), repeat);
    action->autorelease();
    return action;
}

// ---- script

AnimationScript::AnimationScript(const std::string& name) : m_name(name)
{
}

AnimationScript::~AnimationScript()
{
    // The map owns the sequences; m_defaultSequence points to one of them and must not be deleted
    // separately.
    for (auto& kv : m_sequences) {
        delete kv.second;
    }
}

AnimationScript* AnimationScript::get(const std::string& name)
{
    return AnimationScriptRegistry::sharedRegistry().getScript(name);
}

void AnimationScript::fail(const std::string& reason)
{
    // Later errors are often consequences of the first, so only the first is reported.
    if (m_error.empty()) {
        m_error = reason;
    }
}

AnimationScript* AnimationScript::createFromText(const std::string& name, const std::string& text, std::string* error)
{
    // These lines die with this call, so an item must copy the text it wants to keep.
    AnimationScriptLines lines = splitLines(text);
    auto* script = new AnimationScript(name);
    AnimationScriptLineIterator it = lines.begin();
    // At least one sequence, so that every script has a default sequence.
    do {
        auto* sequence = new AnimationScriptSequence(script);
        sequence->parse(it, lines.end());
        // The first sequence becomes the default even when it is empty, so empty text still gives
        // a script with one sequence, "_default". Later ones are dropped when they have no items
        // or repeat a name: with two [walk] blocks the first wins. Errors found in a dropped one
        // still count, as they are stored in the script.
        if (!script->m_defaultSequence) {
            if (sequence->getName().empty()) {
                sequence->setName(kDefaultSequenceName);
            }
            script->m_defaultSequence = sequence;
            script->m_sequences[sequence->getName()] = sequence;
        } else if (sequence->getItems().empty() || script->m_sequences.count(sequence->getName())) {
            delete sequence;
        } else {
            script->m_sequences[sequence->getName()] = sequence;
        }
    } while (it != lines.end());
    // Every jump leads to a sequence of the script, with a chance to be taken.
    for (const auto& kv : script->m_sequences) {
        for (const auto& item : kv.second->getItems()) {
            // Jumps are checked only after all the text is parsed, so one may name a sequence
            // further down.
            const auto* next = dynamic_cast<const AnimationScript_Next*>(item.get());
            if (!next) {
                continue;
            }
            float total = 0;
            for (const AnimationScript_Next::NextItem& n : next->getNextItems()) {
                if (!script->m_sequences.count(n.name)) {
                    script->fail("sequence [" + kv.first + "] jumps to \"" + n.name + "\", which the script lacks");
                }
                // Written as a negated comparison so that NaN, which compares false with
                // everything, is rejected too.
                if (!(n.weight >= 0) || !std::isfinite(n.weight)) {
                    script->fail("sequence [" + kv.first + "] has a jump weight that is no number of at least 0");
                }
                total += n.weight;
            }
            // Weights 0 and 0 fail here, as does a jump item with no targets; 0 and 2 pass. Finite
            // weights whose sum overflows to infinity are rejected as well.
            if (!(total > 0) || !std::isfinite(total)) {
                script->fail("the jumps of sequence [" + kv.first + "] add up to no chance");
            }
        }
    }
    if (!script->m_error.empty()) {
        if (error) {
            *error = script->m_error;
        }
        // Drops the only reference, which destroys the script and the sequences in its map.
        script->release();
        return nullptr;
    }
    return script;
}

AnimationScriptSequence* AnimationScript::getSequence(const std::string& name) const
{
    auto found = m_sequences.find(name);
    CCAssert(found != m_sequences.end(), "sequences.find(name) != sequences.end()");
    return found->second;
}

AnimationScriptSequence* AnimationScript::findSequence(const std::string& name) const
{
    auto found = m_sequences.find(name);
    return found == m_sequences.end() ? nullptr : found->second;
}

// ---- registry

AnimationScriptRegistry::AnimationScriptRegistry()
{
    registerBuiltinAnimationScriptCommands(m_commands);
}

AnimationScriptRegistry::~AnimationScriptRegistry()
{
    purge();
}

AnimationScriptRegistry& AnimationScriptRegistry::sharedRegistry()
{
    // Built on the first call, so static initializers elsewhere can register commands regardless
    // of the order in which they run.
    static AnimationScriptRegistry registry;
    return registry;
}

namespace {
// The registry exists before the program's main code runs.
const AnimationScriptRegistry& g_registryAtStartup = AnimationScriptRegistry::sharedRegistry();
}  // namespace

void AnimationScriptRegistry::registerCommand(const std::string& keyword, Factory factory)
{
    sharedRegistry().m_commands[keyword] = factory;
}

AnimationScriptRegistry::Factory AnimationScriptRegistry::findCommand(const std::string& line) const
{
    for (const auto& kv : m_commands) {
        const std::string& keyword = kv.first;
        // A line shorter than the keyword compares unequal, so it never matches.
        if (keyword.empty() || line.compare(0, keyword.size(), keyword) != 0) {
            continue;
        }
        // "end" must not take a bare frame line such as ending.0.png.
        if (keyword.back() != ':' && line.size() > keyword.size() &&
            !std::isspace(static_cast<unsigned char>(line[keyword.size()]))) {
            continue;
        }
        return kv.second;
    }
    return nullptr;
}

AnimationScriptItem* AnimationScriptRegistry::createItem(AnimationScriptSequence const* sequence,
                                                         AnimationScriptLineIterator& it,
                                                         AnimationScriptLineIterator end) const
{
    Factory factory = findCommand(*it);
    if (!factory) {
        // Bare frame lines have no keyword, so they are tried only after the command table; a
        // registered keyword that matches takes precedence.
        if (!AnimationScript_Animation::isFrameLine(*it)) {
            return nullptr;
        }
        factory = &genericScriptItemFactory<AnimationScript_Animation>;
    }
    AnimationScriptItem* item = factory(sequence);
    AnimationScriptItem* parsed = item->parse(it, end);
    // An item whose parse returned null is freed here; otherwise ownership passes to the caller,
    // which stores it in the sequence.
    if (parsed != item) {
        delete item;
    }
    return parsed;
}

AnimationScript* AnimationScriptRegistry::getScript(const std::string& name)
{
    auto found = m_scripts.find(name);
    if (found != m_scripts.end()) {
        // May be null: an earlier failed load is remembered, so a sprite asking again does not
        // read the file again.
        return found->second;
    }
    const std::string path = "animations/" + name + ".animation";
    unsigned long size = 0;
    unsigned char* data = cocos2d::CCFileUtils::getFileDataQuietly(path.c_str(), "rt", &size);
    AnimationScript* script = nullptr;
    if (data && size > 0) {
        std::string error;
        // The size is passed because the file data is not relied on to end in a zero byte.
        script = AnimationScript::createFromText(name, std::string(reinterpret_cast<const char*>(data), size), &error);
        if (!script) {
            // The sprites of this script stay still; the game goes on.
            cocos2d::CCLog("animation script %s: %s", path.c_str(), error.c_str());
        }
    }
    delete[] data;
    // The cache takes over the reference that createFromText returned, so there is no retain here.
    m_scripts[name] = script;
    return script;
}

void AnimationScriptRegistry::purge()
{
    std::map<std::string, AnimationScript*> scripts;
    // Emptying the member map first means that code run by a release finds no entry for a script
    // being destroyed.
    scripts.swap(m_scripts);
    for (auto& kv : scripts) {
        if (kv.second) {
            kv.second->release();
        }
    }
}

void AnimationScriptRegistry::remove(const std::string& name)
{
    auto found = m_scripts.find(name);
    if (found == m_scripts.end()) {
        return;
    }
    AnimationScript* script = found->second;
    // Erased before the release, so the cache never holds a pointer to a freed script.
    m_scripts.erase(found);
    if (script) {
        script->release();
    }
}

void AnimationScriptRegistry::purgeScripts()
{
    sharedRegistry().purge();
}

void AnimationScriptRegistry::removeScript(const std::string& name)
{
    sharedRegistry().remove(name);
}

// ---- delegate action

AnimationScriptDelegateAction::AnimationScriptDelegateAction(AnimationScriptSequence* sequence, bool repeat)
    : m_sequence(sequence), m_script(sequence->getScript()), m_repeat(repeat)
{
    // The sequence pointer is valid only as long as its script, so the script is retained even if
    // the cache forgets it.
    if (m_script) {
        m_script->retain();
    }
}

AnimationScriptDelegateAction::~AnimationScriptDelegateAction()
{
    // Must come before the script's release, which may free the item that made the current action.
    stopCurrentAction();
    if (m_script) {
        m_script->release();
    }
}

void AnimationScriptDelegateAction::stopCurrentAction()
{
    if (m_current) {
        cocos2d::CCAction* current = m_current;
        // Cleared before stop, so a nested call finds nothing to stop or release twice. The
        // release below matches the retain in step.
        m_current = nullptr;
        current->stop();
        current->release();
    }
}

void AnimationScriptDelegateAction::setSequence(AnimationScriptSequence* sequence)
{
    stopCurrentAction();
    AnimationScript* script = sequence->getScript();
    if (script != m_script) {
        // The new script is retained before the old one is released, so the switch never leaves
        // the action without a script.
        if (script) {
            script->retain();
        }
        if (m_script) {
            m_script->release();
        }
        m_script = script;
    }
    m_sequence = sequence;
    m_position = 0;
}

void AnimationScriptDelegateAction::startWithTarget(cocos2d::CCNode* target)
{
    cocos2d::CCAction::startWithTarget(target);
    if (m_current) {
        // The position is left alone: only the running item restarts, not the sequence.
        m_current->startWithTarget(target);
    }
}

void* AnimationScriptDelegateAction::getUserData(const std::string& name) const
{
    auto found = m_userData.find(name);
    return found == m_userData.end() ? nullptr : found->second;
}

// Finishes what is done, starts following items until one needs time, then steps that one. An item
// without an action ends the frame, while one whose action is done at once lets the loop go on.
void AnimationScriptDelegateAction::step(cocos2d::ccTime dt)
{
    // A sequence of instant items only is restarted at most once per frame, so a
    // repeating one cannot hold the frame forever.
    bool restarted = false;
    for (;;) {
        if (m_current) {
            if (!m_current->isDone()) {
                break;
            }
            stopCurrentAction();
        }
        if (m_position >= m_sequence->getItems().size()) {
            // The empty test also keeps a repeating sequence without items from being indexed
            // below.
            if (!m_repeat || m_sequence->getItems().empty()) {
                m_done = true;
                return;
            }
            // For a repeating sequence of two items that finish at once, the first frame runs
            // both, restarts, runs both again and returns here; each later frame restarts once and
            // runs both.
            if (restarted) {
                return;
            }
            setSequence(m_sequence);
            restarted = true;
        }
        // The position advances before run, so an item that calls setSequence leaves it at 0 and
        // the new sequence begins with its first item.
        AnimationScriptItem* item = m_sequence->getItems()[m_position++].get();
        cocos2d::CCAction* action = item->createAction();
        item->run(this);
        if (action) {
            action->startWithTarget(m_pTarget);
            // The action arrives autoreleased; without this retain it would be freed when the pool
            // drains, while m_current still points to it.
            action->retain();
            m_current = action;
        }
        // Tested before the null check because run may have called setDone, with or without an
        // action started.
        if (m_done) {
            break;
        }
        if (!m_current) {
            return;
        }
        if (!m_current->isDone()) {
            break;
        }
    }
    if (m_current) {
        // The action gets the full dt even when it started in this frame; time left over from a
        // finished action is not carried on.
        m_current->step(dt);
    }
}

}  // namespace zkutil
