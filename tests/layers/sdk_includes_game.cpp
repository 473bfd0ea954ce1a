// A file of the publisher SDK or its glue, below the game, that includes the game model.
#include "game/gameinstance.h"
