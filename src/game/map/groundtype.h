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

class GroundType : public TypeRegistry<char, GroundType const> {
public:
    GroundType(char key, std::string const& name, int flags, float speedFactor, float costFactor);
    ~GroundType();

    GroundType(GroundType const&) = delete;
    GroundType& operator=(GroundType const&) = delete;

    std::string const& getName() const { return name; }
    char getKey() const { return key; }
    int getFlags() const { return flags; }
    bool hasFlag(int flag) const { return (flags & flag) != 0; }
    // Multiplies the time to cross a tile (larger is slower).
    float getSpeedFactor() const { return speedFactor; }
    // Multiplies the path finder's step cost.
    float getCostFactor() const { return costFactor; }

    bool operator==(GroundType const& o) const { return key == o.key; }
    bool operator!=(GroundType const& o) const { return key != o.key; }

    static GroundType const* find(char key) { return findInstance(key); }

private:
    std::string name;
    char key;
    int flags;
    float speedFactor;
    float costFactor;
};

enum StreetFlags {
    Street_Private = 0x80,
};

// A lower cost factor makes the better street.
class StreetType : public TypeRegistry<char, StreetType const> {
public:
    StreetType(char key, std::string const& name, int flags, float speedFactor, float costFactor, float extra1,
               float extra2);
    ~StreetType();

    StreetType(StreetType const&) = delete;
    StreetType& operator=(StreetType const&) = delete;

    std::string const& getName() const { return name; }
    char getKey() const { return key; }
    int getFlags() const { return flags; }
    bool hasFlag(int flag) const { return (flags & flag) != 0; }
    float getSpeedFactor() const { return speedFactor; }
    float getCostFactor() const { return costFactor; }
    // Two further values supplied by the content layer; the model itself does not read them.
    float getExtra1() const { return extra1; }
    float getExtra2() const { return extra2; }

    bool operator==(StreetType const& o) const { return key == o.key; }
    bool operator!=(StreetType const& o) const { return key != o.key; }

    static StreetType const* find(char key) { return findInstance(key); }

private:
    std::string name;
    char key;
    int flags;
    float speedFactor;
    float costFactor;
    float extra1;
    float extra2;
};

}  // namespace map
}  // namespace game
