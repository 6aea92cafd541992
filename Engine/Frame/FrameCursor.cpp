// FrameCursor.cpp: which cursor image shows (the frame under the mouse's own, else a system cursor) and how:
// as the device's hardware cursor or as a software cursor model that follows the pointer; the show count,
// the cursor images loaded from files, and the drag frame that follows the pointer.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Str.h"

#include <cmath>

// A cursor image with its hot spot. The material is made for the software cursor when it first shows the art.
struct FrameCursorArt {
    GrPixel hot; // pixels from the image's top-left corner
    HGrMaterial material;
    HGrTexture texture;
    bool dirty; // the hardware cursor must be set again
    bool plain; // a copy of system cursor 0: not shown on the gamepad cursor
};

namespace {

constexpr unsigned CURSOR_PIXELS = 32;
constexpr uint32_t CURSOR_TEXTURE_FLAGS = 0x44;
constexpr uint32_t CURSOR_MATERIAL_FLAGS = 0x20003e0;
constexpr int32_t CURSOR_SORT_ORDER = 11;
constexpr uint32_t DRAG_FRAME_CHILD_CODE = 0xFFFFFFFE;

// ---- The default arrow: 32 x 32 pixels in 4 x 4 blocks of {colour 0 black, colour 1 white, 2-bit indices}
// (index 3 is transparent). Its hot spot is the top-left pixel.

constexpr unsigned BLOCKS = (CURSOR_PIXELS / 4) * (CURSOR_PIXELS / 4);
constexpr uint32_t INDEX_BLACK = 0, INDEX_WHITE = 1, INDEX_CLEAR = 3;

constexpr bool InArrow(int x, int y) {
    if (x < 0 || y < 0) return false;
    const bool head = y < 17 && 4 * x <= 3 * y;
    const bool stem = y >= 12 && y < 23 && 2 * x >= y - 12 + 4 && 2 * x <= y - 12 + 10;
    return head || stem;
}

constexpr uint32_t ArrowIndex(int x, int y) {
    if (!InArrow(x, y)) return INDEX_CLEAR;
    const bool edge = !InArrow(x - 1, y) || !InArrow(x + 1, y) || !InArrow(x, y - 1) || !InArrow(x, y + 1);
    return edge ? INDEX_BLACK : INDEX_WHITE;
}

struct ArrowBits {
    uint8_t bytes[BLOCKS * 8];
};

constexpr ArrowBits MakeArrow() {
    ArrowBits bits = {};
    for (unsigned block = 0; block < BLOCKS; ++block) {
        const int bx = (int)(block % (CURSOR_PIXELS / 4)) * 4, by = (int)(block / (CURSOR_PIXELS / 4)) * 4;
        uint32_t indices = 0;
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 4; ++px) indices |= ArrowIndex(bx + px, by + py) << ((py * 4 + px) * 2);
        uint8_t* out = bits.bytes + block * 8;
        out[0] = 0x00; // colour 0 = 0x0000
        out[1] = 0x00;
        out[2] = 0xFF; // colour 1 = 0xFFFF
        out[3] = 0xFF;
        for (unsigned i = 0; i < 4; ++i) out[4 + i] = (uint8_t)(indices >> (8 * i));
    }
    return bits;
}
constexpr ArrowBits ARROW = MakeArrow();

// ---- State

struct CacheEntry {
    uint32_t hash;
    wchar* name;
    HGrTexture texture;
};

FrameCursorArt s_sysArt[FRAME_CURSORS] = {};
FrameCursorArt* s_activeArt = nullptr;
CFrameCursor* s_activePart = nullptr;
unsigned s_sysIndex = 0;
unsigned s_cursorCount = 0;
HGrModel s_swCursorModel = nullptr;
MathVec2 s_swOffset = {}; // the hot spot's pixel centre onto the pointer
int32_t s_showCount = 0;
float s_pointerX = 0, s_pointerY = 0; // window units
TArray<CacheEntry> s_textureCache;
MathVec2 s_grabOffset = {};
MathVec2 s_dragSize = {};

float CursorSize() {
    return (float)CURSOR_PIXELS * FrameGetPixelSize();
}

void ReleaseArtObjects(FrameCursorArt* art) {
    HandleCloseIfValid(art->texture);
    HandleCloseIfValid(art->material);
    art->texture = nullptr;
    art->material = nullptr;
}

// The image of source into the art's texture, which is made when the art has none.
void CopyImage(FrameCursorArt* art, HGrTexture source) {
    if (!art->texture) {
        art->texture = GrTextureClone(source);
        return;
    }
    GrTextureCopy(art->texture, nullptr, source, 0);
}

void CopyArt(FrameCursorArt* art, const FrameCursorArt& from) {
    CopyImage(art, from.texture);
    art->hot = from.hot;
    art->dirty = true;
    art->plain = from.plain;
}

