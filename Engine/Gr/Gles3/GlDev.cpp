// GlDev.cpp: the GL ES 3 device of a context: its render window, EGL context and surface, settings
// updates, window events, and the frame commands clear, clip planes, viewport, render target, cursor, haze,
// present and read-back.
#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/DdiDispatchWindow.h"
#include "Engine/Gr/Gles3/GlShader.h"

#include <cstring>

using namespace IGles3;

namespace {

// Owns a context's window, EGL context and surface, and carries out the frame commands on them.
// IGlDeviceCreate makes the window and the EGL context but no surface; the first IGlDeviceUpdate
// on a window that is not minimized places it and makes the surface. Commands that need the
// surface answer DDI_STATUS_NO_ADAPTER until then, and a later update tries again after a failure.
// Window events reach IGlDeviceWindowEvent, which may start an update or park its change bits for
// the next one. Several fields mirror GL state (bound framebuffer, depth mask, half pixel), so
// code that changes that state must keep them in step.
constexpr int32_t METRIC_LEFT = 6, METRIC_TOP = 7, METRIC_SHADER = 9, METRIC_WIDTH = 10, METRIC_HEIGHT = 11;
constexpr int32_t METRIC_DETAIL = 13, METRIC_TRILINEAR = 14, METRIC_BORDERLESS = 16, METRIC_CAPS = 19;
constexpr int32_t METRIC_VIDEO_MEMORY = 25;
constexpr GLenum MAX_ANISOTROPY_LIMIT = 0x84FF;

// Why: re-entry guard, not a lock: moving and restyling the window send its events synchronously.
bool s_updating;

int32_t Metric(const CContext* context, uint32_t metric, int32_t unset) {
    return DdiMetricOr(g_services, context->contextIndex, metric, unset);
}

// Writes a value back to the settings through the service table. The calls here pass 0 for notify.
void Report(const CContext* context, uint32_t mode, uint32_t metric, int32_t value, uint32_t notify) {
    g_services.deviceSetModeMetric(context->contextIndex, mode, metric, value, notify);
}

// A command that needs the surface and context found none: logged once until a surface is made again.
uint32_t NoSurface(CContext* context, const char* command) {
    if (!context->surfaceMissingLogged) {
        LogMsg(LOG_ERROR,
               "DdiGlEntry: %s without an EGL surface or context; refused until a settings update "
               "makes one",
               command);
        context->surfaceMissingLogged = 1;
    }
    return DDI_STATUS_NO_ADAPTER;
}

// MakeSurface stores devSurface only after eglMakeCurrent succeeded, so true also means that the
// surface was made current with this context.
bool HasSurface(const CContext* context) {
    return context->devSurface != EGL_NO_SURFACE && context->devContext != EGL_NO_CONTEXT;
}

void DestroySurface(CContext* context) {
    if (context->devSurface == EGL_NO_SURFACE) return;
    const EGLDisplay display = GlBindGetDisplay();
    // Unbound first, because EGL puts off destroying a surface for as long as it is current.
    // Afterwards no context is current on this thread, so GL objects have to be deleted before
    // this call.
    g_glApi.eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    g_glApi.eglDestroySurface(display, context->devSurface);
    context->devSurface = EGL_NO_SURFACE;
}

// The window's own surface on X11; without a native window a pbuffer of the client size.
EGLSurface CreateSurface(CContext* context) {
    const EGLDisplay display = GlBindGetDisplay();
    if (GlBindIsNative()) {
        const uint64_t window = PlatWindowGetX11Window(context->devWindow->GetHwnd());
        return g_glApi.eglCreateWindowSurface(display, context->devConfig, (EGLNativeWindowType)window,
                                              nullptr);
    }
    PlatRect rect;
    context->devWindow->GetClientRect(&rect);
    // A client area without width or height still gets a surface of at least 1 pixel: a 0 by 600
    // rectangle gives 1 by 600.
    const EGLint width = rect.right - rect.left > 1 ? rect.right - rect.left : 1;
    const EGLint height = rect.bottom - rect.top > 1 ? rect.bottom - rect.top : 1;
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return g_glApi.eglCreatePbufferSurface(display, context->devConfig, attributes);
}

void ReadAnisotropy(CContext* context) {
    // 1 means no anisotropic filtering and stays when the extension is absent. The limit may be
    // queried only where the extension exists; elsewhere the query would raise a GL error.
    context->maxAnisotropy = 1.0f;
    GLint count = 0;
    g_glApi.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* name = (const char*)g_glApi.glGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (name && strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0)
            g_glApi.glGetFloatv(MAX_ANISOTROPY_LIMIT, &context->maxAnisotropy);
    }
}

