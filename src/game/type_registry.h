#pragma once
// Self-registering registries of the game's static type objects (resources, ground and
// street types, building classes, ambient objects, themes, seasons) and string-keyed
// factories for objects that savegames recreate by key (unit controllers and tasks).
#include <algorithm>
#include <atomic>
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

// Counts the changes of the registry kept by Owner: a look-up remembered at an older count is
// not used.
template <class Owner>
class RegistryChanges {
public:
    static unsigned now() { return count.load(std::memory_order_relaxed); }
    static void bump() { count.fetch_add(1, std::memory_order_relaxed); }

private:
    static inline std::atomic<unsigned> count{0};
};

// What one thread found last in a registry: the key (a copy that lives at least as long as the
// entry), the value, and the registry's count of changes then. A load asks for the same few
// keys over and over.
template <class K, class V>
struct LastFound {
    K const* key = nullptr;
    V value{};
    unsigned count = 0;

    template <class Q>
    bool answers(Q const& asked, unsigned now) const
    {
        return key && count == now && *key == asked;
    }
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
        Registry& registry = registered();
        CCAssert(registry.find(key) == registry.end(), "getRegistry().find(key) == getRegistry().end()");
        registry[key] = instance;
        changed();
        Instances& instances = getInstances();
        CCAssert(std::find(instances.begin(), instances.end(), instance) == instances.end(),
                 "std::find(getInstances().begin(), getInstances().end(), instance) == getInstances().end()");
        instances.push_back(instance);
    }

    static void unregisterInstance(K const& key, T* instance)
    {
        Registry& registry = registered();
        typename Registry::iterator found = registry.find(key);
        T* registered_instance = found == registry.end() ? nullptr : found->second;
        CCAssert(registered_instance == nullptr || registered_instance == instance,
                 "registered_instance == NULL || registered_instance == instance");
        if (found != registry.end()) {
            registry.erase(found);
            changed();
        }
        Instances& instances = getInstances();
        typename Instances::iterator it = std::find(instances.begin(), instances.end(), instance);
        CCAssert(it != instances.end(), "it != getInstances().end()");
        instances.erase(it);
    }

    // The instance registered under the key, or null.
    static T* findInstance(K const& key) { return findIn(registered(), key); }
    // The same by a view of a string key; each thread remembers the last one it found.
    static T* findInstanceByView(std::string_view key)
    {
        thread_local LastFound<K, T*> last;
        const unsigned now = Changes::now();
        if (last.answers(key, now)) {
            return last.value;
        }
        Registry const& registry = registered();
        typename Registry::const_iterator found = registry.find(key);
        if (found == registry.end()) {
            return nullptr;
        }
        // The node lives until the next change of the registry, which the count notes.
        last = LastFound<K, T*>{&found->first, found->second, now};
        return found->second;
    }

    // Iterates in key order; changed only through registerInstance and unregisterInstance.
    static Registry const& getRegistry() { return registered(); }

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
    static Registry& registered()
    {
        static Registry registry;
        return registry;
    }

    using Changes = RegistryChanges<TypeRegistry>;
    static void changed() { Changes::bump(); }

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
// `shared` is the registry's own copy of the key when there is one at hand.
template <class K>
class TypeIdHolder {
public:
    TypeIdHolder(K const& k, K const* shared) : key(shared ? *shared : k) {}
    K const& get() const { return key; }
    // The copy of a registered key that a holder may keep (the registry's node lives as
    // long as the registration).
    static K const* keptCopy(K const& registered) { return &registered; }

private:
    K key;
};
template <>
class TypeIdHolder<std::string> {
public:
    TypeIdHolder(std::string const& k, std::string const* shared) : key(shared ? shared : sharedText(k)) {}
    std::string const& get() const { return *key; }
    // Shared texts are never freed: objects keep them past the registration.
    static std::string const* keptCopy(std::string const& registered) { return sharedText(registered); }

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

    // An object made by create() takes the key it was made for, checked against its own.
    explicit TypeFactory(K const& key) : id(key, claimMade(key)) {}
    virtual ~TypeFactory() = default;

    template <class U>
    static void registerType(K const& key)
    {
        CCAssert(findFactory(key) == nullptr, "findFactory(id) == NULL");
        factories()[key] = &genericTypeInstanceFactory<T, U>;
        changed();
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
    static void unregisterType(K const& key)
    {
        factories().erase(key);
        changed();
    }

    static Factory findFactory(K const& key) { return findFactoryOf(key); }

    // Changed only through registerType and unregisterType.
    static Factories const& getFactories() { return factories(); }

    // A new object for the key (owned by the caller), or null for an unknown key: keys
    // come from files, and an unknown one makes the file unreadable, not the program stop.
    static T* create(K const& key) { return createOf(key); }
    // The same by a view of a string key.
    static T* createByView(std::string_view key) { return createOf(key); }

    // The key of the concrete class.
    K const& getTypeId() const { return id.get(); }

private:
    static Factories& factories()
    {
        static Factories all;
        return all;
    }

    using Changes = RegistryChanges<TypeFactory>;
    static void changed() { Changes::bump(); }

    template <class Q>
    static Factory findFactoryOf(Q const& key)
    {
        Factories const& all = factories();
        typename Factories::const_iterator found = all.find(key);
        return found == all.end() ? nullptr : found->second;
    }

    // A registration: the copy of its key that objects keep and its factory.
    using Found = LastFound<K, Factory>;

    // The registration of the key, or null; each thread remembers the last one it found.
    template <class Q>
    static Found const* lookUp(Q const& key)
    {
        thread_local Found last;
        const unsigned now = Changes::now();
        if (last.answers(key, now)) {
            return &last;
        }
        Factories const& all = factories();
        typename Factories::const_iterator found = all.find(key);
        if (found == all.end()) {
            return nullptr;
        }
        last = Found{TypeIdHolder<K>::keptCopy(found->first), found->second, now};
        return &last;
    }

    template <class Q>
    static T* createOf(Q const& key)
    {
        Found const* found = lookUp(key);
        if (!found) {
            return nullptr;
        }
        // The first TypeFactory constructed is the object's own base: it takes the key.
        madeKey() = found->key;
        T* inst = found->value();
        CCAssert(madeKey() == nullptr, "the object made by key has its key");
        madeKey() = nullptr;
        return inst;
    }

    // The key handed over by create(), checked against the key the class passes; else null,
    // once the key is found registered.
    static K const* claimMade(K const& key)
    {
        K const* made = madeKey();
        if (made) {
            madeKey() = nullptr;
            CCAssert(*made == key, "inst->getTypeId() == key");
            return made;
        }
        CCAssert(findFactory(key) != nullptr, "findFactory(id) != NULL");
        return nullptr;
    }

    const TypeIdHolder<K> id;

    // Set by create() while its factory runs, until the object's base takes it.
    static K const*& madeKey()
    {
        static thread_local K const* made = nullptr;
        return made;
    }
};

}  // namespace game
