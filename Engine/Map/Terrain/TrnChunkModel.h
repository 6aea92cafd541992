// TrnChunkModel.h: a triangulated chunk's 16-bit index buffer over its vertex buffer, and the installing of
// its geoset, material and indices into the one graphics model the map draws. The game thread only.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

constexpr unsigned TRN_MAX_CHUNK_INDICES = 6144; // 2,048 triangles

// Appends one leaf box's triangles (three vertex numbers each, in the tree's winding) at out; returns the
// number of indices written.
unsigned TrnBoxEmitTriangles(const TrnChunk* chunk, unsigned box, uint16_t* out);
// Builds the chunk's index buffer from m_boxes in leaf order (a detailed chunk only gets its count).
void TrnChunkBuildIndices(TrnChunk* chunk);

// Puts the chunk's pending geoset, material and indices into its model: in place while their kinds
// (detailed or not) match the model's, in a new model once a geoset and a material of one kind are both
// pending. In display mode 1 the model's texture transform maps the chunk into the map-wide overlay.
void TrnChunkInstall(TrnChunk* chunk, const TrnTerrain* terrain, unsigned displayMode);

// The chunk's debug outline while show is set: a green band along its top and left sides and, in the second
// and second-to-last chunk columns and rows of the map, blue bands along its middle; built on first use and
// closed once show is clear. Returns the outline model or null.
HGrModel TrnChunkUpdateOutline(TrnChunk* chunk, const TrnTerrain* terrain, unsigned show);
