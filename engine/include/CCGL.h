#pragma once
// OpenGL ES 1.1 for engine code and for callers that draw directly.
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace cocos2d {

// Framebuffer-object entry points (GL_OES_framebuffer_object), loaded when the
// context is made. Null until then.
extern PFNGLGENFRAMEBUFFERSOESPROC ccglGenFramebuffers;
extern PFNGLDELETEFRAMEBUFFERSOESPROC ccglDeleteFramebuffers;
extern PFNGLBINDFRAMEBUFFEROESPROC ccglBindFramebuffer;
extern PFNGLFRAMEBUFFERTEXTURE2DOESPROC ccglFramebufferTexture2D;
extern PFNGLCHECKFRAMEBUFFERSTATUSOESPROC ccglCheckFramebufferStatus;
extern PFNGLGENRENDERBUFFERSOESPROC ccglGenRenderbuffers;
extern PFNGLDELETERENDERBUFFERSOESPROC ccglDeleteRenderbuffers;
extern PFNGLBINDRENDERBUFFEROESPROC ccglBindRenderbuffer;
extern PFNGLRENDERBUFFERSTORAGEOESPROC ccglRenderbufferStorage;
extern PFNGLFRAMEBUFFERRENDERBUFFEROESPROC ccglFramebufferRenderbuffer;
extern PFNGLGENERATEMIPMAPOESPROC ccglGenerateMipmap;

// Draw calls issued by the engine since the last reset (for statistics and benchmarks).
unsigned int ccDrawCallCount();
void ccResetDrawCallCount();
// Counts one draw call; every engine draw path calls it.
void ccCountDrawCall();
// Draw calls counted since the process started; never reset.
unsigned long ccDrawCallSerial();

// The engine's default state between nodes: texture 2D on unit 0, vertex, colour and
// texture-coordinate arrays on, premultiplied blending (ONE, ONE_MINUS_SRC_ALPHA),
// MODULATE, no buffer bound.
void ccGLSetDefaultState();
void ccGLEnableDefaultClientStates();
void ccGLDisableDefaultClientStates();

// Orthographic projection over (0, 0)-(w, h) pixels, identity modelview. Leaves the viewport alone.
void ccGLLoadOrtho2D(float widthPx, float heightPx);

// True when the calling thread has a GL context current.
bool ccGLHasCurrentContext();

// Binds a texture on unit 0; deletes a texture name (0 is ignored).
void ccGLBindTexture2D(GLuint name);
void ccGLDeleteTexture(GLuint name);

}  // namespace cocos2d
