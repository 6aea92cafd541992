// FrameContent.cpp: the content layers of frames: marking layers invalid and rebuilding them once per
// rendered frame, adding models to layers, opacity and timed fades, the blinking layer of the key-focus
// frame, the dimming quad of modal frames, text in layers, and the toolkit's default frame procedure.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Log.h"

namespace {

// Has bits above the ten layers too. They match nothing, since the loops that test a mask stop at
// the number of layers present.
constexpr uint32_t ALL_LAYERS = 0xFFFFFFFF;
// Layers drawn with the parent's clip (0 to 3 and 9) and with the frame's own clip (4 to 8).
constexpr uint32_t PARENT_CLIP_LAYERS = 0x20f;
// Bits 4 to 8. With 0x20f (bits 0 to 3 and 9) it makes 0x3ff: the two masks cover the ten layers
// and share no bit, so ApplyTransforms gives a model one camera, not two.
constexpr uint32_t OWN_CLIP_LAYERS = 0x1f0;
constexpr unsigned BLINK_LAYER = 7;
constexpr unsigned TEXT_RECORD_LAYER = 6;
constexpr float BLINK_SECONDS = 0.5f;
// DimAlpha multiplies by 4, the reciprocal of this value, so the two have to change together.
constexpr float DIM_SECONDS = 0.25f;
constexpr float DIM_ALPHA = 0.2f;
constexpr uint32_t MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t DIM_COLOUR = 0xff000000;
constexpr uint32_t DIM_OPERATION = 7;
constexpr uint32_t DIM_LAYER_FLAGS = 18;
constexpr int32_t DIM_SORT_ORDER = 10;
// A frame is rebuilt at most this often in one content update; a frame that marks itself again every time
// waits for the next update.
constexpr uint32_t MAX_REBUILDS_PER_UPDATE = 2;

// The default frame procedure's colour of each layer.
constexpr uint32_t s_layerColor[] = {0xff000000, 0xff202020, 0xff808080, 0xffffffff, 0xff808080,
                                     0xff808080, 0xffffffff, 0xffffffff, 0x20000000, 0x20000000};
// FrameDefProc indexes the table by layer number, so a new layer needs a colour here.
static_assert(arrsize(s_layerColor) == FRAME_CONTENT_LAYERS, "a colour per layer");

} // namespace

// A modal frame's dimming of everything behind it, fading in over DIM_SECONDS.
struct FrameDimming {
    // Runs on even while there is no model, so a quad built late starts at the alpha the fade has
    // reached by then.
    float time = 0; // seconds since the frame was created
    // Owned by this record through a bare handle: it must be closed before it is replaced or the
    // record is deleted.
    HGrModel model = nullptr;
    TLink<FrameDimming> link; // in the dimming list while fading in
};

