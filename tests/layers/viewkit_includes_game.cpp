// The view kit's drawing, below the game, that includes the game model.
#include "game/gameinstance.h"
#include "vk/drawing/window_node.h"
