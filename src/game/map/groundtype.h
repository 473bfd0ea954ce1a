#pragma once
// Ground and street types, registered under their one-character keys.
#include <string>

#include "game/type_registry.h"

namespace game {
namespace map {

enum GroundFlags {
    Ground_Walkable = 0x01,
    Ground_Buildable = 0x02,
    // A street may cross it in a straight line though it is not walkable.
    Ground_Bridgeable = 0x04,
    // Not entered into the registry.
    Ground_Private = 0x80,
};

// What ground and street types share: a one-character key, a name, flags and the two step
// factors. Registered under the key unless flag 0x80 (private) is set.
template <class T>
class KeyedMapType : public TypeRegistry<char, T const> {
public:
    KeyedMapType(KeyedMapType const&) = delete;
    KeyedMapType& operator=(KeyedMapType const&) = delete;

    std::string const& getName() const { return name; }
    char getKey() const { return key; }
    int getFlags() const { return flags; }
    bool hasFlag(int flag) const { return (flags & flag) != 0; }
    // Multiplies the time to cross a tile (larger is slower).
    float getSpeedFactor() const { return speedFactor; }
    // Multiplies the path finder's step cost.
    float getCostFactor() const { return costFactor; }

    bool operator==(T const& o) const { return key == o.key; }
    bool operator!=(T const& o) const { return key != o.key; }

    static T const* find(char key) { return TypeRegistry<char, T const>::findInstance(key); }
    // The registered type of that name, or null (private types are not found).
    static T const* findByName(std::string const& name)
    {
        for (T const* type : TypeRegistry<char, T const>::getInstances()) {
            if (type->getName() == name) return type;
        }
        return nullptr;
    }

protected:
    KeyedMapType(char key_, std::string const& name_, int flags_, float speedFactor_, float costFactor_)
        : name(name_), key(key_), flags(flags_), speedFactor(speedFactor_), costFactor(costFactor_)
    {
        if (!hasFlag(kPrivate)) {
            TypeRegistry<char, T const>::registerInstance(key, static_cast<T const*>(this));
        }
    }
    ~KeyedMapType()
    {
        if (!hasFlag(kPrivate)) {
            TypeRegistry<char, T const>::unregisterInstance(key, static_cast<T const*>(this));
        }
    }

private:
    static constexpr int kPrivate = 0x80;

    std::string name;
    char key;
    int flags;
    float speedFactor;
    float costFactor;
};

class GroundType : public KeyedMapType<GroundType> {
public:
    GroundType(char key_, std::string const& name_, int flags_, float speedFactor_, float costFactor_)
        : KeyedMapType(key_, name_, flags_, speedFactor_, costFactor_)
    {
    }
};

enum StreetFlags {
    Street_Private = 0x80,
};

// A lower cost factor makes the better street.
class StreetType : public KeyedMapType<StreetType> {
public:
    StreetType(char key_, std::string const& name_, int flags_, float speedFactor_, float costFactor_, float extra1_,
               float extra2_)
        : KeyedMapType(key_, name_, flags_, speedFactor_, costFactor_), extra1(extra1_), extra2(extra2_)
    {
    }

    // Two further values supplied by the content layer; the model itself does not read them.
    float getExtra1() const { return extra1; }
    float getExtra2() const { return extra2; }

private:
    float extra1;
    float extra2;
};

}  // namespace map
}  // namespace game
