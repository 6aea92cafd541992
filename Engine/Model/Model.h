// Model.h: the model engine's calls that the client makes at start and at shut-down; instances and their
// API in ModelApi.h.
#pragma once

#include "Engine/Model/ModelApi.h"

#include <cstdint>

// All calls: the game thread.
void ModelSetKeepUnusedFiles(uint32_t keep); // 1: model file records nobody uses wait for their sweep
void ModelSuppressImpostors(uint32_t on);    // nesting counter: no switch to impostors while set
void ModelForceHighLod(uint32_t on);         // nesting counter: always the highest level of detail
// Empties the preload cache and deletes every model file record nobody uses.
void ModelShutdown();
