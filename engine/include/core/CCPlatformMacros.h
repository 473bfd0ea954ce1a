/*
 * Text macros for the namespace, pointer clean-up, loop exits, accessors and assertions. The
 * clean-up macros are wrapped in do/while (0) so that each counts as one statement under an if and
 * takes the caller's semicolon. They paste their argument several times, so an expression with
 * side effects must not be passed. The accessor macros switch access labels as they expand and
 * leave the class in its public section, so members that follow need a label of their own.
 */
#pragma once
// Common macros of the engine layer.

#define NS_CC_BEGIN namespace cocos2d {
#define NS_CC_END }
// Has no semicolon of its own; the line that uses it supplies one.
#define USING_NS_CC using namespace cocos2d

#define CC_DLL

// Needs an assignable pointer, because it is set to null afterwards. There is no null test since
// delete on null does nothing.
#define CC_SAFE_DELETE(p) \
    do {                  \
        delete (p);       \
        (p) = nullptr;    \
    } while (0)
// For memory from new[]; mixing it up with CC_SAFE_DELETE is undefined behaviour.
#define CC_SAFE_DELETE_ARRAY(p) \
    do {                        \
        delete[](p);            \
        (p) = nullptr;          \
    } while (0)
// Leaves the pointer's value as it was, which suits destructors and code that assigns a new value
// straight afterwards.
#define CC_SAFE_RELEASE(p)  \
    do {                    \
        if (p) {            \
            (p)->release(); \
        }                   \
    } while (0)
// Clears the variable too, so a repeated use finds null and does not release twice.
#define CC_SAFE_RELEASE_NULL(p) \
    do {                        \
        if (p) {                \
            (p)->release();     \
            (p) = nullptr;      \
        }                       \
    } while (0)
#define CC_SAFE_RETAIN(p)  \
    do {                   \
        if (p) {           \
            (p)->retain(); \
        }                  \
    } while (0)
// Not wrapped in do/while like the others: the break would then leave only the wrapper and not the
// caller's loop.
#define CC_BREAK_IF(cond) \
    if (cond) break

// Accessor helpers in the engine's style.
#define CC_SYNTHESIZE(varType, varName, funName) \
protected:                                       \
    varType varName;                             \
                                                 \
public:                                          \
    virtual varType get##funName(void) const     \
    {                                            \
        return varName;                          \
    }                                            \
                                                 \
public:                                          \
    virtual void set##funName(varType var)       \
    {                                            \
        varName = var;                           \
    }

// Generates no setter, so the class changes the protected field directly.
#define CC_SYNTHESIZE_READONLY(varType, varName, funName) \
protected:                                                \
    varType varName;                                      \
                                                          \
public:                                                   \
    virtual varType get##funName(void) const              \
    {                                                     \
        return varName;                                   \
    }

// Only declares the accessors; the class has to define both. Unlike in CC_SYNTHESIZE the getter is
// not const, so it cannot be called through a const object.
#define CC_PROPERTY(varType, varName, funName) \
protected:                                     \
    varType varName;                           \
                                               \
public:                                        \
    virtual varType get##funName(void);        \
                                               \
public:                                        \
    virtual void set##funName(varType var);

#define CC_PROPERTY_READONLY(varType, varName, funName) \
protected:                                              \
    varType varName;                                    \
                                                        \
public:                                                 \
    virtual varType get##funName(void);

// Assertions stay on in every build: a broken invariant stops the program.
#define CCAssert(cond, msg)                                                        \
    do {                                                                           \
        if (!(cond)) {                                                             \
            ::cocos2d::CCAssertFailed(__FILE__, __LINE__, __func__, #cond, (msg)); \
        }                                                                          \
    } while (0)

namespace cocos2d {
// Being noreturn, it lets the compiler treat the code after a failed CCAssert as unreachable. The
// macro passes the file, line and function of the place where it is used.
[[noreturn]] void CCAssertFailed(const char* file, int line, const char* function, const char* expression,
                                 const char* message);
}
