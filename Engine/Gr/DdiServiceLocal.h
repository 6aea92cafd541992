// DdiServiceLocal.h: the core routines of the service table, each defined by the module that owns its
// objects.
#pragma once

#include "Engine/Gr/GrDdi.h"

// Declares free functions that take a 32-bit id for a context, graph, geoset, dynaset or texture
// where an object pointer might stand, so a caller needs none of the owning types. Results come
// back as return values, through pointer parameters, or both. A pointer to a pointer, such as
// constants here, receives an address, so the caller supplies no buffer for the data itself.
// DdiFvfTransformPositions and DdiFvfConvert take no id and work on memory the caller passes.
void DdiDeviceGetConstants(uint32_t contextId, uint32_t* count, const float** constants);
uint32_t DdiDeviceGetMetric(uint32_t contextId, uint32_t metric, int32_t* value);
uint32_t DdiDeviceGetMode(uint32_t contextId, uint32_t* mode);
uint32_t DdiDeviceGetFlags(uint32_t contextId);
const char* DdiDeviceGetTitle(uint32_t contextId);
void DdiDeviceSetModeMetric(uint32_t contextId, uint32_t mode, uint32_t metric, int32_t value,
                            uint32_t notify);
void DdiDeviceSetMode(uint32_t contextId, uint32_t mode, uint32_t resetPending);
void DdiDeviceNotifyReset(uint32_t contextId);
// Titles, names, colours and the range come back as pointers to const data, so the caller can only
// read them through these. The toggles are a plain word, and DdiPerfGraphSetToggles takes one
// back.
void DdiPerfGraphGetData(uint32_t graphId, const wchar** title, uint32_t* seriesCount,
                         const wchar* const** seriesNames, const uint32_t** seriesColors,
                         const GrPerfRange** range, uint32_t* toggleCount, const wchar* const** toggleNames,
                         uint32_t* toggles);
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t toggles);
void DdiFvfTransformPositions(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                              const float* rows);
// Each side has its own vertex format but there is one count, so both buffers are sized for the
// same number of vertices.
void DdiFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                   const float* matrices);
void DdiGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* vertexCount);
void DdiGeosetGetVertices(uint32_t geosetId, uint32_t* count, const void** vertices, uint32_t* fvf);
uint32_t DdiDynasetGetFvf(uint32_t dynasetId);
uint32_t DdiDynasetGetIndexCount(uint32_t dynasetId);
uint32_t DdiDynasetGetVertexCount(uint32_t dynasetId);
void DdiDynasetOutput(uint32_t vertexCount, void* vertices, uint32_t vertexFormat, uint32_t indexCount,
                      uint16_t* indices, uint32_t dynasetId, uint32_t cameraId, const float* matrices,
                      uint32_t* transformed, uint32_t extra);
void DdiTextureReleaseBits(uint32_t textureId);
void DdiTextureBlt(uint32_t textureId, void* dest, uint32_t destFormat, uint32_t destPitch, uint32_t level);
// Unlike DdiTextureBlt, which takes one dest and one pitch, this takes arrays of destinations and
// pitches, so one call can cover several levels.
void DdiTextureBltRect(uint32_t textureId, void* const* destLevels, uint32_t destFormat,
                       const GrPixel* destPosition, const GrImageDims* destDims, const uint32_t* destPitches,
                       const GrPixelRect* sourceRect, uint32_t levels);
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level);
void DdiTextureGetDesc(uint32_t textureId, GrImageDims* dims, uint32_t* levels, uint32_t* flags);
uint32_t DdiTextureGetFormat(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bitCount);
uint32_t DdiTextureGetType(uint32_t textureId);
uint32_t DdiTextureIsValid(uint32_t textureId);
