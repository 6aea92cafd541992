// TrnChunkMesh.h: a chunk's triangulation: every leaf box of its selection gets triangles out of its
// triangle tree so that boxes, and chunks of different detail, meet without cracks. Splits one chunk forces
// on a neighbour travel as lists of box indices. The game thread only; the work lists are process-wide.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// Triangulates a chunk awaiting it from m_boxes, rebuilds its edge-split lists, re-queues neighbours whose
// received splits shrank and queues the sends its new splits need.
void TrnChunkTriangulate(TrnChunk* chunk, TrnDims gridDims, TArray<TrnDims>* triangulate,
                         TArray<TrnSendRecord>* send);
// Applies the sender's list toward direction to the receiver (its neighbour in that direction).
void TrnChunkReceiveSplits(TrnChunk* sender, TrnDims gridDims, TrnChunk* receiver, unsigned direction,
                           TArray<TrnSendRecord>* send);
// Asks every neighbour that had forced splits on the chunk to send them again.
void TrnChunkRequestResend(TrnChunk* chunk, TArray<TrnSendRecord>* send);

// Splits node (which exists, or whose parent does) of the box's triangle tree. created (when asked) tells
// whether the node itself had to be made; firstChild gets 2 node + 2; onEdgeChild the later child with a
// side on the box boundary. Returns the number of such children (2 when onEdgeChild is null, 0 when
// firstChild is null).
unsigned TrnTriSplit(TrnTriMap* triMap, unsigned node, unsigned* firstChild, unsigned* onEdgeChild,
                     unsigned* created);

// Frees the process-wide pending list's storage (at terrain destruction).
void TrnMeshScratchRelease();