// Makes the surface anew and makes it current; on failure the context stays without one (commands that
// need it answer 4) and the next settings update tries again.
void MakeSurface(CContext* context) {
    // The buffers' and textures' device copies are released here once they exist.
    ImeSetDisplayMode(context->devMode == 0);
    // The old surface goes before the new one is made, since a native window can carry only one
    // EGL window surface at a time. If creation then fails, the context has none, which HasSurface
    // reports.
    DestroySurface(context);
    const EGLDisplay display = GlBindGetDisplay();
    const EGLSurface surface = CreateSurface(context);
    if (surface == EGL_NO_SURFACE) {
        LogMsg(LOG_ERROR,
               "IGlDeviceMakeSurface: surface creation failed, error 0x%04x; no surface until the "
               "next settings update",
               (unsigned)g_glApi.eglGetError());
        return;
    }
    // The same devContext is bound to each new surface, so its GL objects and state outlast a
    // change of surface.
    if (!g_glApi.eglMakeCurrent(display, surface, surface, context->devContext)) {
        LogMsg(LOG_ERROR,
               "IGlDeviceMakeSurface: eglMakeCurrent failed, error 0x%04x; no surface until the next "
               "settings update",
               (unsigned)g_glApi.eglGetError());
        // devSurface has not been set yet, so the new surface has to be destroyed here or it would
        // leak.
        g_glApi.eglDestroySurface(display, surface);
        return;
    }
    context->devSurface = surface;
    // Lets NoSurface log again if this surface is lost later.
    context->surfaceMissingLogged = 0;
    // The real size is asked of EGL, as it need not equal the client rectangle. TargetSize and the
    // size checks of the render target and copy commands use these values.
    g_glApi.eglQuerySurface(display, surface, EGL_WIDTH, &context->surfaceWidth);
    g_glApi.eglQuerySurface(display, surface, EGL_HEIGHT, &context->surfaceHeight);
    // Discards an error left pending, so that a later check, such as the one after creating a
    // buffer, does not blame its own call for it.
    g_glApi.glGetError();
    // A context made current the first time has the surface's viewport; later surfaces keep the last one.
    GLint viewport[4] = {};
    g_glApi.glGetIntegerv(GL_VIEWPORT, viewport);
    // Called directly and not through SetGlViewport, because GL's viewport is only read here and
    // not changed.
    IGlDeviceHalfPixel(viewport[2], viewport[3], context->halfPixel);
    ReadAnisotropy(context);
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        Report(context, mode, METRIC_VIDEO_MEMORY, VIDEO_MEMORY, 0);
    IGlShaderResetState(context);
    IGlDrawReset(context);
    IGlTextureSetupFormats(context);
    Report(context, context->devMode, METRIC_CAPS, (int32_t)context->caps, 0);
}

// Works out the client rectangle from the settings, with the window's present rectangle for values
// that are unset, and reports the result back. It only computes: Move puts the window there. With
// left 100 and width 800 in mode 2, right becomes 900 before CalcClientRect adjusts the rectangle.
void Place(CContext* context, uint32_t changeMask) {
    CWin32Window* window = context->devWindow;
    PlatRect rect;
    window->GetClientRect(&rect);
    int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Only mode 2 takes its position from the settings; the other modes keep the origin of the
    // client rectangle, which Move asserts to be 0, 0 in mode 0.
    if (context->devMode == 2) {
        rect.left = Metric(context, METRIC_LEFT, rect.left);
        rect.top = Metric(context, METRIC_TOP, rect.top);
    }
    width = Metric(context, METRIC_WIDTH, width);
    height = Metric(context, METRIC_HEIGHT, height);
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    if (!window->GetMonitor(&context->monitor)) context->monitor = {};
    if (context->devMode == 2) window->CalcClientRect(&rect, &rect, (changeMask & CHANGE_FIT_SECOND) != 0);
    // Stored after the adjustment, so the stored rectangle, the reported metrics and what Move
    // applies agree.
    context->clientRect = rect;
    Report(context, context->devMode, METRIC_LEFT, rect.left, 0);
    Report(context, context->devMode, METRIC_TOP, rect.top, 0);
    Report(context, context->devMode, METRIC_WIDTH, rect.right - rect.left, 0);
    Report(context, context->devMode, METRIC_HEIGHT, rect.bottom - rect.top, 0);
}

