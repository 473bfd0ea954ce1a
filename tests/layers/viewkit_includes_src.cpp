// A file of the view kit that includes a header under src/ (where the scroll rule lived).
#include "util/scrollmotion/scroll_motion.h"
#include "vk/scroll_view.h"
