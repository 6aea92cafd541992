// ModelApi.h: model instances as the rest of the client uses them: creation from model files, linking at
// action points, the questions about points, bounds and sounds, appearance, and the collision layers a model
// file carries. An instance is reached only through its HModel handle and released with HandleClose. The
// game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

HANDLE_DECLARE(HModel);
struct MdlEvent;

constexpr uint32_t MODEL_HANDLE_KEY = 0x6D646C20; // 'mdl '
constexpr unsigned MODEL_NUM_TEX_BLITIDS = 6;
constexpr unsigned MODEL_MAX_RENDER_MODES = 4;

// Creation flags, stored into the instance flags as they are.
enum : uint32_t {
    MODEL_CREATE_NO_IMPOSTOR = 0x2,
    MODEL_CREATE_NO_SOUNDS = 0x4,
    // The blit slots' file textures are not loaded; combined part materials that name an unset blit slot,
    // and the skeleton's own visibility objects and action points, are left out.
    MODEL_CREATE_BLITS_ONLY = 0x1,
};

// Instance flags.
enum : uint32_t {
    MODEL_FLAG_FOLLOW_ALPHA = 0x2000,
    MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000,
    MODEL_FLAG_PLACED_AT_POINT = 0x8000,
    MODEL_FLAG_BLENDING = 0x10000, // a second sequence is blended over the main one
    MODEL_FLAG_ORIENTED = 0x20000,
    MODEL_FLAG_LIVE = 0x40000,
    MODEL_FLAG_LINK_ATTACHED = 0x80000,
    MODEL_FLAG_UPDATE_WHEN_DISABLED = 0x200000,
    MODEL_FLAG_HAS_SOUNDS = 0x400000,
    MODEL_FLAG_LINKED = 0x800000,
    MODEL_FLAG_BUILT = 0x1000000,
    MODEL_FLAG_POSED = 0x2000000,
    MODEL_FLAG_DIRTY = 0x4000000,
    MODEL_FLAG_IMPOSTOR = 0x8000000,
    MODEL_FLAG_PARTICLES = 0x10000000, // particle clouds have particles alive
    MODEL_FLAG_MATERIALS_DIRTY = 0x20000000,
    MODEL_FLAG_COLOR_TRACKS = 0x40000000,
    MODEL_FLAG_MATERIAL_TRACKS = 0x80000000,
};

// Link flags of ModelLink.
enum : uint32_t {
    MODEL_LINK_MUST_BE_BUILT = 0x1,
    MODEL_LINK_NO_ALPHA = 0x2,
    MODEL_LINK_UPDATE_WHEN_DISABLED = 0x4,
    MODEL_LINK_PLACE_AT_POINT = 0x8,
    MODEL_LINK_NO_SEQUENCE = 0x10,
};

// The action point whose position ModelGetFocus answers.
constexpr uint32_t MODEL_FOCUS_POINT_ID = 0x64B0B3FA;

// ---- Creation ---------------------------------------------------------------------------------------------
// fileName: an archive-id path or a disk path. The instance is built at once, or, when the model files are
// missing or invalid, drawn as a white cylinder and not loaded. blitTextures: 6 entries (null ones allowed)
// or null; the instance keeps a duplicate of each.
HModel ModelCreate(const wchar* fileName, const MathVec3* position, uint32_t flags,
                   const HGrTexture* blitTextures);
HModel ModelCreateSimple(const wchar* fileName, const MathVec3* position);
// A skeleton without geometry, for models combined from parts; not loaded until ModelSetGeometry.
HModel ModelCreateFromSkeleton(const wchar* skelFileName, const MathVec3* position, uint32_t flags,
                               const HGrTexture* blitTextures);
// Gives a skeleton model the geometry of the named files and builds it again; children stay at their points.
// classFlags (count words, or null) receives each file's class flags (0 for a file not loaded).
void ModelSetGeometry(HModel model, unsigned count, const wchar* const* fileNames, uint32_t* classFlags);
void ModelSetGeometryIds(HModel model, unsigned count, const uint32_t* fileIds, uint32_t* classFlags);

