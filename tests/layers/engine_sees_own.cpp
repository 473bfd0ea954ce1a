// What the engine may include: its scene graph, its core and its private headers from src/.
#include "CCNode.h"
#include "CCObject.h"
#include "support/png_rows.h"
#include "textures/texture_loading.h"
