// A view of the view kit's model that includes its drawing on the engine.
#include "vk/drawing/window_node.h"
#include "vk/view.h"
