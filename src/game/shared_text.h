#pragma once
// Texts kept once for the program's life: type ids and skins are few and shared by many
// objects, which keep a pointer to the one copy.
#include <string>
#include <string_view>

namespace game {

// The one copy of the text, never freed. Safe from any thread.
std::string const* sharedText(std::string_view text);

}  // namespace game
