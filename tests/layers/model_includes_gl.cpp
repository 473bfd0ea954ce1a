// A model file that includes GL itself.
#include <GLES/gl.h>
