// MdlCluster.h: cluster models, the simple model files that ground cover draws in large batches itself: one
// geoset and one plain material per file, handed out as a graphics geoset and a texture shared between files
// that name the same texture file. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstdint>

// Cluster flags of a file.
enum : uint32_t {
    MDL_CLUSTER_CLASS_0x1000 = 0x1, // the geometry has class flag 0x1000
    MDL_CLUSTER_VERTEX_EXTRA = 0x2, // the geoset's vertex format has bit 0x100 or 0x200
};

// For each of fileCount model files: geosets[i] a duplicate of its level-0 geoset (the caller closes it) and
// textureIndices[i] its entry in textures, or null and 0 when the file is missing or not a cluster model (one
// geoset, one material over both tables, mode word 0; a layered material with no engine flag but
// disable-culling, a first stage with no layer flag but 0x40000 and operation 7, and a texture name), which
// is logged. textures (fileCount entries) receives one texture per distinct texture file (same name, same
// folder), the unused tail null; *textureCount their count; clusterFlags[i] the file's MDL_CLUSTER_ flags.
// Every pointer and the count must be non-zero (asserted).
void GetClusterInfo(unsigned fileCount, const wchar* const* fileNames, HGrGeoset* geosets,
                    unsigned* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                    uint32_t* clusterFlags);
