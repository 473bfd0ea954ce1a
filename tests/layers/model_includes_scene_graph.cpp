// A model file that includes the engine's scene graph: only the engine's core headers are
// visible to the model.
#include "CCNode.h"
