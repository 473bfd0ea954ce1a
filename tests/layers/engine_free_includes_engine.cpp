// A file of a library below the engine (the HTTP package, the scroll lists' deceleration rule)
// that includes an engine object.
#include "CCObject.h"
