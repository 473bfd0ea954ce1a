#pragma once
// A fingerprint of the town's state: the savegame's trees, hashed part by part (the tiles,
// the buildings, the units, the quests, the economy, ...), so that two runs that should agree
// can be compared minute by minute and a difference named by the part it lies in.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace game {

class GameInstance;

struct StateDigest {
    // The parts in the order of the savegame's trees (map first, then the game's data), each
    // with the 64-bit FNV-1a hash of its records.
    std::vector<std::pair<std::string, uint64_t>> parts;
    // The hash over all parts; 0 when the game could not be stored.
    uint64_t all = 0;

    // "ALL name=HASH name=HASH ..." in hexadecimal.
    std::string toLine() const;
};

// The digest of what a save of the game would write now. Leaves the game as a save does
// (which stores the season's countdown among the game's properties).
StateDigest digestState(GameInstance& game);

// The parts of two digest lines (toLine) whose hashes differ, separated by spaces; "all"
// when the lines have different parts; empty when they agree.
std::string differingParts(std::string const& expected, std::string const& actual);

}  // namespace game
