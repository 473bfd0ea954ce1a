// A model file that includes a screen header: the model's include root has no screens.
#include "game/gameinstance.h"
#include "game/scenes/mapscene/hudlayer.h"