namespace {

// The first two lists share one link, so a content is in at most one of them. LinkTail moves an
// element out of the list it was in; the last loop of RebuildQueued would not end otherwise.
TListDeclare<CFrameContent, CONTENT_INVALID_LINK> s_invalidList; // first in, first out
TListDeclare<CFrameContent, CONTENT_INVALID_LINK> s_laterList;   // over the rebuild limit this update
// Shares its link with s_destroyList: linking a content into one of the two takes it out of the
// other. A new fade on a frame that waits to be destroyed therefore cancels the destruction.
TListDeclare<CFrameContent, CONTENT_FADE_LINK> s_fadeList;
TListDeclare<CFrameContent, CONTENT_FADE_LINK> s_destroyList;
TListDeclare<FrameDimming, offsetof(FrameDimming, link)> s_dimmingList;
// One material for the quads of all modal frames. s_dimmingCount counts those frames: the first
// creates the material, the last one removed closes it.
HGrMaterial s_material = nullptr;
unsigned s_dimmingCount = 0;
// Zero outside RebuildFrame. AddToLayer asserts against it, so models can be added only while a
// frame's handlers fill its marked layers.
uint32_t s_layerInvalid = 0; // the layers of the frame being rebuilt
// Also the stamp by which RebuildQueued tells whether a frame's rebuild count belongs to this
// update.
uint32_t s_updateCount = 0;
TArray<uint32_t> s_fadeIds; // reused by every update
// The frame with the key focus. FrameContentRemove clears it, as the blink timer would otherwise
// reach into a removed frame.
CFrame* s_blinkFrame = nullptr;
bool s_blinkVisible = true;
float s_blinkTime = 0;

float Clamp01(float x) {
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

// Maps 0 to 1 onto 0 to 255: 0.2 gives 51. Opacities below about 0.002 round to 0, which
// ApplyOpacity treats as fully transparent.
unsigned AlphaOf(float opacity) {
    return (unsigned)MathRound(Clamp01(opacity) * 255.0f);
}

// The opacity that shows: the frame's own times its ancestors' up to its popup or overlay.
float EffectiveOpacity(const CFrame* frame) {
    float opacity = 1;
    for (; frame; frame = FrameParent(frame)) {
        opacity *= frame->content.m_opacity;
        // Tested after the multiplication, so a popup or overlay counts its own opacity but not
        // its parent's. A frame at 0.5 in a popup at 0.5 shows at 0.25, whatever the popup's
        // parent has.
        if (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) break;
    }
    return Clamp01(opacity);
}

// Climbs to the root without stopping at popups or overlays, unlike EffectiveOpacity: a popup
// under an invisible parent is invisible too.
bool InvisibleInTree(const CFrame* frame) {
    for (; frame; frame = FrameParent(frame))
        if (frame->state & FRAME_STATE_INVISIBLE) return true;
    return false;
}

// Rises fast, then levels out: c falls from 1 to 0 and the alpha follows 1 - c * c. Time 0 gives
// 0, 0.125 gives c = 0.5 and alpha 38, 0.25 gives the full 51.
unsigned DimAlpha(float time) {
    float c = (DIM_SECONDS - time) * 4;
    // Past the end c would turn negative and its square would grow again, so the dimming would
    // fade back out.
    if (c < 0) c = 0;
    return (unsigned)MathRound((DIM_ALPHA - DIM_ALPHA * c * c) * 255.0f);
}

// A frame already queued moves to the tail and is still rebuilt once for all its marks. A frame
// queued by a handler during RebuildQueued is reached by the same loop.
void Queue(CFrame* frame) {
    s_invalidList.LinkTail(&frame->content);
}

// Marks add up until RebuildFrame takes them, so several calls before an update cost one rebuild.
void Mark(CFrame* frame, uint32_t mask) {
    frame->content.m_invalid |= mask;
    Queue(frame);
}

// Queues a parent before its children. Markers in the child list are bare relations that hold a
// walk's place, with no frame around them, so FrameOf must not be applied to them.
void MarkTree(CFrame* frame) {
    Mark(frame, ALL_LAYERS);
    const TList<CRelation>& children = frame->relation.m_childList;
    for (CRelation* child = children.Head(); child; child = children.Next(child))
        if (!child->IsMarker()) MarkTree(FrameOf(child));
}

// Layers are created on demand, so one past the count is simply empty. Callers ask first to avoid
// dropping batches or setting transforms for nothing.
bool HasModels(const CFrameContent& content, uint32_t mask) {
    for (unsigned layer = 0; layer < content.m_layers.Count(); ++layer)
        if ((mask & (1u << layer)) && content.m_layers[layer].Count()) return true;
    return false;
}

// Releases the models of the layers in mask; the batches go first, as they name the models.
void ReleaseLayers(CFrameContent* content, uint32_t mask) {
    // Done before the early return below, so the noted text of a layer goes even if the layer
    // holds no models.
    for (unsigned layer = 0; layer < content->m_texts.Count(); ++layer)
        if (mask & (1u << layer)) content->m_texts[layer].Trim(0);
    if (!HasModels(*content, mask)) return;
    FrameCacheInvalidateBatches();
    for (unsigned layer = 0; layer < content->m_layers.Count(); ++layer) {
        if (!(mask & (1u << layer))) continue;
        TArray<HGrModel>& models = content->m_layers[layer];
        for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        models.Trim(0);
    }
    // Trims empty layers at the end only, because the index is the layer number. With models in 0
    // and 7, releasing 7 leaves a count of 1; releasing 0 instead leaves 8.
    unsigned used = content->m_layers.Count();
    while (used && !content->m_layers[used - 1].Count()) --used;
    content->m_layers.Trim(used);
}

// Keeps the text a layer shows, for the tree's dump (FrameDumpWrite).
void NoteText(CFrameContent* content, unsigned layer, const wchar* text, unsigned length) {
    // Stops at length or at a zero character, whichever comes first, so length may exceed the
    // text.
    unsigned chars = 0;
    while (chars < length && text[chars]) ++chars;
    while (content->m_texts.Count() <= layer) content->m_texts.New();
    TArray<wchar>& texts = content->m_texts[layer];
    texts.Add(text, chars);
    texts.Add(u'\n');
}

// Calls f once for each non-empty layer in mask. The pointer leads into the layer's own array, so
// f must not add or remove models.
template <class F> void ForLayerModels(CFrameContent* content, uint32_t mask, F f) {
    for (unsigned layer = 0; layer < content->m_layers.Count(); ++layer) {
        if (!(mask & (1u << layer))) continue;
        TArray<HGrModel>& models = content->m_layers[layer];
        if (models.Count()) f(models.Count(), models.Ptr());
    }
}

// Gives the models of the layers in mask the camera of their clip: the parent's for layers 0 to 3 and 9,
// the frame's own for 4 to 8.
void ApplyTransforms(CFrame* frame, uint32_t mask) {
    // GrModelsSetCamera is passed no transform: it depends on the one set by the FrameRect call
    // just before it. Each group therefore needs its own call first, and the two groups cannot be
    // merged.
    CFrameContent* content = &frame->content;
    const auto setCamera = [](unsigned count, HGrModel* models) { GrModelsSetCamera(count, models); };
    if (HasModels(*content, mask & PARENT_CLIP_LAYERS)) {
        FrameRectSetTransformParentClip(frame);
        ForLayerModels(content, mask & PARENT_CLIP_LAYERS, setCamera);
    }
    if (HasModels(*content, mask & OWN_CLIP_LAYERS)) {
        FrameRectSetTransform(frame);
        ForLayerModels(content, mask & OWN_CLIP_LAYERS, setCamera);
    }
}

// Changes the models alone; s_blinkVisible and s_blinkTime are left to the caller.
void SetBlinkLayerVisible(CFrame* frame, bool visible) {
    CFrameContent* content = &frame->content;
    if (content->m_layers.Count() <= BLINK_LAYER) return;
    TArray<HGrModel>& models = content->m_layers[BLINK_LAYER];
    for (unsigned i = 0; i < models.Count(); ++i) GrModelSetVisible(models[i], visible ? 1 : 0);
}

// Applies opacity x to the frame and, with their own opacities times x, to its children. False when the
// frame went away meanwhile.
bool ApplyOpacity(CFrame* frame, float x) {
    // x already includes the ancestors' share. The id is kept because the state change and the
    // messages below run handlers that may destroy the frame, after which the pointer must not be
    // used.
    const uint32_t frameId = frame->msg.m_frameId;
    const unsigned alpha = AlphaOf(x);
    const bool transparent = alpha == 0;
    // The state changes only when the alpha crosses zero, so a running fade does not send a state
    // change in every update.
    if (transparent != ((frame->state & FRAME_STATE_TRANSPARENT) != 0)) {
        FrameStateChange(frame, 0, 0, FRAME_STATE_TRANSPARENT);
        if (!FrameValidate(frameId)) return false;
    }
    // Such a frame gets the value as a message and its models are left alone; AddToLayer skips
    // their alpha for the same reason.
    if (frame->state & FRAME_STATE_OWN_OPACITY) {
        FrameMsgOpacity record = {x};
        FrameMsgSend(frame, FRAME_MSG_OPACITY, (uintptr_t)&record, nullptr);
        if (!FrameValidate(frameId)) return false;
    } else {
        ForLayerModels(&frame->content, ALL_LAYERS, [alpha](unsigned count, HGrModel* models) {
            for (unsigned i = 0; i < count; ++i) GrModelSetAlpha(models[i], alpha);
        });
    }
    // Why: a child's FRAME_MSG_OPACITY handler may create or destroy frames; a marker keeps the walk's place.
    CRelation marker;
    TList<CRelation>& children = frame->relation.m_childList;
    children.LinkHead(&marker);
    while (CFrame* childFrame = FrameStepMarker(frame, FRAME_REL_CHILD_NEXT, &marker)) {
        // Popups and overlays start their own opacity chain, as in EffectiveOpacity.
        if (childFrame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) continue;
        // The result is ignored on purpose: a child that went away ends its own walk only. What
        // matters here is whether this frame survived, which the next check asks.
        ApplyOpacity(childFrame, Clamp01(childFrame->content.m_opacity * x));
        if (!FrameValidate(frameId)) return false;
    }
    children.Unlink(&marker);
    return true;
}

void ApplyEffectiveOpacity(CFrame* frame) {
    ApplyOpacity(frame, EffectiveOpacity(frame));
}

// The fade's elapsed time that puts it at opacity.
float ElapsedAt(float duration, float source, float target, float opacity) {
    // The inverse of the interpolation in AdvanceFades: a 2 second fade from 0 to 1 standing at
    // 0.25 has 0.5 seconds behind it. An opacity before the source gives a negative time: 0.25 in
    // a 1 second fade from 0.5 to 1 gives -0.5, so the fade keeps its slope and takes 1.5 seconds.
    // With no duration or no distance the fade counts as finished.
    if (duration > 0 && target != source) return duration * (opacity - source) / (target - source);
    return duration;
}

// Covers the root's whole window, in coordinates relative to its client corner. The alpha comes
// from the elapsed time, so a rebuild halfway through carries on the fade instead of restarting
// it.
void BuildDimmingModel(FrameDimming* dimming) {
    CFrame* root = FrameRoot();
    const MathRect& window = root->rect.m_windowRect;
    const MathRect& client = root->rect.m_clientRect;
    const MathRect rect = {window.x0 - client.x0, window.y0 - client.y0, window.x1 - client.x0,
                           window.y1 - client.y0};
    FrameRectSetTransform(root);
    dimming->model = FrameModelQuad(rect, {0, 0}, {1, 1}, s_material);
    GrModelSetCamera(dimming->model);
    GrModelSetAlpha(dimming->model, DimAlpha(dimming->time));
}

void RebuildFrame(CFrame* frame) {
    // Handlers called below may destroy the frame, so the id is validated before the frame is
    // touched again.
    const uint32_t frameId = frame->msg.m_frameId;
    CFrameContent* content = &frame->content;
    const MathRect& c = frame->rect.m_clientRect;
    const MathRect& w = frame->rect.m_windowRect;
    FrameMsgContent record = {};
    record.width = c.x1 - c.x0;
    record.height = c.y1 - c.y0;
    record.client = {0, 0, record.width, record.height};
    // Relative to the client corner, so the window usually starts at or below zero: a window at x
    // 100 with its client at 110 starts at -10.
    record.window = {w.x0 - c.x0, w.y0 - c.y0, w.x1 - c.x0, w.y1 - c.y0};
    FrNonclientGetElements(frame, &record.ncClick, &record.ncTrack);

    // Nothing of it shows: its models go, its marks stay for the time it shows again.
    if (InvisibleInTree(frame) || w.x0 >= w.x1 || w.y0 >= w.y1) {
        // Unmarked layers go as well. The frame has already left the queue here; when its
        // invisible state changes, FrameContentOnState marks and queues the tree again.
        ReleaseLayers(content, ALL_LAYERS);
        return;
    }
    const uint32_t mask = content->m_invalid;
    // Before the messages, so the handlers fill empty layers and old models do not pile up beside
    // new ones.
    ReleaseLayers(content, mask);
    s_layerInvalid = mask;
    // Cleared before the messages, not after: marks that a handler sets while filling the layers
    // must survive, as they ask for another rebuild and feed the check for cyclical invalidation
    // below.
    content->m_invalid = 0;
    record.layerMask = mask;

    // Layer 0 is the background: the dimming quad is renewed, then the frame is asked to draw
    // layer 0 over its whole window. This comes before the content message, so the background's
    // models stand first in the layer.
    if (mask & 1) {
        if (FrameDimming* dimming = content->m_dimming) {
            if (dimming->model) {
                FrameCacheInvalidateBatches();
                HandleClose(dimming->model);
                dimming->model = nullptr;
            }
            BuildDimmingModel(dimming);
        }
        FrameMsgDrawLayer draw = {0, 0, record.window, 0, nullptr};
        FrameMsgSend(frame, FRAME_MSG_DRAW_LAYER, (uintptr_t)&draw, nullptr);
    }
    if (FrameValidate(frameId)) FrameMsgSend(frame, FRAME_MSG_CONTENT, (uintptr_t)&record, nullptr);
    if (FrameValidate(frameId)) {
        // After the handlers, since models added by them have no camera from this frame's clip
        // until now.
        ApplyTransforms(frame, mask);
        if (content->m_invalid)
            LogMsg(LOG_PERF, "Frame: Cyclical model invalidation detected (layers:%u)", content->m_invalid);
    }
    s_layerInvalid = 0;
}

void RebuildQueued() {
    // The head is read afresh each time, because a rebuild can queue further frames or remove
    // queued ones.
    while (CFrameContent* content = s_invalidList.Head()) {
        s_invalidList.Unlink(content);
        // The count restarts on a frame's first turn in an update, which saves a pass over all
        // frames. A frame that keeps marking itself is rebuilt twice; its third turn moves it to
        // s_laterList, and the loop at the end queues it for the next update.
        if (content->m_rebuildPass != s_updateCount) {
            content->m_rebuildPass = s_updateCount;
            content->m_rebuildCount = 0;
        }
        // Why: a frame that marks its own layers again while it fills them would be rebuilt forever; past
        // one extra rebuild it waits for the next update.
        if (content->m_rebuildCount >= MAX_REBUILDS_PER_UPDATE) {
            s_laterList.LinkTail(content);
            continue;
        }
        ++content->m_rebuildCount;
        RebuildFrame(FrameOf(content));
    }
    while (CFrameContent* content = s_laterList.Head()) s_invalidList.LinkTail(content);
}

void AdvanceFades(float seconds) {
    // Ids are collected first because applying opacity and moving the focus run handlers that can
    // change the list or destroy frames. A fade started meanwhile on a frame not collected begins
    // moving in the next update.
    s_fadeIds.Trim(0);
    for (CFrameContent* content = s_fadeList.Head(); content; content = s_fadeList.Next(content))
        s_fadeIds.Add(FrameOf(content)->msg.m_frameId);
    for (unsigned i = 0; i < s_fadeIds.Count(); ++i) {
        const uint32_t frameId = s_fadeIds[i];
        if (!FrameValidate(frameId)) continue;
        CFrame* frame = FrameFromId(frameId);
        CFrameContent* content = &frame->content;
        if (!content->m_fading) continue;
        content->m_fadeElapsed += seconds;
        const float duration = content->m_fadeDuration;
        // Capped at 1 so a long render step cannot overshoot the target. It may be below 0 when
        // ElapsedAt gave a negative time.
        float t = duration > 0 ? content->m_fadeElapsed / duration : 1;
        if (t > 1) t = 1;
        content->m_opacity = duration > 0
                                 ? content->m_fadeSource + (content->m_fadeTarget - content->m_fadeSource) * t
                                 : content->m_fadeTarget;
        ApplyEffectiveOpacity(frame);
        // content lies inside the frame, so it may be read only once the id has proved valid.
        if (!FrameValidate(frameId) || !content->m_fading) continue;
        // Reads the elapsed time again: a handler that called FrameSetOpacity has moved it, and
        // the fade then goes on.
        if (content->m_fadeElapsed < duration) continue;
        const uint32_t flags = content->m_fadeFlags;
        content->m_fading = false;
        // Why: the fade leaves its list before the focus moves, so that a handler starting a new fade on the
        // frame keeps it.
        if (flags & FRAME_FADE_DESTROY)
            s_destroyList.LinkTail(content);
        else
            s_fadeList.Unlink(content);
        if (flags & FRAME_FADE_FOCUS) FrameSetKeyFocus(frameId);
    }
}

void AdvanceDimming(float seconds) {
    FrameDimming* next;
    for (FrameDimming* dimming = s_dimmingList.Head(); dimming; dimming = next) {
        // Fetched before the unlink below, which would lose the way to the next element.
        next = s_dimmingList.Next(dimming);
        dimming->time += seconds;
        if (dimming->model) GrModelSetAlpha(dimming->model, DimAlpha(dimming->time));
        // The last alpha has been set by then. The time stays at or above DIM_SECONDS, so later
        // rebuilds create the quad at full dimming.
        if (dimming->time >= DIM_SECONDS) s_dimmingList.Unlink(dimming);
    }
}

// With takeOver the layer keeps the caller's handles and closes them on release. Without it the
// layer holds duplicates and the caller still has its own to close.
void AddToLayer(CFrame* frame, unsigned layer, unsigned count, const HGrModel* models, bool takeOver) {
    if (layer >= FRAME_CONTENT_LAYERS) ASSERT_TEXT("layer < FRAME_CONTENT_LAYERS");
    if (count && !models) ASSERT_TEXT("!modelCount || models");
    if (!(s_layerInvalid & (1u << layer))) ASSERT_TEXT("s_layerInvalid & 1 << layer");
    if (!count) return;
    CFrameContent* content = &frame->content;
    while (content->m_layers.Count() <= layer) content->m_layers.New();
    TArray<HGrModel>& list = content->m_layers[layer];
    // Marks where the new models start, so the alpha and blink steps below leave earlier ones
    // alone.
    const unsigned first = list.Count();
    for (unsigned i = 0; i < count; ++i) {
        if (!models[i]) ASSERT_TEXT("model");
        list.Add(takeOver ? models[i] : HandleCast<HGrModel>(HandleDuplicate(models[i])));
    }
    // New models must match what a running fade or a translucent ancestor already shows, or they
    // would flash at full strength until the next opacity change.
    if (!(frame->state & FRAME_STATE_OWN_OPACITY)) {
        const unsigned alpha = AlphaOf(EffectiveOpacity(frame));
        if (alpha < 255)
            for (unsigned i = first; i < list.Count(); ++i) GrModelSetAlpha(list[i], alpha);
    }
    // The layer's set of models has changed, so batches built from the former set no longer fit.
    FrameCacheInvalidateBatches();
    // Hidden unless the frame has the focus and the blink is in its visible half; otherwise a
    // rebuild in the dark half would light the layer early.
    if (layer == BLINK_LAYER && !(frame == s_blinkFrame && s_blinkVisible))
        for (unsigned i = first; i < list.Count(); ++i) GrModelSetVisible(list[i], 0);
}

CFrame* ContentFrame(uint32_t frameId) {
    return FrameArg(frameId);
}

MathRect Snapped(const MathRect& rect) {
    MathRect out;
    FrameSnapRect(&out, rect);
    return out;
}

// A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8. Zero
// would pass that test, so it is ruled out first.
bool IsPow2(uint32_t value) {
    return value && !(value & (value - 1));
}

// Art must be at least as wide as it is high: 256 x 128 passes, 128 x 256 does not.
void CheckArtDims(const GrImageDims& artDims) {
    if (!IsPow2(artDims.width)) ASSERT_TEXT("MathIsPow2(artDims.x)");
    if (!IsPow2(artDims.height)) ASSERT_TEXT("MathIsPow2(artDims.y)");
    if (artDims.width < artDims.height) ASSERT_TEXT("artDims.x >= artDims.y");
}

} // namespace

// ---- The frame's part ----

void FrameContentAttach(CFrame* frame) {
    if (frame->style & FRAME_STYLE_MODAL) {
        // True for the first modal frame alone, as the count is raised after the test.
        if (!s_dimmingCount++) {
            const uint32_t black = DIM_COLOUR;
            HGrTexture texture = GrTextureCreateColorEx(&black, 0);
            const uint32_t operation = DIM_OPERATION, layerFlags = DIM_LAYER_FLAGS;
            s_material =
                GrMaterialCreate(1, &texture, &operation, &layerFlags, 0, 0, MATERIAL_FLAGS, DIM_SORT_ORDER);
            HandleClose(texture);
        }
        frame->content.m_dimming = new FrameDimming;
        s_dimmingList.LinkTail(frame->content.m_dimming);
    }
    // Queued without a new mark: the first rebuild takes the layers already marked in the frame's
    // content.
    Queue(frame);
}

// Leaves no list or static pointing at the frame. Models go before the material they may use, and
// batches before the models.
void FrameContentRemove(CFrame* frame) {
    CFrameContent* content = &frame->content;
    ReleaseLayers(content, ALL_LAYERS);
    content->m_layers.Clear();
    content->m_texts.Clear();
    if (FrameDimming* dimming = content->m_dimming) {
        if (dimming->model) {
            FrameCacheInvalidateBatches();
            HandleClose(dimming->model);
        }
        delete dimming;
        content->m_dimming = nullptr;
        if (!--s_dimmingCount) {
            HandleClose(s_material);
            s_material = nullptr;
        }
    }
    // Each link may be in either of its two lists, and unlinking covers both, so no later update
    // meets this frame.
    content->m_invalidLink.Unlink();
    content->m_fadeLink.Unlink();
    if (s_blinkFrame == frame) s_blinkFrame = nullptr;
}

void FrameContentOnState(CFrame* frame, uint32_t state, uint32_t changed) {
    // A focus change restarts the blink in its visible half, so the layer shows for a full period
    // at once.
    if (changed & FRAME_STATE_KEY_FOCUS) {
        const bool focused = (state & FRAME_STATE_KEY_FOCUS) != 0;
        SetBlinkLayerVisible(frame, focused);
        s_blinkVisible = true;
        s_blinkTime = 0;
        if (focused)
            s_blinkFrame = frame;
        else if (s_blinkFrame == frame)
            s_blinkFrame = nullptr;
    }
    const bool invisible = (state & FRAME_STATE_INVISIBLE) != 0;
    // Flipping the changed bits gives the state before the change.
    const bool wasInvisible = ((state ^ changed) & FRAME_STATE_INVISIBLE) != 0;
    if (invisible != wasInvisible) MarkTree(frame);
}

void FrameContentRebuild(CFrame* frame) {
    Mark(frame, ALL_LAYERS);
}

// For a moved clip: the models stay and only their cameras are renewed, so no handler runs and no
// layer is marked.
void FrameContentRetransform(CFrame* frame) {
    ApplyTransforms(frame, ALL_LAYERS);
}

// Runs once per rendered frame. Rebuilding comes first, so the fades and dimming that follow also
// act on models created in this update.
void FrameContentUpdate(float renderSeconds) {
    ++s_updateCount;
    RebuildQueued();
    // Filled by AdvanceFades in an earlier update, so a frame that has faded out lasts until the
    // next one. Until then a new fade can still take it off this list.
    while (CFrameContent* content = s_destroyList.Head()) {
        s_destroyList.Unlink(content);
        FrameDestroyFrame(FrameOf(content));
    }
    s_blinkTime += renderSeconds;
    // Starts again from zero without carrying the remainder, so a render step of several periods
    // toggles once.
    if (s_blinkTime > BLINK_SECONDS) {
        if (s_blinkFrame) SetBlinkLayerVisible(s_blinkFrame, !s_blinkVisible);
        s_blinkVisible = !s_blinkVisible;
        s_blinkTime = 0;
    }
    AdvanceFades(renderSeconds);
    AdvanceDimming(renderSeconds);
}

uint32_t FrameContentUpdateCount() {
    return s_updateCount;
}

HGrModel FrameContentDimmingModel(const CFrame* frame) {
    return frame->content.m_dimming ? frame->content.m_dimming->model : nullptr;
}

// A caller that asks for the handle owns it and must close it, while the layer keeps a duplicate.
// With a null outModel the layer takes the sole handle.
void FrameContentAddBuilt(CFrame* frame, HGrModel model, unsigned layer, HGrModel* outModel) {
    if (outModel) *outModel = model;
    AddToLayer(frame, layer, 1, &model, !outModel);
}

// ---- Marking and adding ----

void FrameContentInvalidate(uint32_t frameId) {
    Mark(ContentFrame(frameId), ALL_LAYERS);
}

void FrameContentInvalidateLayers(uint32_t frameId, uint32_t layerMask) {
    CFrame* frame = ContentFrame(frameId);
    if (!layerMask) ASSERT_TEXT("flags");
    Mark(frame, layerMask);
}

void FrameContentAddModels(uint32_t frameId, unsigned modelCount, const HGrModel* models, unsigned layer) {
    AddToLayer(ContentFrame(frameId), layer, modelCount, models, false);
}

void FrameContentAddImage(uint32_t frameId, const MathRect& rect, HFrameImageList imgList, unsigned index,
                          unsigned layer, HGrModel* outModel) {
    CFrame* frame = ContentFrame(frameId);
    if (!imgList) ASSERT_TEXT("imgList");
    MathVec2 size, origin;
    HGrMaterial material = FrameImageListGetImage(imgList, index, &size, &origin);
    // The image's far corner in its texture; FrameModelQuad wants two corners, while the list
    // gives origin and size.
    const MathVec2 end = {origin.x + size.x, origin.y + size.y};
    HGrModel model = FrameModelQuad(Snapped(rect), origin, end, material);
    HandleClose(material);
    FrameContentAddBuilt(frame, model, layer, outModel);
}

void FrameContentAddMaterial(uint32_t frameId, const MathRect& rect, HGrMaterial material,
                             const MathVec2& uvOrigin, const MathVec2& uvEnd, unsigned layer,
                             HGrModel* outModel) {
    CFrame* frame = ContentFrame(frameId);
    if (!material) ASSERT_TEXT("material");
    // The material stays the caller's to close, unlike the one FrameContentAddImage gets from its
    // list.
    FrameContentAddBuilt(frame, FrameModelQuad(Snapped(rect), uvOrigin, uvEnd, material), layer, outModel);
}

void FrameContentAddArt(uint32_t frameId, const MathRect& rect, const wchar* artFilename,
                        const GrImageDims& artDims, const GrPixel& pixelOrigin, const GrImageDims& pixelSize,
                        uint32_t blend, uint32_t flags, unsigned layer, HGrModel* outModel) {
    CFrame* frame = ContentFrame(frameId);
    if (!artFilename) ASSERT_TEXT("artFilename");
    CheckArtDims(artDims);
    const MathRect snapped = Snapped(rect);
    // Set before the early return, so the caller gets null rather than a stale handle when
    // snapping leaves no area.
    if (outModel) *outModel = nullptr;
    if (snapped.x0 >= snapped.x1 || snapped.y0 >= snapped.y1) return;
    HGrModel model =
        FrameModelArtQuad(snapped, artFilename, artDims, pixelOrigin, pixelSize, blend, flags | 0x180);
    FrameContentAddBuilt(frame, model, layer, outModel);
}

void FrameContentAddArtGrid(uint32_t frameId, const MathRect& rect, const wchar* artFilename,
                            const GrImageDims& artDims, uint32_t blend, uint32_t flags, unsigned layer,
                            HGrModel* outModel) {
    // Integer division drops the remainder: art of 64 x 32 gives corners of 21 x 10, leaving 22 x
    // 12 for the middle.
    const float x = (float)(artDims.width / 3), y = (float)(artDims.height / 3);
    FrameContentAddArtGridEx(frameId, rect, {x, y, x, y}, artFilename, artDims, blend, flags, layer,
                             outModel);
}

void FrameContentAddArtGridEx(uint32_t frameId, const MathRect& rect, const MathRect& corners,
                              const wchar* artFilename, const GrImageDims& artDims, uint32_t blend,
                              uint32_t flags, unsigned layer, HGrModel* outModel) {
    CFrame* frame = ContentFrame(frameId);
    if (!artFilename) ASSERT_TEXT("artFilename");
    HGrModel model = FrameModelNineSlice(Snapped(rect), corners, artFilename, artDims, blend, flags | 0x180);
    FrameContentAddBuilt(frame, model, layer, outModel);
}

void FrameContentAddPatternOutline(const FramePatternOutline* record) {
    if (!record) ASSERT_TEXT("record");
    CFrame* frame = ContentFrame(record->frameId);
    HGrModel model = FrameModelPatternOutline(Snapped(record->rect), record->colour, record->pattern);
    FrameContentAddBuilt(frame, model, record->layer, record->outModel);
}

void FrameContentAddText(uint32_t frameId, const wchar* text, unsigned length, const MathRect& box,
                         uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t colour,
                         FrameTextParams* params, TArray<HGrModel>* models, unsigned layer) {
    CFrame* frame = ContentFrame(frameId);
    if (layer >= FRAME_CONTENT_LAYERS) ASSERT_TEXT("layer < FRAME_CONTENT_LAYERS");
    TArray<HGrModel> own;
    // The caller's list, if given, keeps its handles and the layer gets duplicates. Otherwise the
    // list is temporary and the layer takes the handles over.
    TArray<HGrModel>* list = models ? models : &own;
    const unsigned first = list->Count();
    FrameTextBuild(frame, text, length, Snapped(box), layoutFlags, style, fontFlags, colour, params, list);
    const unsigned count = list->Count() - first;
    for (unsigned i = first; i < list->Count(); ++i) {
        // GrModelSetTransform is passed no matrix, so the world transform has to be identity
        // before it is called.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform((*list)[i], 0);
    }
    // Only the lines of this call: a caller's list may hold models from earlier calls.
    AddToLayer(frame, layer, count, count ? list->Ptr() + first : nullptr, !models);
    if (count && text) NoteText(&frame->content, layer, text, length);
}

void FrameContentAddTextRecord(uint32_t frameId, const FrameTextMsg* record) {
    // Called for its check of the id; the frame itself is looked up again in FrameContentAddText.
    ContentFrame(frameId);
    if (!record) ASSERT_TEXT("record");
    // The general text record is read by position: value is the length, a the layout flags, b the
    // font flags, data the parameters and out the model list. A null out leaves the models to the
    // layer.
    FrameContentAddText(frameId, record->text, record->value, record->rect, record->a,
                        FRAME_TEXT_STYLE_DEFAULT, record->b, 0, (FrameTextParams*)record->data,
                        (TArray<HGrModel>*)record->out, TEXT_RECORD_LAYER);
}

// Lets the frame's procedure choose the look. If no handler takes the message, FrameDefProc
// answers with a plain quad. The layer must be one being rebuilt, as for the other adding
// functions.
void FrameContentDraw(uint32_t frameId, uint32_t kind, uint32_t value, const MathRect& rect, unsigned layer,
                      HGrModel* outModel) {
    CFrame* frame = ContentFrame(frameId);
    FrameMsgDrawLayer record = {kind, value, rect, layer, outModel};
    FrameMsgSend(frame, FRAME_MSG_DRAW_LAYER, (uintptr_t)&record, nullptr);
}

// Handles layer drawing with a solid quad in the layer's colour and passes other messages on. The
// kind and value of the request play no part here.
int32_t FrameDefProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId != FRAME_MSG_DRAW_LAYER) return FrameCallBaseProc(hdr, msg, result);
    const FrameMsgDrawLayer* add = (const FrameMsgDrawLayer*)msg;
    if (add->layer >= arrsize(s_layerColor)) ASSERT_TEXT("add.layer < arrsize(s_layerColor)");
    HGrMaterial material = GrMaterialCreateColorEx(&s_layerColor[add->layer], MATERIAL_FLAGS, 0);
    HGrModel model = FrameModelQuad(Snapped(add->rect), {0, 0}, {1, 1}, material);
    HandleClose(material);
    FrameContentAddBuilt(FrameFromId(hdr->frameId), model, add->layer, add->outModel);
    return 0;
}