void Move(CContext* context) {
    // The hidden mode has no place on screen, so the window is left where it is.
    if (context->devMode == GR_MODE_HIDDEN) return;
    const PlatRect& rect = context->clientRect;
    if (context->devMode == 0) {
        ASSERT(!rect.left);
        ASSERT(!rect.top);
    }
    // Resizing sends window events synchronously. s_updating is set by IGlDeviceUpdate at this
    // point, which keeps them from starting an update inside this one.
    context->devWindow->SetClientRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void ApplyCursor(CContext* context) {
    DdiCursorApply(context, g_services, GR_FORMAT_ARGB8888);
}

// The size of what is drawn into: the current render target's texture, else the surface.
void TargetSize(CContext* context, int32_t* width, int32_t* height) {
    *width = context->surfaceWidth;
    *height = context->surfaceHeight;
    // If the texture's size cannot be had, the surface's size set above stands.
    GrImageDims dims = {};
    if (context->devRenderTarget != DDI_INVALID_ID &&
        IGlTextureGetDims(context, context->devRenderTarget, &dims)) {
        *width = (int32_t)dims.width;
        *height = (int32_t)dims.height;
    }
}

void BindFramebuffer(CContext* context, GLuint framebuffer) {
    // Skips a repeated bind by trusting boundFramebuffer. Code that binds a framebuffer directly
    // has to set the field itself, as IGlDeviceCopyBackBuffer does, or a needed bind would be left
    // out here.
    if (context->boundFramebuffer == framebuffer) return;
    g_glApi.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    context->boundFramebuffer = framebuffer;
}

// Every viewport GL draws into goes through here, so that the vertex programs' half pixel follows it.
void SetGlViewport(CContext* context, GLint x, GLint y, GLsizei width, GLsizei height) {
    g_glApi.glViewport(x, y, width, height);
    IGlDeviceHalfPixel(width, height, context->halfPixel);
}

void ApplyViewport(CContext* context) {
    int32_t width = 0, height = 0;
    TargetSize(context, &width, &height);
    if (width < 0 || height < 0) {
        LogMsg(LOG_ERROR, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget,
               (unsigned)width, (unsigned)height, (unsigned)width, (unsigned)height);
        ASSERT(width >= 0);
        ASSERT(height >= 0);
    }
    const float* v = context->viewport;
    // The viewport is held as edges in fractions of the target, and each edge is rounded by
    // itself, so that two viewports sharing an edge meet without gap or overlap. For a target 1001
    // wide and edges 0.3 and 0.7, x is 300, the right edge 701 and the width 401.
    const int x = MathRound(v[0] * (float)width), y = MathRound(v[1] * (float)height);
    SetGlViewport(context, x, y, MathRound(v[2] * (float)width) - x, MathRound(v[3] * (float)height) - y);
}

// The settings update proper; the caller checked the window.
void Update(CContext* context, uint32_t changeMask) {
    CWin32Window* window = context->devWindow;
    const uint32_t index = context->contextIndex;
    uint32_t mode = 0;
    // If the service has no mode to give, the context keeps the one it has, and the next call
    // reports it back.
    if (g_services.deviceGetMode(index, &mode)) context->devMode = mode;
    g_services.deviceSetMode(index, context->devMode, 0);
    if (changeMask & CHANGE_TITLE) window->SetTitle(g_services.deviceGetTitle(index));
    // Why: a surface that could not be made last time is tried again by any update.
    const bool reset = (changeMask & CHANGE_RESET) || !HasSurface(context);
    // A minimized window gets no new surface. If the context has none, the next update comes back
    // here by itself, because HasSurface is still false.
    if (reset && !window->IsMinimized()) {
        // The order matters: the style is set before the client rectangle is computed, the window
        // is moved before the surface is made, since a pbuffer takes its size from the client
        // rectangle, and the window is shown last.
        window->SetMode(context->devMode, (unsigned)Metric(context, METRIC_BORDERLESS, 0),
                        (HPlatWindow)g_services.deviceGetFlags(index));
        Place(context, changeMask);
        Move(context);
        MakeSurface(context);
        window->Show();
    } else if (changeMask & CHANGE_PLACE) {
        Place(context, changeMask);
        Move(context);
    }
    if (changeMask & CHANGE_CLIP_PLANES) {
        // Puts into effect planes that were stored with applyNow at 0. The invalid frustumId marks
        // what was derived from the earlier planes as out of date.
        context->clipPlanes = context->planes.Count();
        context->frustumId = DDI_INVALID_ID;
    }
    if (changeMask & CHANGE_CURSOR) ApplyCursor(context);
    // Comes after the reset branch, so a surface made in this same update already gets its
    // viewport, computed from the new size.
    if ((changeMask & CHANGE_VIEWPORT) && HasSurface(context)) ApplyViewport(context);
    // The shaders are destroyed and rebuilt here once they exist.
    if (changeMask & CHANGE_TRILINEAR) context->trilinear = Metric(context, METRIC_TRILINEAR, 0) != 0;
    // 3 is the fallback, the same value IGlDeviceCreate starts with.
    if (changeMask & CHANGE_SHADER) context->shaderSetting = (uint32_t)Metric(context, METRIC_SHADER, 3);
    if (changeMask & CHANGE_DETAIL) {
        context->textureDetail = (uint32_t)Metric(context, METRIC_DETAIL, 0);
        IGlTextureSetQuality(context, context->textureDetail);
    }
}

} // namespace

