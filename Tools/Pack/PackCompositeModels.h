// PackCompositeModels.h: the composite fixture's model files (PackComposite.h names their ids): a skeleton
// for each fixture profession and sex carrying the four link action points, a geometry part for each body
// part, the face, the hair, the emblem part and the items of each sex, the masked item's picture geometry and
// a whole link weapon. Every file is the expanded model container, stored as stream 2 (what the model engine
// reads) and as stream 0 (what tells the archive the file is there). For tests and ThPack.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Tools/Pack/PackComposite.h"

#include <cstdint>
#include <string>
#include <vector>

// The action points the composites hang their link models at, links 0 to 3.
constexpr uint32_t PACK_CPS_LINK_POINTS[4] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};
// The class flags of the masked item's geometry files (the others have none).
constexpr uint32_t PACK_CPS_ITEM_MASKED_CLASS_FLAGS = 0x20;
// The fixture skeletons' height (bounding cylinder 0 spans 0..this).
constexpr float PACK_CPS_SKELETON_HEIGHT = 72.0f;

// The node the geometry parts hang on.
constexpr unsigned PACK_CPS_PART_NODE = 2;
// The skeletons' cut-scene animation (the character fixture's id, MDL_CHAR_SEQ_CINEMATIC): the figure leans
// PACK_CPS_LEAN_DEGREES to its side about its feet and straightens again over PACK_CPS_LEAN_TICKS (ticks of
// 10 us), starting at tick PACK_CPS_LEAN_START, after the two still sequences.
constexpr uint32_t PACK_CPS_LEAN_START = 200000, PACK_CPS_LEAN_TICKS = 120000;
constexpr float PACK_CPS_LEAN_DEGREES = 35.0f;

// A skeleton of four nodes with the link points, bounding cylinder 0 of height and the cut-scene animation's
// sequence.
MdlDesc PackCpsSkeletonDesc(float height);
// A geometry part on node 2 of the skeleton whose one material samples blit slot (0 skin, 1 armour, 2
// emblem); its triangle spans x -halfWidth..halfWidth at height z (z grows downward) up to z - 2 halfWidth,
// at y = depth (the parts' layer, larger in front).
MdlDesc PackCpsPartDesc(unsigned blitSlot, float halfWidth, float z, float depth = 0);
// Stores desc as file fileId of archive (null: the default archive) in streams 0 and 2.
bool PackCpsWriteModel(HArchive archive, uint32_t fileId, const MdlDesc& desc);
// Every fixture model file; false with the reason in error.
bool PackCpsModels(HArchive archive, std::string* error);
// desc packed as a file server delivers it (stream 0: the compressed geometry, skeleton and texture names),
// which the client's model expansion turns into what MdlWriteFile writes for the same description: the
// geosets' positions, indices, materials (with the stage modes) and transform ids, the skeleton's nodes,
// action points, sequences and bounding cylinders; and, beyond it, the parts' node's lean in the cut-scene
// animation's sequence.
std::vector<uint8_t> PackCpsPackedModel(const MdlDesc& desc);
// What a file server delivers for the fixture: every model file PackCpsModels writes, packed, and the
// textures PackCpsFixture writes, in file-id order (the data file goes with the start-up files); false with
// the reason in error.
bool PackCpsServedFiles(std::vector<PackCpsFile>* files, std::string* error);