// ---- Files and state --------------------------------------------------------------------------------------
unsigned ModelIsLoaded(HModel model);
unsigned ModelIsPosed(HModel model);
// The skeleton file's name, cut to capacity characters with its terminator.
void ModelGetFileName(HModel model, unsigned capacity, wchar* fileName);
uint32_t ModelGetFileFlags(HModel model);     // the geometry file's class flags
uint32_t ModelGetSkelFileFlags(HModel model); // the skeleton file's class flags
uint32_t ModelGetFileValue(HModel model);     // the action point a spawned child is attached at
float ModelGetFileScale(HModel model);        // 1.0 when the file stores 0
// The model's flags as the agent views read them: the skeleton file's class flags (ModelGetSkelFileFlags).
uint32_t ModelGetFlags(HModel model);

// Class flags of a skeleton file that say how the agent views place the model.
enum : uint32_t {
    MODEL_CLASS_FOLLOW_AGENT = 0x10,      // moves with the agent it was started on
    MODEL_CLASS_FACE_TARGET = 0x20,       // turns towards its target
    MODEL_CLASS_PITCH_WITH_SLOPE = 0x100, // pitches with the ground under it
};

// ---- Linking -------------------------------------------------------------------------------------------
// Attaches child at the first action point of parent with id (nothing when there is none); the parent holds
// a reference on the child. A child already linked is logged and left as it is.
void ModelLink(HModel parent, uint32_t id, HModel child, uint32_t flags);
void ModelUnlink(HModel parent, uint32_t id, HModel child);

// ---- Action points, bounds, cameras and sounds ------------------------------------------------------------
// For every action point with id, in file order: its posed position and direction, or the model's position
// and forward before the first pose. Nothing for a model that is not loaded.
void ModelGetActionPoints(HModel model, uint32_t id, TArray<MathVec3>* positions,
                          TArray<MathVec3>* directions);
void ModelEnumActionPoints(HModel model, TArray<uint32_t>* ids);
// kind 2 with exactly one MODEL_FOCUS_POINT_ID point: 1, its position and bounding cylinder 2's radius.
unsigned ModelGetFocus(HModel model, unsigned kind, MathVec3* position, float* radius);
void ModelGetBounds(HModel model, unsigned cylinder, float* radius, float* maximum, float* minimum);
// Animated camera id of the skeleton file (read on first use), sampled at the time of the model's main
// sequence: position, rotation (quaternion x, y, z, w) and field of view (radians) from their keys, or the
// camera's own values without keys. The outputs start as (0, 0, 0), (-0.70710677, 0, 0, 0.70710677) and 1.0
// and keep those when no camera has the id: 0 and "Animated camera %u not found in model %s"; 1 when found.
unsigned ModelGetCamera(HModel model, uint32_t id, MathVec3* position, float rotation[4], float* fov);
// Appends the file name of every sound record with key (pointers into the model's file record).
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const wchar*>* files);
// Stores a sound-script value of the model: every sound it plays gets each stored value when it starts, and
// the sounds playing now get a value that changed.
void ModelSetSoundValue(HModel model, uint32_t key, int32_t value);
// An animation parameter of the model: its sounds read it as the script value of key, value rounded to the
// nearest whole number (asserted to be a number within 32 bits).
void ModelSetAnimParam(HModel model, uint32_t key, float value);
// The longest life left in seconds among the particles of the model's clouds and, recursively, of every
// linked child's (0 when none). With hide the model and its children stop showing their geosets from the
// next update on.
float ModelGetParticleTime(HModel model, bool hide);
// The same life left in seconds, without hiding anything; with stop the clouds of the model and of every
// linked child also stop emitting (their particles live on).
float ModelStopEmitters(HModel model, bool stop);

