// GlBind.cpp: loading the EGL and GL ES 3 libraries into the entry table, and the process's EGL display.
#include "Engine/Gr/Gles3/GlBind.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <dlfcn.h>

GlApi g_glApi;

namespace {

constexpr const char* SYSTEM_EGL = "libEGL.so.1";
constexpr const char* SYSTEM_GLES = "libGLESv2.so.2";

// The game thread's.
const char* s_eglName = SYSTEM_EGL;
const char* s_glesName = SYSTEM_GLES;
bool s_loaded;
EGLDisplay s_display = EGL_NO_DISPLAY;
bool s_native;
unsigned s_refCount;

// Why: a bare name (no slash) makes the loader search only the system's library paths, never the
// program's own folder or the archive.
void* OpenLibrary(const char* name) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) LOG_ONCE(LOG_ERROR, "GlBindLoad: %s cannot be loaded (%s); no GL ES 3", name, dlerror());
    return library;
}

template <typename T> bool Resolve(void* library, const char* libraryName, const char* name, T* entry) {
    *entry = (T)dlsym(library, name);
    if (!*entry) LOG_ONCE(LOG_ERROR, "GlBindLoad: %s lacks %s; no GL ES 3", libraryName, name);
    return *entry != nullptr;
}

// Why: window ids belong to the X server, so EGL's own connection draws into the window system's windows.
bool InitDisplay(bool native) {
    if (!g_glApi.eglBindAPI(EGL_OPENGL_ES_API)) return false;
    const EGLenum platform = native ? EGL_PLATFORM_X11_KHR : EGL_PLATFORM_SURFACELESS_MESA;
    EGLDisplay display = g_glApi.eglGetPlatformDisplay(platform, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !g_glApi.eglInitialize(display, nullptr, nullptr)) {
        LogMsg(LOG_ERROR, "GlBindAcquire: eglInitialize failed, error 0x%04x; no EGL display",
               (unsigned)g_glApi.eglGetError());
        return false;
    }
    s_display = display;
    s_native = native;
    return true;
}

} // namespace

bool GlBindLoad() {
    if (s_loaded) return true;
    void* egl = OpenLibrary(s_eglName);
    void* gles = egl ? OpenLibrary(s_glesName) : nullptr;
    if (!gles) return false;
    GlApi api = {};
    bool complete = true;
#define GL_BIND_RESOLVE_EGL(name) complete = Resolve(egl, s_eglName, #name, &api.name) && complete;
#define GL_BIND_RESOLVE_GLES(name) complete = Resolve(gles, s_glesName, #name, &api.name) && complete;
    GL_BIND_EGL_ENTRIES(GL_BIND_RESOLVE_EGL)
    GL_BIND_GLES_ENTRIES(GL_BIND_RESOLVE_GLES)
    GL_BIND_GLES_TEXTURE_ENTRIES(GL_BIND_RESOLVE_GLES)
    GL_BIND_SHADER_ENTRIES(GL_BIND_RESOLVE_GLES)
    GL_BIND_STATE_ENTRIES(GL_BIND_RESOLVE_GLES)
    GL_BIND_DRAW_ENTRIES(GL_BIND_RESOLVE_GLES)
#undef GL_BIND_RESOLVE_EGL
#undef GL_BIND_RESOLVE_GLES
    if (!complete) return false;
    g_glApi = api;
    s_loaded = true;
    return true;
}

void GlBindSetLibraries(const char* egl, const char* gles) {
    s_eglName = egl ? egl : SYSTEM_EGL;
    s_glesName = gles ? gles : SYSTEM_GLES;
    s_loaded = false;
    s_display = EGL_NO_DISPLAY;
    g_glApi = GlApi{};
}

bool GlBindAcquire(bool native) {
    ++s_refCount;
    if (s_display != EGL_NO_DISPLAY) return true;
    return GlBindLoad() && InitDisplay(native);
}

void GlBindRelease() {
    if (!s_refCount) ASSERT_TEXT("m_refCount");
    // Why: forgotten, not terminated: terminating unloads the driver, whose state the process may still
    // hold, and the next acquire initialises the same display again at no cost.
    if (!--s_refCount) s_display = EGL_NO_DISPLAY;
}

EGLDisplay GlBindGetDisplay() {
    return s_display;
}

bool GlBindIsNative() {
    return s_native;
}