// ---- Context ------------------------------------------------------------------------------------------

uint32_t IGles3::IGlDeviceCreate(CContext* context, const DdiCmdCreateContext& cmd) {
    // Hidden until the window exists: IGlDeviceDestroy asserts this mode for a context without a
    // window, so the early returns below must leave it set.
    context->devMode = GR_MODE_HIDDEN;
    // Loads the library and display and has to come before the first use of g_glApi.
    // IGlDeviceDestroy gives it back with GlBindRelease.
    if (!GlBindAcquire(PlatWindowIsX11())) return DDI_STATUS_NO_API;
    if (cmd.adapter != 0) return DDI_STATUS_NO_ADAPTER;
    context->caps = CAPS;
    context->devWindow =
        GrWindowCreate(g_services.deviceGetTitle(context->contextIndex), 0, IGlDeviceWindowEvent, context);
    if (!context->devWindow) return DDI_STATUS_NO_ADAPTER;
    // The left and top edges are not set here; with right and bottom at 1 the viewport covers the
    // whole target.
    context->viewport[2] = context->viewport[3] = 1.0f;
    context->frameCount = 1;
    context->frustumId = context->cursorTexture = context->devRenderTarget = DDI_INVALID_ID;
    context->devMode = 2;
    context->skinningMatrices = 67;
    context->shaderSetting = 3;
    context->maxAnisotropy = 1.0f;
    const EGLDisplay display = GlBindGetDisplay();
    EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
                           EGL_STENCIL_SIZE, 8,
                           // Why: the surfaceless platform has no window configs; its surface is a pbuffer.
                           EGL_SURFACE_TYPE, GlBindIsNative() ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT, EGL_NONE};
    EGLint found = 0;
    // eglChooseConfig also succeeds when nothing matches and then sets found to 0, so both are
    // tested. The sizes asked for are minimums.
    if (g_glApi.eglChooseConfig(display, attributes, &context->devConfig, 1, &found) && found == 1) {
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        context->devContext =
            g_glApi.eglCreateContext(display, context->devConfig, EGL_NO_CONTEXT, contextAttributes);
        // No surface is made yet. devSurface stays empty, and that makes the first settings update
        // do a full reset.
        if (context->devContext != EGL_NO_CONTEXT) return DDI_STATUS_OK;
    }
    LogMsg(LOG_ERROR, "IGlDeviceCreate: no EGL config or context, error 0x%04x; no device",
           (unsigned)g_glApi.eglGetError());
    // The window is taken down at once; the binding acquired above stays until IGlDeviceDestroy.
    context->devWindow->Destroy();
    return DDI_STATUS_NO_ADAPTER;
}

