// Stands before the system's header in the include path of the GL-free libraries.
#error "a GL-free library (engine_core, platform, zkutil, viewkit, game, kelmora_content) includes SDL2/SDL.h"
