#pragma once
// Checks an animation script of the bundle before it is shipped: the format breaks that
// the game's script reader treats as broken invariants (bracket mismatch, empty sequence
// name, "frame-delay:" after frames, empty sound name, a jump to a missing sequence,
// weights that sum to 0 or less) and frame names that no sheet holds.
#include <set>
#include <string>

namespace bundleart {

bool checkAnimationScript(const std::string& text, const std::set<std::string>& frames, std::string* error);

}  // namespace bundleart