// ---- Opacity ----

void FrameSetOpacity(uint32_t frameId, float opacity) {
    CFrame* frame = ContentFrame(frameId);
    // Written as a negated comparison so that a NaN, which compares false, is caught as well.
    if (!(opacity >= 0.0f)) ASSERT_TEXT("opacity >= 0.0f");
    if (!(opacity <= 1.0f)) ASSERT_TEXT("opacity <= 1.0f");
    CFrameContent* content = &frame->content;
    if (content->m_opacity == opacity) return;
    content->m_opacity = opacity;
    // A running fade is moved, not stopped: setting 0.75 in a 4 second fade from 0 to 1 puts it at
    // 3 seconds, with 1 left.
    if (content->m_fading)
        content->m_fadeElapsed =
            ElapsedAt(content->m_fadeDuration, content->m_fadeSource, content->m_fadeTarget, opacity);
    ApplyEffectiveOpacity(frame);
}

// The frame's own opacity, without its ancestors' share; during a fade it is the value of the
// moment.
float FrameGetOpacity(uint32_t frameId) {
    return ContentFrame(frameId)->content.m_opacity;
}

void FrameFadeOpacity(uint32_t frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags) {
    CFrame* frame = ContentFrame(frameId);
    if (!(sourceOpacity >= 0.0f)) ASSERT_TEXT("sourceOpacity >= 0.0f");
    if (!(sourceOpacity <= 1.0f)) ASSERT_TEXT("sourceOpacity <= 1.0f");
    if (!(targetOpacity >= 0.0f)) ASSERT_TEXT("targetOpacity >= 0.0f");
    if (!(targetOpacity <= 1.0f)) ASSERT_TEXT("targetOpacity <= 1.0f");
    if (!(seconds >= 0.0f)) ASSERT_TEXT("seconds >= 0.0f");
    CFrameContent* content = &frame->content;
    // Without this flag the fade starts from the present opacity: at 0.6, a 2 second fade from 0
    // to 1 begins at 1.2 seconds and ends 0.8 later. With it the opacity jumps to the source, but
    // the models show that from the next AdvanceFades.
    if (flags & FRAME_FADE_FROM_SOURCE) content->m_opacity = sourceOpacity;
    content->m_fadeDuration = seconds;
    content->m_fadeFlags = flags;
    content->m_fadeSource = sourceOpacity;
    content->m_fadeTarget = targetOpacity;
    content->m_fadeElapsed = ElapsedAt(seconds, sourceOpacity, targetOpacity, content->m_opacity);
    content->m_fading = true;
    // Replaces a fade already running on the frame, flags included.
    s_fadeList.LinkTail(content);
}