HGrTexture CachedTexture(const wchar* fileName) {
    const uint32_t hash = StrHashI(fileName);
    for (unsigned i = 0; i < s_textureCache.Count(); ++i)
        if (s_textureCache[i].hash == hash && !StrCmpI(s_textureCache[i].name, fileName))
            return s_textureCache[i].texture;
    const unsigned chars = StrLen(fileName) + 1;
    wchar* name = (wchar*)MemDup(fileName, chars * (unsigned)sizeof(wchar), 0, __FILE__, __LINE__);
    HGrTexture texture = GrTextureCreateFromFile(fileName, CURSOR_TEXTURE_FLAGS);
    s_textureCache.Add({hash, name, texture});
    return texture;
}

void PlaceModel() {
    if (!s_swCursorModel) ASSERT_TEXT("s_swCursorModel");
    const MathVec2 root = FrameRootSize();
    const MathVec3 at = {s_pointerX * root.x + s_swOffset.x, s_pointerY * root.y + s_swOffset.y, 0};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    GrModelSetTransform(s_swCursorModel, 0);
}

// The software model shows art: the art's material, and the hot spot's pixel centre on the pointer.
void TakeArt(FrameCursorArt* art) {
    if (!art->material) {
        const uint32_t operation = FRAME_CURSOR_LAYER_OPERATION, layerFlags = FRAME_CURSOR_LAYER_FLAGS;
        art->material = GrMaterialCreate(1, &art->texture, &operation, &layerFlags, 0, 0,
                                         CURSOR_MATERIAL_FLAGS, CURSOR_SORT_ORDER);
    }
    GrModelSetSubmodelMaterial(s_swCursorModel, 0, art->material);
    const float size = CursorSize();
    const float half = 1.0f / (2.0f * CURSOR_PIXELS);
    s_swOffset = {-((float)art->hot.x / CURSOR_PIXELS + half) * size,
                  -(1.0f - (float)art->hot.y / CURSOR_PIXELS - half) * size};
    PlaceModel();
}

void BuildArtModel(FrameCursorArt* art) {
    const float s = CursorSize();
    // Position x, y, z and texture coordinates u, v; the image's top row at the top of the square.
    const float vertices[4 * 5] = {
        0, 0, 0, 0, 1, //
        s, 0, 0, 1, 1, //
        s, s, 0, 1, 0, //
        0, s, 0, 0, 0, //
    };
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    if (!art->material) {
        const uint32_t operation = FRAME_CURSOR_LAYER_OPERATION, layerFlags = FRAME_CURSOR_LAYER_FLAGS;
        art->material = GrMaterialCreate(1, &art->texture, &operation, &layerFlags, 0, 0,
                                         CURSOR_MATERIAL_FLAGS, CURSOR_SORT_ORDER);
    }
    s_swCursorModel = GrModelCreate(1, &geoset, &art->material, 0, 0);
    HandleClose(geoset);
    TakeArt(art);
}

bool IsSystemArt(const FrameCursorArt* art) {
    return art >= s_sysArt && art < s_sysArt + FRAME_CURSORS;
}

// The common step of every selection; force takes the art again when it is the one shown.
void SelectArt(FrameCursorArt* art, CFrameCursor* part, bool force = false) {
    if (art != s_activeArt || force) {
        s_activeArt = art;
        if (s_swCursorModel)
            TakeArt(art);
        else
            art->dirty = true;
        FrameGamepadCursorOverlay(art->plain || IsSystemArt(art) ? nullptr : art->texture);
    }
    s_activePart = part;
}

void FirstPart() {
    const GrImageDims dims = {CURSOR_PIXELS, CURSOR_PIXELS};
    HGrTexture arrow = GrTextureCreate(ARROW.bytes, GR_FORMAT_BLOCK4, &dims, 1, CURSOR_TEXTURE_FLAGS);
    for (FrameCursorArt& art : s_sysArt) {
        CopyImage(&art, arrow);
        art.hot = {0, 0};
        art.dirty = true;
        art.plain = true;
    }
    HandleClose(arrow);
    // Why: the back end the toolkit draws with answers, which need not be the one selection would pick.
    uint32_t flags = 0;
    if (!GrDeviceEnumAdapter(GrDeviceGetInterface(FrameDevice()), 0, 0, nullptr, &flags, nullptr) ||
        !(flags & GR_ADAPTER_HW_CURSOR))
        BuildArtModel(&s_sysArt[0]);
    SelectArt(&s_sysArt[s_sysIndex], nullptr);
}

