// A content file that includes the look of one of its buildings.
#include "kelmora/catalogue.h"
#include "kelmora/drawables/churchdrawable.h"
