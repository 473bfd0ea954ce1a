#pragma once
// Self-registering registries of the game's static type objects (resources, ground and
// street types, building classes, ambient objects, themes, seasons) and string-keyed
// factories for objects that savegames recreate by key (unit controllers and tasks).
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CCPlatformMacros.h"
#include "game/shared_text.h"

namespace game {

// Key order of the registries. Character keys are bytes: ids above 127 sort after the
// ASCII ones. String keys compare byte-wise (unsigned), as std::string already does.
template <class K>
struct TypeKeyLess {
    bool operator()(K const& a, K const& b) const { return a < b; }
};
template <>
struct TypeKeyLess<char> {
    bool operator()(char a, char b) const { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); }
};
// String keys are also found by a view (a key read in place from a record) without a copy.
template <>
struct TypeKeyLess<std::string> {
    typedef void is_transparent;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

// Base of a registered class T (possibly const-qualified, e.g. `Resource const`). The
// class registers itself in its constructor and unregisters in its destructor.
template <class K, class T>
class TypeRegistry {
public:
    typedef std::map<K, T*, TypeKeyLess<K>> Registry;
    typedef std::vector<T*> Instances;

    static void registerInstance(K const& key, T* instance)
    {
        Registry& registry = getRegistry();
        CCAssert(registry.find(key) == registry.end(), "getRegistry().find(key) == getRegistry().end()");
        registry[key] = instance;
        Instances& instances = getInstances();
        CCAssert(std::find(instances.begin(), instances.end(), instance) == instances.end(),
                 "std::find(getInstances().begin(), getInstances().end(), instance) == getInstances().end()");
        instances.push_back(instance);
    }

    static void unregisterInstance(K const& key, T* instance)
    {
        Registry& registry = getRegistry();
        typename Registry::iterator found = registry.find(key);
        T* registered_instance = found == registry.end() ? nullptr : found->second;
        CCAssert(registered_instance == nullptr || registered_instance == instance,
                 "registered_instance == NULL || registered_instance == instance");
        if (found != registry.end()) {
            registry.erase(found);
        }
        Instances& instances = getInstances();
        typename Instances::iterator it = std::find(instances.begin(), instances.end(), instance);
        CCAssert(it != instances.end(), "it != getInstances().end()");
        instances.erase(it);
    }

    // The instance registered under the key, or null.
    static T* findInstance(K const& key) { return findIn(getRegistry(), key); }
    // The same by a view of a string key.
    static T* findInstanceByView(std::string_view key) { return findIn(getRegistry(), key); }

    // Iterates in key order.
    static Registry& getRegistry()
    {
        static Registry registry;
        return registry;
    }

    // Iterates in registration order.
    static Instances& getInstances()
    {
        static Instances instances;
        return instances;
    }

protected:
    TypeRegistry() = default;
    ~TypeRegistry() = default;

private:
    template <class Q>
    static T* findIn(Registry const& registry, Q const& key)
    {
        typename Registry::const_iterator found = registry.find(key);
        return found == registry.end() ? nullptr : found->second;
    }
};

template <class T, class U>
T* genericTypeInstanceFactory()
{
    return new U;
}

// How an object made by key holds its key: a string key as a pointer to its shared copy,
// so the object's own fields begin early on its first cache line; other keys by value.
template <class K>
class TypeIdHolder {
public:
    explicit TypeIdHolder(K const& k) : key(k) {}
    K const& get() const { return key; }

private:
    K key;
};
template <>
class TypeIdHolder<std::string> {
public:
    explicit TypeIdHolder(std::string const& k) : key(sharedText(k)) {}
    std::string const& get() const { return *key; }

private:
    std::string const* key;
};

// Polymorphic base of objects made by key. A concrete class U passes its key to this
// constructor; registerType<U>(key) must have run before.
template <class K, class T>
class TypeFactory {
public:
    typedef T* (*Factory)();
    typedef std::map<K, Factory, TypeKeyLess<K>> Factories;

    explicit TypeFactory(K const& key) : id(key)
    {
        // An object made by create() is checked there, against the key it was made for.
        if (madeByCreate()) {
            madeByCreate() = false;
            return;
        }
        CCAssert(findFactory(key) != nullptr, "findFactory(id) != NULL");
    }
    virtual ~TypeFactory() = default;

    template <class U>
    static void registerType(K const& key)
    {
        CCAssert(findFactory(key) == nullptr, "findFactory(id) == NULL");
        getFactories()[key] = &genericTypeInstanceFactory<T, U>;
    }

    // Registers U unless the key has a factory already; true when it registered.
    template <class U>
    static bool registerTypeOnce(K const& key)
    {
        if (findFactory(key) != nullptr) {
            return false;
        }
        registerType<U>(key);
        return true;
    }

    // Drops a registration (tests, shutdown).
    static void unregisterType(K const& key) { getFactories().erase(key); }

    static Factory findFactory(K const& key) { return findFactoryOf(key); }

    static Factories& getFactories()
    {
        static Factories factories;
        return factories;
    }

    // A new object for the key (owned by the caller), or null for an unknown key: keys
    // come from files, and an unknown one makes the file unreadable, not the program stop.
    static T* create(K const& key) { return createOf(key); }
    // The same by a view of a string key.
    static T* createByView(std::string_view key) { return createOf(key); }

    // The key of the concrete class.
    K const& getTypeId() const { return id.get(); }

private:
    template <class Q>
    static Factory findFactoryOf(Q const& key)
    {
        Factories& factories = getFactories();
        typename Factories::const_iterator found = factories.find(key);
        return found == factories.end() ? nullptr : found->second;
    }

    template <class Q>
    static T* createOf(Q const& key)
    {
        Factory factory = findFactoryOf(key);
        if (!factory) {
            return nullptr;
        }
        // The first TypeFactory constructed is the object's own base: it skips the look-up.
        madeByCreate() = true;
        T* inst = factory();
        madeByCreate() = false;
        CCAssert(inst->getTypeId() == key, "inst->getTypeId() == key");
        return inst;
    }

    const TypeIdHolder<K> id;

    // Set by create() while its factory runs.
    static bool& madeByCreate()
    {
        static thread_local bool made = false;
        return made;
    }
};

}  // namespace game