void LastPart() {
    HandleCloseIfValid(s_swCursorModel);
    s_swCursorModel = nullptr;
    for (FrameCursorArt& art : s_sysArt) ReleaseArtObjects(&art);
    for (unsigned i = 0; i < s_textureCache.Count(); ++i) {
        MemFree(s_textureCache[i].name);
        HandleClose(s_textureCache[i].texture);
    }
    s_textureCache.Clear();
    s_activeArt = nullptr;
    s_activePart = nullptr;
    // The toolkit's end: the next start counts from the beginning.
    s_sysIndex = 0;
    s_showCount = 0;
}

void FreeArt(FrameCursorArt* art) {
    if (!art) return;
    ReleaseArtObjects(art);
    delete art;
}

// The frame's own art, made (a copy of system cursor 0) when it has none.
FrameCursorArt* OwnArt(CFrame* frame) {
    if (!frame->cursor.m_art) {
        frame->cursor.m_art = new FrameCursorArt{};
        CopyArt(frame->cursor.m_art, s_sysArt[0]);
    }
    return frame->cursor.m_art;
}

void PlaceDragFrame() {
    // Why: while the mouse is captured relatively the pointer has no position to follow.
    if (!s_dragFrame || !std::isfinite(s_pointerX) || !std::isfinite(s_pointerY)) return;
    const MathVec2 root = FrameRootSize();
    const MathVec2 at = {s_pointerX * root.x - s_grabOffset.x, s_pointerY * root.y - s_grabOffset.y};
    FrameRectSetAnchored(s_dragFrame, at, s_dragSize, FRAME_PIN_LEFT | FRAME_PIN_BOTTOM);
}

// After a change of the frame's image: the active part shows it (again) and the gamepad cursor gets it.
void ImageChanged(CFrame* frame) {
    CFrameCursor* part = &frame->cursor;
    if (part != s_activePart) return;
    SelectArt(part->m_art, part, true);
    FrameGamepadCursorOverlay(part->m_art->texture);
}

} // namespace

// ---- The part and the other layers' calls ----

CFrameCursor::CFrameCursor() {
    if (s_cursorCount++ == 0) FirstPart();
}

void FrameCursorRemove(CFrame* frame) {
    CFrameCursor* part = &frame->cursor;
    if (part == s_activePart) SelectArt(&s_sysArt[s_sysIndex], nullptr);
    FreeArt(part->m_art);
    part->m_art = nullptr;
    if (frame == s_dragFrame) s_dragFrame = nullptr;
    if (!s_cursorCount) ASSERT_TEXT("s_cursorCount");
    if (--s_cursorCount == 0) LastPart();
}

void FrameCursorSelectFrame(CFrame* frame) {
    if (!frame) {
        SelectArt(&s_sysArt[s_sysIndex], nullptr);
        return;
    }
    CFrameCursor* part = &frame->cursor;
    SelectArt(part->m_art ? part->m_art : &s_sysArt[0], part);
}

void FrameCursorSelectSystem(unsigned cursor) {
    if (cursor >= FRAME_CURSORS) ASSERT_TEXT("cursor < arrsize(s_sysArt)");
    s_sysIndex = cursor;
    if (s_activePart) return;
    SelectArt(&s_sysArt[cursor], nullptr);
}

void FrameCursorPointerMoved(float x, float y) {
    s_pointerX = x;
    s_pointerY = y;
    if (s_swCursorModel) PlaceModel();
    PlaceDragFrame();
}

bool FrameCursorShowStep(bool show) {
    const bool wasShown = s_showCount >= 0;
    s_showCount += show ? 1 : -1;
    if (s_swCursorModel) return wasShown;
    const bool shown = s_showCount >= 0;
    if (shown == wasShown) return wasShown;
    if (shown) {
        if (s_activeArt) s_activeArt->dirty = true;
    } else {
        const GrPixel none = {0, 0};
        GrDeviceSetCursor(FrameDevice(), nullptr, &none);
    }
    FrameMsgBroadcast(FRAME_MSG_CURSOR_SHOW, shown ? 1 : 0, nullptr);
    return wasShown;
}

void FrameCursorSetScreenSize(uint32_t, uint32_t) {
    if (!s_swCursorModel) return;
    // The square is 32 pixels in frame units, which the new pixel size changes.
    HandleClose(s_swCursorModel);
    s_swCursorModel = nullptr;
    if (!s_activeArt) ASSERT_TEXT("s_activeArt");
    BuildArtModel(s_activeArt);
}

void FrameCursorUpdate() {
    if (s_swCursorModel || s_showCount < 0 || !s_activeArt) return;
    if (!s_activeArt->texture) ASSERT_TEXT("m_texture");
    if (!s_activeArt->dirty) return;
    GrDeviceSetCursor(FrameDevice(), s_activeArt->texture, &s_activeArt->hot);
    s_activeArt->dirty = false;
}

void FrameCursorDraw(float) {
    if (!s_swCursorModel || s_showCount < 0) return;
    // Why: the core culls a drawn model against its camera, and a model without one asserts; the cursor's
    // is the root's, the whole screen.
    FrameRectSetTransform(FrameRoot());
    GrModelSetCamera(s_swCursorModel);
    GrDeviceDrawModels(FrameDevice(), 1, &s_swCursorModel, 1);
}

