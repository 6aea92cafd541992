// CpsApi.h: the composite models as the rest of the client reaches them: player and creature figures
// assembled at run time from a skeleton, body parts and the items they wear, reached through handles; the
// composite data queries, manifests and user-interface pictures; the module's start, stop and per-frame work.
// Every call: the game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

// A composite handle. A player's handle converts to the general one, so every call accepts either; the calls
// that only make sense for a player (appearance, items on components, emblems, summaries, visibility) expect
// a player behind the handle. The last close deletes the composite.
HANDLE_DECLARE(HComposite);
struct HCompositePlayerRec : HCompositeRec {};
typedef HCompositePlayerRec* HCompositePlayer;

constexpr uint32_t CPS_HANDLE_KEY = HANDLE_KEY('c', 'o', 'm', 'p');
constexpr uint32_t CPS_DATA_FILE_ID = 13290;

// Creation flags of CpsCreatePlayer.
enum : uint32_t {
    CPS_CREATE_SKELETON_LIST_2 = 0x1, // the skeletons of base list 2 in place of list 1
    CPS_CREATE_UI = 0x2,              // model flags 0x110 in place of 0x100
    CPS_CREATE_LOADED_LINKS = 0x4,    // link models are kept only once their files are loaded
};

// The appearance summary the user interface uploads: the appearance word, the profession the composite was
// built with and up to five worn composite items (equipment slots 4, 2, 6, 3, 5 in that order) with their dye
// colour words and dye bytes (0 for undyed, 43 for a dyed item whose byte is 0).
constexpr unsigned CPS_SUMMARY_MAX_ENTRIES = 5;
struct CpsSummary {
    uint32_t appearance;
    uint32_t profession; // 0..10
    uint32_t count;      // entries in use, at most CPS_SUMMARY_MAX_ENTRIES
    uint32_t compositeIds[CPS_SUMMARY_MAX_ENTRIES];
    uint32_t colours[CPS_SUMMARY_MAX_ENTRIES];
    uint32_t extras[CPS_SUMMARY_MAX_ENTRIES];
};

// A guild tabard (seven words): background, trim and emblem colours (packed guild colours 0..255), shape
// (0..8), trim picture (0..31), emblem (0..173) and style (0 none, 1..13).
struct CompositeTabard {
    uint32_t backgroundColor;
    uint32_t trimColor;
    uint32_t emblemColor;
    uint32_t shape;
    uint32_t trim;
    uint32_t emblem;
    uint32_t style;
};
static_assert(sizeof(CompositeTabard) == 28);
// The words of a guild's cape record as the guild module keeps it: a CompositeTabard's.
constexpr unsigned CPS_TABARD_CAPE_WORDS = sizeof(CompositeTabard) / sizeof(uint32_t);

// ---- Creation: each returns a new handle (the caller closes it); *model (when asked) gets a duplicate of
// the composite's model, *scale (when asked) the scale the caller places it with. A player figure from an
// appearance word; resolution 0 full, 1 half textures. Assets missing for the appearance's race, sex or
// profession are substituted with an Error line.
HCompositePlayer CpsCreatePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                 const MathVec3* position, HModel* model, float* scale);
// A creature built from the class of a character agent (the agent's model adjustment gives the scale).
HComposite CpsCreateMonster(uint32_t agentId, uint32_t classId, const MathVec3* position, HModel* model,
                            float* scale);
// A creature built from a model file and an optional geometry file (0: none); scale 1.0.
HComposite CpsCreateCreature(uint32_t modelFileId, uint32_t geometryFileId, const MathVec3* position,
                             HModel* model, float* scale);

