#pragma once
#include <string>

namespace demo {

// Draws the demo's sprite sheet into a fresh temporary folder (at the content scale)
// and registers its frames ("house", "tree", "flag0", "flag1", "button", "dot") with the
// sprite frame cache. False when the sheet cannot be written or loaded.
bool loadSheet(float contentScale);
// Removes the temporary folder.
void removeSheet();

}  // namespace demo