uint32_t IGles3::IGlDeviceDestroy(CContext* context) {
    if (s_updating) ASSERT_TEXT("!s_updating");
    // Destroying the window sends events synchronously; with the flag set, a display change among
    // them is parked instead of starting an update on a device half torn down.
    s_updating = true;
    // Shaders, textures, the framebuffer and the buffers are released while the surface still
    // exists, because deleting GL objects needs a current context and DestroySurface ends that.
    IGlShaderDestroyAll(context);
    IGlTextureReleaseAll(context, true);
    if (context->targetFramebuffer) g_glApi.glDeleteFramebuffers(1, &context->targetFramebuffer);
    context->targetFramebuffer = context->boundFramebuffer = 0;
    IGlBufferDestroyAll(context);
    // Why: a creation that found no library or display is destroyed too; it has nothing of EGL to release.
    const EGLDisplay display = GlBindGetDisplay();
    if (display != EGL_NO_DISPLAY) {
        DestroySurface(context);
        if (context->devContext != EGL_NO_CONTEXT) g_glApi.eglDestroyContext(display, context->devContext);
        context->devContext = EGL_NO_CONTEXT;
    }
    if (context->devWindow) {
        context->devWindow->Destroy();
        // The window's destruction is expected to have cleared devWindow by the time Destroy
        // returns; IGlDeviceDestroyWindow relies on the same.
        if (context->devWindow) ASSERT_TEXT("!context->devWindow");
    } else if (context->devMode != GR_MODE_HIDDEN) {
        ASSERT_TEXT("context->devMode == GR_MODE_HIDDEN");
    }
    s_updating = false;
    // Last, since the EGL and GL calls above go through what it gives up.
    GlBindRelease();
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceDestroyWindow(CContext* context) {
    if (context->devWindow) context->devWindow->Destroy();
    // The context lives on without a window: later updates and presents then answer OK and do
    // nothing.
    if (context->devWindow) ASSERT_TEXT("!context->devWindow");
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceGetWindow(CContext* context, const DdiCmdGetWindow& cmd) {
    if (GlBindGetDisplay() == EGL_NO_DISPLAY) ASSERT_TEXT("display");
    *DdiAddrTo<uint64_t>(cmd.window) = context->devWindow ? (uint64_t)context->devWindow->GetHwnd() : 0;
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceIme(CContext* context, const DdiCmdIme& cmd) {
    // Without a window the command is dropped and still answered with OK.
    if (context->devWindow) ImeCommand(cmd.command, cmd.a, cmd.b);
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceGetAdapter(const DdiCmdGetAdapter& cmd) {
    if (uint32_t* flags = DdiAddrTo<uint32_t>(cmd.flags)) *flags = CAPS;
    return DDI_STATUS_OK;
}

// ---- Settings and window events -----------------------------------------------------------------------

uint32_t IGles3::IGlDeviceRecreate(CContext* context) {
    // Only replaces an existing surface; making one where none exists is left to the settings
    // update. If the new surface fails, the answer is still OK, and it is the next command needing
    // it that is refused.
    if (!HasSurface(context)) return NoSurface(context, "RECREATE_DEVICE");
    MakeSurface(context);
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceUpdate(CContext* context, uint32_t changeMask) {
    if (GlBindGetDisplay() == EGL_NO_DISPLAY) ASSERT_TEXT("display");
    if (!context->devWindow) return DDI_STATUS_OK;
    changeMask |= context->pendingMask;
    // Cleared before the update runs, so that bits parked by events during the update are kept for
    // the next call.
    context->pendingMask = 0;
    if (s_updating) ASSERT_TEXT("!s_updating");
    s_updating = true;
    Update(context, changeMask);
    s_updating = false;
    return DDI_STATUS_OK;
}

void IGles3::IGlDeviceWindowEvent(const GrWindowEvent* event, void* param) {
    CContext* context = (CContext*)param;
    // The handling common to the back ends goes first; only an event it did not take is looked at
    // below.
    if (DdiWindowEventCommon(context, event, s_updating, g_services)) return;
    switch (event->type) {
    case GR_WINDOW_EVENT_DISPLAY_CHANGE:
        // Modes other than 2 ignore a display change here. In mode 2 the update runs at once, or
        // its bits wait in pendingMask for the next IGlDeviceUpdate when one is already running.
        if (context->devMode != 2) break;
        if (s_updating)
            context->pendingMask = CHANGE_DISPLAY;
        else
            IGlDeviceUpdate(context, CHANGE_DISPLAY);
        break;
    default:
        break; // creation, the full-screen toggles and the overlay's keys mean nothing here
    }
}

// ---- Frame commands -----------------------------------------------------------------------------------

uint32_t IGles3::IGlDeviceClear(CContext* context, const DdiCmdClear& cmd) {
    if (!HasSurface(context)) return NoSurface(context, "CLEAR");
    GLbitfield mask = 0;
    // The flags are bits: 1 colour, 2 depth, 4 stencil, so 7 clears all three in the single
    // glClear below.
    if (cmd.flags & 1) {
        const uint32_t c = cmd.colour;
        // The colour is packed with alpha in the top byte, then red, green and blue. 0xFF804020
        // gives alpha 1.0, red 128/255 or about 0.50, green about 0.25 and blue about 0.13.
        g_glApi.glClearColor((float)(c >> 16 & 0xFF) / 255.0f, (float)(c >> 8 & 0xFF) / 255.0f,
                             (float)(c & 0xFF) / 255.0f, (float)(c >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (cmd.flags & 2) {
        if (context->depthDisabled) ASSERT_TEXT("!context->depthDisabled");
        // glClear obeys the depth mask, so with depth writes off it would leave the depth as it
        // was. depthWrite follows the change so that the record of GL's mask stays true.
        if (!context->depthWrite) {
            g_glApi.glDepthMask(GL_TRUE);
            context->depthWrite = 1;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
        // The surface's depth is cleared: what a render target drew no longer matches it.
        if (!context->boundFramebuffer) context->targetDepth = 0;
    }
    if (cmd.flags & 4) {
        if (context->depthDisabled) ASSERT_TEXT("!context->depthDisabled");
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    g_glApi.glClear(mask);
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceSetClipPlanes(CContext* context, const DdiCmdSetClipPlanes& cmd) {
    if (context->devContext == EGL_NO_CONTEXT) return NoSurface(context, "SET_CLIP_PLANES");
    // Why: the count comes with the record; planes beyond its byte count are never read.
    const uint32_t room = (cmd.bytes - (uint32_t)sizeof(cmd)) / (uint32_t)sizeof(Plane);
    // The smaller of the two counts is taken: a record that claims 6 planes but has bytes for 4
    // stores 4.
    const uint32_t count = cmd.count < room ? cmd.count : room;
    context->planes.Trim(0);
    context->planes.Add((const Plane*)cmd.planes, count);
    // Without applyNow the planes are only stored and take effect at an update with
    // CHANGE_CLIP_PLANES.
    if (cmd.applyNow) {
        context->clipPlanes = count;
        context->frustumId = DDI_INVALID_ID;
    }
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceSetViewport(CContext* context, const DdiCmdSetViewport& cmd) {
    // Stored before the surface is checked, so that a viewport set too early is still there for
    // the next ApplyViewport. x1 and y1 are the far edges, not a size.
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    if (!cmd.applyNow) return DDI_STATUS_OK;
    if (!HasSurface(context)) return NoSurface(context, "SET_VIEWPORT");
    ApplyViewport(context);
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceSetRenderTarget(CContext* context, const DdiCmdSetRenderTarget& cmd) {
    if (!HasSurface(context)) return NoSurface(context, "SET_RENDER_TARGET");
    context->devRenderTarget = cmd.colourId;
    if (cmd.colourId == DDI_INVALID_ID) {
        // Back on the surface, whose own depth buffer is always usable. A target's depth is
        // remembered only while its size equals the surface's.
        context->depthDisabled = 0;
        if ((int32_t)context->targetDepthWidth != context->surfaceWidth ||
            (int32_t)context->targetDepthHeight != context->surfaceHeight)
            context->targetDepth = 0;
        BindFramebuffer(context, 0);
        // The target branch below set a viewport covering the whole texture; this puts the stored
        // one back, scaled to the surface.
        ApplyViewport(context);
        return DDI_STATUS_OK;
    }
    uint32_t format = 0;
    GrImageDims dims = {};
    GLuint colour = 0, depth = 0;
    const uint32_t status = IGlTextureGetRenderTarget(context, cmd.colourId, false, true, &format, &dims,
                                                      &colour, cmd.useDepthBuffer ? &depth : nullptr);
    // Without a colour texture nothing is attached, and the framebuffer bound before stays bound.
    if (!colour) return status;
    context->depthDisabled = !cmd.useDepthBuffer;
    // One framebuffer object serves all render targets and the back buffer copy; it is made at
    // first use and its attachments are replaced each time.
    if (!context->targetFramebuffer) g_glApi.glGenFramebuffers(1, &context->targetFramebuffer);
    BindFramebuffer(context, context->targetFramebuffer);
    g_glApi.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    // Without a depth buffer depth is still 0, which detaches the one an earlier target left here.
    g_glApi.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    // A new target starts with a viewport over the whole texture; the fractions in
    // context->viewport are left untouched.
    SetGlViewport(context, 0, 0, (GLsizei)dims.width, (GLsizei)dims.height);
    if (cmd.useDepthBuffer) {
        context->targetDepth = depth;
        context->targetDepthWidth = dims.width;
        context->targetDepthHeight = dims.height;
    }
    return status;
}

uint32_t IGles3::IGlDeviceCopyBackBuffer(CContext* context, const DdiCmdId& cmd) {
    if (!HasSurface(context)) return NoSurface(context, "COPY_BACK_BUFFER");
    // The copy reads the surface and binds it again at the end, so it may not be called while a
    // render target is set.
    if (context->devRenderTarget != DDI_INVALID_ID) ASSERT_TEXT("context->devRenderTarget == DDI_INVALID_ID");
    uint32_t format = 0;
    GrImageDims dims = {};
    GLuint colour = 0;
    const uint32_t status = IGlTextureGetRenderTarget(context, cmd.id, false, true, &format, &dims, &colour, nullptr);
    if (!colour) return status;
    // The blit below copies pixel for pixel without scaling, so the texture has to be exactly as
    // large as the surface.
    if ((int32_t)dims.width != context->surfaceWidth || (int32_t)dims.height != context->surfaceHeight)
        return DDI_STATUS_NOT_POSSIBLE;
    if (!context->targetFramebuffer) g_glApi.glGenFramebuffers(1, &context->targetFramebuffer);
    // Why a blit through the render targets' framebuffer: no texture unit's binding changes under the draw
    // code's record of them, and the surface stays bound for drawing, as the caller left it.
    g_glApi.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context->targetFramebuffer);
    g_glApi.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    // Detaches the depth texture an earlier render target may have left, so that only the colour
    // texture takes part. IGlDeviceSetRenderTarget attaches both again on each call.
    g_glApi.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    g_glApi.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const GLint width = (GLint)dims.width, height = (GLint)dims.height;
    g_glApi.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // GL_FRAMEBUFFER sets the draw and the read binding together, which undoes both binds above.
    // Those went past BindFramebuffer, so its record is set by hand on the next line.
    g_glApi.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context->boundFramebuffer = 0;
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceSetCursor(CContext* context, const DdiCmdSetCursor& cmd) {
    DdiCursorStore(context, cmd);
    ApplyCursor(context);
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceSetHazeHeight(CContext* context, const DdiCmdSetHazeHeight& cmd) {
    // The result says whether height haze is on; heightHaze receives the computed values.
    context->heightHazeOn = DdiHazeHeightCompute(cmd, context->heightHaze);
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDevicePresent(CContext* context, const DdiCmdValue& cmd) {
    if (!context->devWindow) return DDI_STATUS_OK;
    if (!HasSurface(context)) return NoSurface(context, "PRESENT");
    // A value other than 0 leaves out the swap alone; the frame is still counted and the buffers'
    // frame still advances.
    if (!cmd.value) g_glApi.eglSwapBuffers(GlBindGetDisplay(), context->devSurface);
    // Why: a pbuffer (the surface without a native window) ignores the swap, which then submits nothing;
    // unflushed, the frames' commands pile up in the driver, and destroying the device renders them all.
    if (!GlBindIsNative()) g_glApi.glFlush();
    IGlBufferFrame(context);
    // 0 is skipped when the counter wraps, as it starts at 1 in IGlDeviceCreate; a frame number is
    // therefore never 0.
    if (++context->frameCount == 0) context->frameCount = 1;
    context->frameResourceBytes = 0;
    OsInputCompact(context->devWindow->GetHwnd());
    return DDI_STATUS_OK;
}

uint32_t IGles3::IGlDeviceReadBack(CContext* context, const DdiCmdReadBackBuffer& cmd) {
    if (!HasSurface(context)) return NoSurface(context, "READ_BACK_BUFFER");
    int32_t targetWidth = 0, targetHeight = 0;
    TargetSize(context, &targetWidth, &targetHeight);
    const uint32_t width = (uint32_t)targetWidth, height = (uint32_t)targetHeight;
    // Four bytes a pixel make each row a multiple of 4, so GL's default pack alignment adds no
    // padding and the rows lie exactly pitch apart.
    const uint32_t pitch = width * 4;
    TArray<uint8_t> pixels;
    pixels.SetCount(pitch * height);
    // A target without area reads nothing, and the converter below is then given a null source
    // with the true, empty size.
    if (pixels.Count()) {
        g_glApi.glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.Ptr());
        // GL's rows run bottom up; the caller's top first.
        TArray<uint8_t> row;
        row.SetCount(pitch);
        // Swaps rows from the outside in and stops at the middle. With a height of 5, rows 0 and 4
        // and rows 1 and 3 change places and row 2 stays; running on to the full height would turn
        // the image back again.
        for (uint32_t y = 0; y < height / 2; ++y) {
            uint8_t* top = pixels.Ptr() + (size_t)y * pitch;
            uint8_t* bottom = pixels.Ptr() + (size_t)(height - 1 - y) * pitch;
            memcpy(row.Ptr(), top, pitch);
            memcpy(top, bottom, pitch);
            memcpy(bottom, row.Ptr(), pitch);
        }
    }
    // The converter gets both sizes, as the caller's image need not be as large as the target.
    // GL_RGBA bytes, read as a little-endian word, have red lowest and alpha highest, hence the
    // source format passed below.
    const GrImageDims dest = {cmd.width, cmd.height}, source = {width, height};
    ((FDdiReadBackConvert)DdiAddrTo<void>(cmd.convert))(DdiAddrTo<void>(cmd.bits), cmd.format, &dest,
                                                        pixels.Count() ? pixels.Ptr() : nullptr,
                                                        GR_FORMAT_ABGR8888, &source, pitch);
    return DDI_STATUS_OK;
}

void IGles3::IGlDeviceHalfPixel(int32_t width, int32_t height, float* out) {
    // Clip space is 2 units wide across the viewport, so 2 / width is one pixel, scaled here by
    // the shift. A width of 800 gives 0.0025 times the shift, and a height of 600 about -0.0033
    // times it, y having the opposite sign. A size of 0 or less gives 0 and avoids the division.
    out[0] = width > 0 ? 2.0f * GL_PIXEL_CENTRE_SHIFT / (float)width : 0.0f;
    out[1] = height > 0 ? -2.0f * GL_PIXEL_CENTRE_SHIFT / (float)height : 0.0f;
}
