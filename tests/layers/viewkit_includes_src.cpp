// A file of the view kit that includes a widget of the game's interface kit under src/.
#include "util/ccscrolllayer.h"
#include "vk/scroll_view.h"