// ---- Appearance -------------------------------------------------------------------------------------------
void ModelSetAlpha(HModel model, uint32_t alpha); // low 8 bits; children that follow alpha take it too
void ModelAddRenderMode(HModel model, unsigned id);
void ModelRemoveRenderMode(HModel model, unsigned id);
void ModelSetDrawGroup(HModel model, unsigned category);
void ModelSetMaterialParam(HModel model, unsigned index, const uint32_t value[4]);
void ModelSetImpostorDistance(HModel model, float distance);
// Shows data of the model file as a second graphics model drawn with the instance: 1 to 4 its collision
// solids, layers and paths, 5 and 6 its normal lines and bone weights, 7 and 8 its first and second bounding
// cylinder, 9 a marker when it has lights, 10 its sounds; 0 (or a kind not built) none.
void ModelSetEffectModelKind(HModel model, uint32_t kind);
// A duplicate (the caller closes it) of the instance's blit texture of slot; null when there is none.
HGrTexture ModelGetBlitTexture(HModel model, unsigned slot);
void ModelSetBlitTexture(HModel model, unsigned slot, HGrTexture texture);
// For each non-null output a duplicate (the caller closes it) of the instance's blit texture of slot and of
// the file's secondary texture of slot; null when that texture does not exist.
void ModelGetTexture(HModel model, unsigned slot, HGrTexture* instanceTexture, HGrTexture* fileTexture);
// Restores the instance's blit texture of slot from the file's texture of that slot (nothing when either is
// missing).
void ModelBlitTexture(HModel model, unsigned slot);
// A new 4 x 4 white DXT1 texture of three levels with flags (GR_TEXTURE_...), which the caller owns: what
// stands in for a picture that cannot be decoded.
HGrTexture ModelGetDefaultTexture(uint32_t flags);
// Material display mode: 0 normal, 1 the mip-level view, 2 one flat colour by the part count; 1 when
// stored, 0 (nothing changed) for another mode.
unsigned ModelSetDebugMode(HModel model, unsigned mode);

// ---- Collision layers (numbered from 1) -------------------------------------------------------------------
// The triangles of layer near point (a downward probe of radius from 12000 units above it) as a geoset in
// world space; 1 when *geoset was replaced or cleared, 0 when the triangles did not change (by checksum).
unsigned ModelQueryCollisionGeoset(HModel model, const MathVec3* point, unsigned layer, float radius,
                                   HGrGeoset* geoset, uint32_t* checksum, unsigned* changed);
// 1 and the 1-based layer of the first layer the segment from start towards end meets; *distance (world
// units from start) shortened to the hit.
unsigned ModelIntersectCollision(HModel model, const MathVec3* start, const MathVec3* end, float radius,
                                 float* distance, unsigned* layer);
// The height of layer under point; 0 when the layer does not exist or nothing is below.
unsigned ModelGetCollisionHeight(HModel model, const MathVec3* point, unsigned layer, float radius,
                                 float* height);
// The model file's collision data (stream 11 of an archive file, made from stream 0 when missing), or
// null with an Error line and *error set.
HFile ModelOpenCollisionData(const wchar* fileName, unsigned* error);
// Readers of the collision data; a null file reads nothing. Records are appended as the file has them.
void ModelReadCollisionShapes(HFile file, uint32_t* skelFlags, uint32_t* geoFlags, TArray<uint8_t>* shapes,
                              TArray<uint8_t>* cylinders);
// Per plane group: a flag byte, its plane count and its 16-byte planes. An unknown kind ends the read with
// an Error line.
void ModelReadCollisionPlanes(HFile file, TArray<uint8_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<uint8_t>* planes);
// A mark on the ground standing on the model: the upward-facing triangles of collision layer (1-based) under
// the square of half side radius around (centre x, y), cut to that square and to a band of heights around
// centre z, the surface's height as a probe of radius finds it (ModelGetCollisionHeight): a 45-degree slope
// is kept whole, a floor above or below stays out. In world space with the instance's placement and scale:
// a position-only triangle list (indices 0, 1, 2, ...), the form the terrain gives the map's marks.
// *geoset and *signature carry the previous result. 1 when *geoset was replaced by a new geoset; 0 when the
// same surface is there again (geoset kept) or nothing is (geoset and signature kept). A layer of 0 or past
// the model's layers, or a centre or radius that is not finite or below 0: 0 with an Error line.
unsigned ModelBuildDecal(HModel model, unsigned layer, const MathVec3* centre, float radius,
                         HGrGeoset* geoset, uint32_t* signature);

