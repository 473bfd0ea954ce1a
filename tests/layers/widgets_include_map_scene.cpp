// A widget that includes the map scene above it.
#include "game/scenes/mapscene/mapscene.h"
#include "util/menuitemspriteext.h"
