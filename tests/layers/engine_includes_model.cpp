// An engine file, below every library of the game, that includes the game model.
#include "CCNode.h"
#include "game/map/coordinate.h"
