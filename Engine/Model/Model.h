// Model.h: the model engine's calls that the client makes at start and at shut-down; instances and their
// API in ModelApi.h.
#pragma once

#include "Engine/Model/ModelApi.h"

#include <cstdint>

// All calls: the game thread.
void ModelSetKeepUnusedFiles(uint32_t keep); // 1: model file records nobody uses wait for their sweep
// Nesting counters; each answers what it added (+1 or -1).
int ModelSuppressImpostors(uint32_t on); // no switch to impostors while set
// Impostors: available from a start on a device that can render their pictures until the stop, which
// releases every picture, quad and sheet (impostors keep their ids and get new pictures after a start).
void ModelImpostorsStart();
void ModelImpostorsStop();
int ModelForceHighLod(uint32_t on);      // always the highest level of detail
// The wind that particle clouds and cloths feel (copied).
void ModelSetWind(const MathVec3* wind);
// Empties the preload cache and deletes every model file record nobody uses.
void ModelShutdown();
