#pragma once
// Animation scripts: text files "animations/<name>.animation" of named command sequences
// (frames, delays, flips, weighted jumps, ...), parsed once, cached by name and run on a
// sprite through AnimationScriptDelegateAction.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CCAction.h"
#include "CCObject.h"

namespace zkutil {

class AnimationScript;
class AnimationScriptDelegateAction;
class AnimationScriptSequence;

// The trimmed, non-empty, non-comment lines of a script.
typedef std::vector<std::string> AnimationScriptLines;
typedef AnimationScriptLines::const_iterator AnimationScriptLineIterator;

// Base of every command and of the sequence.
class AnimationScriptItem {
public:
    explicit AnimationScriptItem(AnimationScriptSequence const* sequence) : m_sequence(sequence) {}
    virtual ~AnimationScriptItem() = default;
    AnimationScriptItem(const AnimationScriptItem&) = delete;
    AnimationScriptItem& operator=(const AnimationScriptItem&) = delete;

    // Reads the item's lines from it (moving it past them); the item, or null when there is
    // nothing to keep. A caller moves past the line itself when it was not moved.
    virtual AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end);
    // Called when the item is reached, after createAction.
    virtual void run(AnimationScriptDelegateAction* action) {}
    // A new autoreleased engine action to run on the sprite, or null (the item ends the frame).
    virtual cocos2d::CCAction* createAction() { return nullptr; }

    AnimationScriptSequence const* getSequence() const { return m_sequence; }

protected:
    AnimationScriptSequence const* m_sequence;
};

class AnimationScriptSequence : public AnimationScriptItem {
public:
    explicit AnimationScriptSequence(AnimationScript* script);
    ~AnimationScriptSequence() override;

    // Reads a header (when the sequence has no name yet) and command lines up to the next header.
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override;
    void run(AnimationScriptDelegateAction* action) override {}
    cocos2d::CCAction* createAction() override;
    // A new autoreleased delegate action that runs this sequence.
    virtual AnimationScriptDelegateAction* createDelegateAction(bool repeat) const;

    AnimationScript* getScript() const { return m_script; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::vector<std::unique_ptr<AnimationScriptItem>>& getItems() const { return m_items; }

private:
    AnimationScript* m_script;
    std::string m_name;
    std::vector<std::unique_ptr<AnimationScriptItem>> m_items;
};

// A parsed script. Reference counted: the cache holds one reference and every delegate
// action running one of its sequences another, so forgetting a script in the cache never
// frees sequences that are still running.
class AnimationScript : public cocos2d::CCObject {
public:
    explicit AnimationScript(const std::string& name);
    ~AnimationScript() override;

    // The cached script, else the file loaded and cached; null (also cached) when the file is
    // missing or empty, or malformed (then logged once: "animation script NAME: REASON").
    static AnimationScript* get(const std::string& name);
    // Parses a script from text; the result carries one reference for the caller. A malformed
    // script gives null and the first fault in *error: a header that is not "[NAME]", an empty
    // name, "frame-delay:" after frames, "sound:" without a sound, a "next:" to a sequence the
    // script lacks or with weights that are negative or add up to nothing.
    static AnimationScript* createFromText(const std::string& name, const std::string& text,
                                           std::string* error = nullptr);
    // Items record a fault of the text being parsed (the first one is kept).
    void fail(const std::string& reason);
    const std::string& getError() const { return m_error; }

    const std::string& getName() const { return m_name; }
    AnimationScriptSequence* getDefaultSequence() const { return m_defaultSequence; }
    // The named sequence; a missing name is a broken invariant.
    AnimationScriptSequence* getSequence(const std::string& name) const;
    // The named sequence or null.
    AnimationScriptSequence* findSequence(const std::string& name) const;
    const std::map<std::string, AnimationScriptSequence*>& getSequences() const { return m_sequences; }

private:
    std::string m_name;
    std::map<std::string, AnimationScriptSequence*> m_sequences;
    AnimationScriptSequence* m_defaultSequence = nullptr;
    std::string m_error;
};

// Commands by keyword and the script cache.
class AnimationScriptRegistry {
public:
    typedef AnimationScriptItem* (*Factory)(AnimationScriptSequence const* sequence);
    typedef std::map<std::string, Factory> Commands;

    template <class T>
    static AnimationScriptItem* genericScriptItemFactory(AnimationScriptSequence const* sequence)
    {
        return new T(sequence);
    }

    static AnimationScriptRegistry& sharedRegistry();

    // The command table, walked in byte order of the keywords. Storing a factory under a
    // keyword replaces an earlier one; register before the first script using it is loaded.
    Commands& getCommands() { return m_commands; }
    static void registerCommand(const std::string& keyword, Factory factory);
    // The factory of the first keyword (in table order) that the line begins with, or null.
    // A keyword that does not end in ':' must be followed by white space or the line's end.
    Factory findCommand(const std::string& line) const;
    // The item of a command line (the position moved past what it read), or null.
    AnimationScriptItem* createItem(AnimationScriptSequence const* sequence, AnimationScriptLineIterator& it,
                                    AnimationScriptLineIterator end) const;

    AnimationScript* getScript(const std::string& name);
    // Forget every cached script (a script still run by a delegate action lives until it ends).
    static void purgeScripts();
    static void removeScript(const std::string& name);

private:
    AnimationScriptRegistry();
    ~AnimationScriptRegistry();
    void purge();
    void remove(const std::string& name);

    Commands m_commands;
    std::map<std::string, AnimationScript*> m_scripts;
};

// Runs a sequence item by item on the target, one engine action at a time.
class AnimationScriptDelegateAction : public cocos2d::CCAction {
public:
    AnimationScriptDelegateAction(AnimationScriptSequence* sequence, bool repeat);
    ~AnimationScriptDelegateAction() override;

    void update(cocos2d::ccTime time) override {}
    // Started again (on this or another sprite), the item that was running starts over there.
    void startWithTarget(cocos2d::CCNode* target) override;
    bool isDone() override { return m_done; }
    void step(cocos2d::ccTime dt) override;

    // Stops the current engine action and starts the sequence from its first item.
    void setSequence(AnimationScriptSequence* sequence);
    AnimationScriptSequence* getCurrentSequence() const { return m_sequence; }
    void setDone() { m_done = true; }
    bool isRepeat() const { return m_repeat; }

    void setUserData(const std::string& name, void* data) { m_userData[name] = data; }
    // Null for a name never set.
    void* getUserData(const std::string& name) const;

private:
    void stopCurrentAction();

    AnimationScriptSequence* m_sequence;
    AnimationScript* m_script;  // retained while a sequence of it runs
    size_t m_position = 0;
    cocos2d::CCAction* m_current = nullptr;
    std::map<std::string, void*> m_userData;
    bool m_done = false;
    bool m_repeat;
};

}  // namespace zkutil
