#pragma once
// A registry of bound calls: a key names a target object and one of its member functions,
// called later with up to three arguments. Targets are held weakly: a target that was deleted
// is never called. Main thread only.
#include <any>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CCObject.h"
#include "CCWeakRef.h"

namespace qp {

class QPInvocation {
public:
    QPInvocation() = default;
    virtual ~QPInvocation() = default;

    // Binds target->selector under the key, replacing what was there. A null target or
    // selector or an empty key binds nothing. T derives from cocos2d::CCObject.
    template <class T, class... Params>
    void registerFunctionWithTarget(T* target, void (T::*selector)(Params...), const std::string& key)
    {
        static_assert(sizeof...(Params) <= 3, "at most three arguments");
        if (!target || !selector || key.empty()) {
            return;
        }
        Entry entry;
        entry.target.set(target);
        entry.call = [selector](cocos2d::CCObject* object, std::vector<std::any>& args) {
            return callWith<T, Params...>(static_cast<T*>(object), selector, args,
                                          std::index_sequence_for<Params...>{});
        };
        m_dict[key] = std::move(entry);
    }
    void removeFunctionWithkey(const std::string& key);
    // Removes every entry whose target is this object.
    void removeFunctionsOfTarget(const cocos2d::CCObject* target);
    void cleanAllFunction();
    bool hasFunction(const std::string& key) const;
    size_t functionCount() const { return m_dict.size(); }

    // Calls the entry with the arguments (copied). False when there is no entry; true also
    // when its target is gone or its function takes other arguments (nothing is called then).
    template <class... Values>
    bool invokeFunctionForKey(const std::string& key, Values&&... values)
    {
        std::vector<std::any> args{std::any(std::decay_t<Values>(std::forward<Values>(values)))...};
        return invokeWith(key, args);
    }

private:
    struct Entry {
        cocos2d::CCWeakRef<cocos2d::CCObject> target;
        std::function<bool(cocos2d::CCObject*, std::vector<std::any>&)> call;
    };

    bool invokeWith(const std::string& key, std::vector<std::any>& args);

    template <class T, class... Params, size_t... I>
    static bool callWith(T* target, void (T::*selector)(Params...), std::vector<std::any>& args,
                         std::index_sequence<I...>)
    {
        if (args.size() != sizeof...(Params)) {
            return false;
        }
        if (!(... && (std::any_cast<std::decay_t<Params>>(&args[I]) != nullptr))) {
            return false;
        }
        (target->*selector)(*std::any_cast<std::decay_t<Params>>(&args[I])...);
        return true;
    }

    std::map<std::string, Entry> m_dict;
};

}  // namespace qp