void FrameCursorDragEnd() {
    FrameDestroyDragFrame();
}

// ---- Entry points ----

void FrameSetCursor(uint32_t frameId, unsigned cursor) {
    CFrame* frame = FrameArg(frameId);
    if (cursor >= FRAME_CURSORS) ASSERT_TEXT("cursor < arrsize(s_sysArt)");
    const bool had = frame->cursor.m_art != nullptr;
    if (!had) frame->cursor.m_art = new FrameCursorArt{};
    FrameCursorArt* art = frame->cursor.m_art;
    CopyArt(art, s_sysArt[cursor]);
    art->plain = cursor == 0;
    // An art that was shown already is taken again: the software cursor places its new hot spot.
    if (&frame->cursor == s_activePart) SelectArt(art, &frame->cursor, had);
}

void FrameSetCursorArt(uint32_t frameId, const wchar* filename, const GrPixel& hotSpot) {
    CFrame* frame = FrameArg(frameId);
    if (!filename) ASSERT_TEXT("filename");
    if (!frame->cursor.m_art) frame->cursor.m_art = new FrameCursorArt{};
    FrameCursorArt* art = frame->cursor.m_art;
    HGrTexture texture = CachedTexture(filename);
    if (!texture) ASSERT_TEXT("texture");
    // The art shows the file's texture itself, which loads in the background; the old image's material
    // goes with its texture.
    ReleaseArtObjects(art);
    art->texture = HandleCast<HGrTexture>(HandleDuplicate(texture));
    art->hot = hotSpot;
    art->dirty = true;
    art->plain = false;
    ImageChanged(frame);
}

void FrameSetCursorImage(uint32_t frameId, const wchar* filename) {
    CFrame* frame = FrameArg(frameId);
    if (!filename) ASSERT_TEXT("filename");
    FrameCursorArt* art = OwnArt(frame);
    HGrTexture texture = CachedTexture(filename);
    if (!art->texture) ASSERT_TEXT("m_texture");
    GrTextureCopy(art->texture, nullptr, texture, 0);
    art->dirty = true;
    ImageChanged(frame);
}

void FrameSetCursorTexture(uint32_t frameId, HGrTexture texture) {
    CFrame* frame = FrameArg(frameId);
    if (!texture) ASSERT_TEXT("texture");
    FrameCursorArt* art = OwnArt(frame);
    if (!art->texture) ASSERT_TEXT("m_texture");
    GrTextureCopy(art->texture, nullptr, texture, 0);
    art->dirty = true;
    ImageChanged(frame);
}

void FrameClearCursor(uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    CFrameCursor* part = &frame->cursor;
    // Shown first, so that nothing shows the art once it is freed.
    if (part == s_activePart) SelectArt(&s_sysArt[0], part);
    FreeArt(part->m_art);
    part->m_art = nullptr;
}

void FrameSetSystemCursorArt(unsigned cursor, const wchar* filename, const GrPixel& hotSpot) {
    if (!filename) ASSERT_TEXT("filename");
    if (cursor >= FRAME_CURSORS) ASSERT_TEXT("cursor < arrsize(s_sysArt)");
    FrameCursorArt* art = &s_sysArt[cursor];
    CopyImage(art, CachedTexture(filename));
    art->hot = hotSpot;
    art->dirty = true;
    // The software cursor places the hot spot when it takes the art; a new one moves it.
    if (art == s_activeArt && s_swCursorModel) TakeArt(art);
}

unsigned FrameShowCursor(unsigned show) {
    return FrameCursorShowStep(show != 0) ? 1 : 0;
}

unsigned FrameIsCursorShown() {
    return s_showCount >= 0 ? 1 : 0;
}

uint32_t FrameCreateDragFrame(uint32_t style, FrameProc frameProc, uintptr_t createParam,
                              const MathVec2& size, const MathVec2& grabOffset) {
    if (!frameProc || s_dragFrame) ASSERT_TEXT("frameProc && !s_dragFrame");
    const uint32_t frameId =
        FrameCreate(0, style | FRAME_STYLE_POPUP, DRAG_FRAME_CHILD_CODE, frameProc, createParam, nullptr);
    // Why: the new frame's own handlers may have closed it already.
    if (!FrameValidate(frameId)) return frameId;
    s_dragFrame = FrameFromId(frameId);
    FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    s_grabOffset = grabOffset;
    s_dragSize = size;
    PlaceDragFrame();
    return frameId;
}

void FrameDestroyDragFrame() {
    CFrame* frame = s_dragFrame;
    if (!frame) return;
    s_dragFrame = nullptr;
    FrameCloseFrame(frame);
}