// ---- Figures. Calls marked * take a null composite as the controlled player's (nothing, or 0, when there is
// none).
// The controlled player's composite (null: none); holds its own reference.
void CpsSetControlled(HComposite composite);
// * Applies a new appearance word in place: 1, or 0 when profession, race or sex changed (the caller builds
// a new composite). *scale (when asked) gets the scale.
uint32_t CpsUpdateAppearance(HComposite composite, uint32_t appearance, float* scale);
// * Puts composite item compositeId (not 0) on the player with a dye (dyeByte 0: undyed by byte).
void CpsSetItem(HComposite composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeByte);
// Puts item itemId (0: none) into equipment slot (< 9) with a dye colour word (0: the item's own).
void CpsSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint32_t dye);
uint32_t CpsGetSlotItem(HComposite composite, unsigned slot); // item id, 0 when empty
// A duplicate of the link model showing slot's item (null: none); second picks link 1 of a two-link item.
HModel CpsGetLinkModel(HComposite composite, unsigned slot, uint32_t second);
uint32_t CpsGetItemClassFlags(HComposite composite, unsigned slot);
void CpsClearItems(HComposite composite); // * takes every composite item off
// Shows and hides components (bit i: component i) of the base parts and of the items.
void CpsSetVisibility(HComposite composite, uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                      uint32_t hideItem);
// The emblem from a tabard (null: none) and a team colour id (0: none); at least one is given.
void CpsSetTabard(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId);
void CpsSetTeamColor(HComposite composite, uint32_t teamColorId); // teamColorId not 0
void CpsClearEmblem(HComposite composite);
// * Fills *summary: 1, or 0 with *summary zeroed when there is no composite.
uint32_t CpsGetSummary(HComposite composite, CpsSummary* summary);
HModel CpsGetModel(HComposite composite); // a duplicate the caller closes
// Sets the composite model's geometry from the composite ids of the character agent (class flag 4).
void CpsSetAgentGeometry(HComposite composite, uint32_t agentId);
// Item itemId's data changed: every composite wearing it reads it again.
void CpsOnItemDataChanged(uint32_t itemId);

// ---- Composite data queries (no handle)
uint32_t CpsIsItem(uint32_t compositeId);  // 1 for an item; 0 for id 0 or out of range
uint32_t CpsGetKind(uint32_t compositeId); // the composite's type 0..19; 20 for id 0 or out of range
// 1 when the id is in range and both its profession and its type equal the arguments.
uint32_t CpsItemMatches(uint32_t compositeId, uint32_t profession, uint32_t type);
// The base composites of a type for race and profession (< 11): count ids, or null and 0.
const uint16_t* CpsGetBaseComposites(uint32_t type, uint32_t race, uint32_t profession, unsigned* count);
// The geometry file of composite item compositeId for the controlled player's sex; 0 with an Error line.
uint32_t CpsGetCompositeGeometry(uint32_t compositeId);
// A stand-alone preview model of a composite item (itemId not 0, ITEM_FLAG_COMPOSITE set); the caller
// closes it. An item that cannot be shown gives the model engine's empty model.
HModel CpsCreateItemModel(uint32_t itemId, const MathVec3* position);
// Appends the file ids of the composites ids[0..count) (not DEV records) to *files.
void CpsGetManifestFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files);
// Appends the file ids of every usable composite, texture slots as their reduced copies.
void CpsGetAllManifestFiles(TArray<uint32_t>* files);

// ---- Pictures for the user interface: each returns a texture the caller closes.
HGrTexture CpsLoadItemUiTexture(uint32_t itemId);             // itemId not 0
HGrTexture CpsLoadUiTexture(uint32_t id, uint32_t itemFlags); // a file or composite id
HGrTexture CpsLoadUiTextureDyed(uint32_t id, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeByte);
HGrTexture CpsLoadUiTextureFile(uint32_t fileId);       // fileId not 0
HGrTexture CpsCreateEmblemTexture(uint32_t resolution); // an empty emblem texture
// Paints the tabard (null: none) or team colour (colour id 1..7; 0: none; at least one of the two) into
// target, an emblem texture at resolution (0 full, 1 half): the tabard editor's, gadgets' and guild windows'.
void CpsTexComposeEmblem(HGrTexture target, unsigned resolution, const CompositeTabard* tabard,
                         uint32_t teamColorId);

// ---- The module
// Loads the composite data file (CPS_DATA_FILE_ID) and fills the module's entries of the agent view, the
// item module and the mission module (emptied at the program's end): true, or false with an Error line when
// the file is missing or corrupt (a corrupt one is removed from the archive so that a later start fetches it
// again).
bool CpsStartup();
// Frees the texture caches and the controlled player's reference (the client's shut-down, and the character
// creation window when it closes); the tables and the module's entries stay.
void CpsShutdown();
// Once a frame, before the models are updated: finishes the work of the composites waiting for it.
void CpsUpdatePending();
