// Stands before the system's header in the include path of the GL-free libraries.
#error "a GL-free library (one that calls kelmora_gl_free, docs/architecture.md) includes SDL2/SDL.h"
