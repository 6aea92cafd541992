// GlBind.h: the EGL and GL ES 3 entry points, loaded at first use from the system's libEGL.so.1 and
// libGLESv2.so.2 into one table, and the process's one EGL display with its reference count.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#define GL_BIND_EGL_ENTRIES(X)                                                                               \
    X(eglBindAPI)                                                                                            \
    X(eglGetPlatformDisplay)                                                                                 \
    X(eglInitialize) X(eglGetError) X(eglChooseConfig) X(eglCreateContext) X(eglDestroyContext)              \
        X(eglCreateWindowSurface) X(eglCreatePbufferSurface) X(eglDestroySurface) X(eglMakeCurrent)          \
            X(eglQuerySurface) X(eglSwapBuffers)
#define GL_BIND_GLES_ENTRIES(X)                                                                              \
    X(glGetError)                                                                                            \
    X(glClearColor)                                                                                          \
    X(glClear)                                                                                               \
    X(glDepthMask) X(glViewport) X(glReadPixels) X(glGetIntegerv) X(glGetStringi) X(glGetFloatv) X(glEnable) \
        X(glDisable) X(glScissor) X(glGenBuffers) X(glDeleteBuffers) X(glBindBuffer) X(glBufferData)         \
            X(glBufferSubData) X(glMapBufferRange) X(glUnmapBuffer) X(glGenVertexArrays)                     \
                X(glDeleteVertexArrays) X(glBindVertexArray) X(glEnableVertexAttribArray)                    \
                    X(glVertexAttribPointer) X(glFlush)
// Textures, their storage and uploads, and the framebuffers that draw into them or read them back.
#define GL_BIND_GLES_TEXTURE_ENTRIES(X)                                                                      \
    X(glGenTextures)                                                                                         \
    X(glDeleteTextures)                                                                                      \
    X(glBindTexture)                                                                                         \
    X(glActiveTexture) X(glTexStorage2D) X(glTexSubImage2D) X(glCompressedTexSubImage2D) X(glPixelStorei)    \
        X(glGenFramebuffers) X(glDeleteFramebuffers) X(glBindFramebuffer) X(glFramebufferTexture2D)          \
            X(glCheckFramebufferStatus) X(glBlitFramebuffer)
// The shader translator's compile and link.
#define GL_BIND_SHADER_ENTRIES(X)                                                                            \
    X(glCreateShader)                                                                                        \
    X(glShaderSource) X(glCompileShader) X(glGetShaderiv) X(glDeleteShader) X(glCreateProgram)               \
        X(glAttachShader) X(glLinkProgram) X(glGetProgramiv) X(glDeleteProgram)
// Draw state: culling, blending, stencil, sampler objects, the fragment state's uniform buffer, and the
// uniforms a linked program is given.
#define GL_BIND_STATE_ENTRIES(X)                                                                             \
    X(glFrontFace)                                                                                           \
    X(glCullFace) X(glBlendFunc) X(glStencilOp) X(glStencilFunc) X(glGenSamplers) X(glDeleteSamplers)        \
        X(glBindSampler) X(glSamplerParameteri) X(glSamplerParameterf) X(glBindBufferBase) X(glUseProgram)   \
            X(glGetUniformLocation) X(glUniform1i) X(glGetUniformBlockIndex) X(glUniformBlockBinding)
// The draws: depth and colour writes, depth bias, uniform vectors and the draw calls.
#define GL_BIND_DRAW_ENTRIES(X)                                                                              \
    X(glDepthFunc)                                                                                           \
    X(glColorMask) X(glPolygonOffset) X(glUniform4fv) X(glUniform2fv) X(glDrawArrays) X(glDrawElements)

// One pointer per entry, named as the library names it. Filled by GlBindLoad; a test may replace an entry
// (keeping the original to call on) to record or fail calls.
struct GlApi {
#define GL_BIND_FIELD(name) decltype(&::name) name;
    GL_BIND_EGL_ENTRIES(GL_BIND_FIELD)
    GL_BIND_GLES_ENTRIES(GL_BIND_FIELD)
    GL_BIND_GLES_TEXTURE_ENTRIES(GL_BIND_FIELD) GL_BIND_SHADER_ENTRIES(GL_BIND_FIELD)
        GL_BIND_STATE_ENTRIES(GL_BIND_FIELD) GL_BIND_DRAW_ENTRIES(GL_BIND_FIELD)
#undef GL_BIND_FIELD
};
extern GlApi g_glApi;

// Loads both libraries by their system names and every entry, once: true when all are there. False,
// logged at Error once, with the table left empty, when a library or an entry is missing. The game thread.
bool GlBindLoad();
// Test seam: the library names loaded from now on (null: the system's); forgets the table and the display.
void GlBindSetLibraries(const char* egl, const char* gles);

// The EGL binding. Acquire loads the libraries and initialises the display on first use: EGL's own
// connection to the X11 server when native, else the surfaceless platform; the count grows even when that
// fails. True when the display is ready. The game thread.
bool GlBindAcquire(bool native);
// Gives one reference back (the count must not be 0); at 0 the display is forgotten.
void GlBindRelease();
// The display, or EGL_NO_DISPLAY before a successful acquire.
EGLDisplay GlBindGetDisplay();
// Whether the display was made for native windows (X11) rather than the surfaceless platform.
bool GlBindIsNative();