// ---- Placement and model views ----------------------------------------------------------------------------
// Directions must be of unit length (squared length within 0.01 of 1); otherwise an Error line and the
// default forward (0, 1, 0) and up (0, 0, -1). The position is stored either way.
void ModelSetPosition(HModel model, const MathVec3* position, const MathVec3* forward, const MathVec3* up);
// Up is the default; a forward that is not of unit length is logged and kept.
void ModelSetPosition(HModel model, const MathVec3* position, const MathVec3* forward);
// The position alone: the model is drawn unrotated.
void ModelSetTranslation(HModel model, const MathVec3* position);
void ModelSetScale(HModel model, float scale); // 0 < scale < 10000
float ModelGetScale(HModel model);
// Rewrites the current view: the viewer's position and, unless the direction is vertical, the billboard
// bases.
void ModelSetView(float px, float py, float pz, float dx, float dy, float dz);
void ModelPushView(); // at most nine views
void ModelPopView();  // never the last
// The rows of the placement matrix of a position, facing and scale.
void ModelPlacementBasis(const MathVec3* position, const MathVec3* forward, const MathVec3* up, float scale,
                         float row1[4], float row2[4], float row3[4]);

// ---- Time, sequences and the animation update -------------------------------------------------------------
// Flags of ModelAnimate.
enum : uint32_t {
    MODEL_UPDATE_NO_LOD = 0x2,
    MODEL_UPDATE_HIDE_PARTICLES = 0x4,
    MODEL_UPDATE_NO_DRAW = 0x8,
    MODEL_UPDATE_HIDE_GEOSETS = 0x10,
};
// Play flags of a sequence.
enum : uint32_t {
    MODEL_PLAY_FROM_END = 0x1,
    MODEL_PLAY_CUT = 0x2,  // no cross-fade; ends a blend; no loop-seam smoothing
    MODEL_PLAY_ONCE = 0x4, // holds the end
    MODEL_PLAY_FROZEN = 0x8,
    MODEL_PLAY_NO_RESTART = 0x10, // the sequence already playing keeps its time
};
struct ModelSequenceInfo {
    uint32_t id;
    float seconds;
    float value;
};
struct ModelSequenceFallback {
    uint32_t id;
    int32_t fallback; // -1: none
};
// Moves the model clock once a frame.
void ModelAdvanceTime(float seconds);
// Advances, poses and collects one model a frame: appends what to draw to drawList (null: sequences advance
// and fire their events, nothing is posed).
uint32_t ModelAnimate(HModel model, float seconds, TArray<HGrModel>* drawList, uint32_t flags);
void ModelFindSequences(HModel model, uint32_t id, unsigned* count, unsigned* first);
// Duration in ticks; an index past the sequences logs an Error and answers sequence 0; 0 and a zeroed
// record for a skeleton without sequences.
int32_t ModelGetSequenceInfo(HModel model, unsigned index, ModelSequenceInfo* info);
const MdlEvent* ModelGetSequenceEvents(HModel model, unsigned index, unsigned* count);
void ModelGetSequenceIds(HModel model, TArray<uint32_t>* ids);
void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags);
void ModelPlaySequenceIndex(HModel model, unsigned index, uint32_t flags);
void ModelBlendSequence(HModel model, unsigned index, float offset, float blend, float rampIn, float rampOut,
                        float weight);
// Made once (a second call asserts); kept to the exit.
void ModelSetSequenceFallbacks(unsigned count, const ModelSequenceFallback* pairs);
void ModelPlayOverlay(HModel model, uint32_t id, float weight, uint32_t flags);
void ModelSetOverlayTime(HModel model, uint32_t id, float fraction);
void ModelStopOverlay(HModel model, uint32_t id);
// Sets the weight (clamped to 0..1; not a number counts as 0) of the playing overlay of the first sequence
// with id; nothing when none plays.
void ModelSetDeformerWeight(HModel model, uint32_t id, float weight);

// ---- Preloading -------------------------------------------------------------------------------------------
// 1 when the model of an archive file is ready or need not be preloaded; 0 while its file is still read.
unsigned ModelPreload(const wchar* fileName);
