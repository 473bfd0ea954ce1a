// A file of the publisher SDK, its community client or its glue, below the game, that includes the
// game model.
#include "game/gameinstance.h"
