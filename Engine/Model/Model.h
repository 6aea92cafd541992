// Model.h: the model engine's calls that the client makes at start and at shut-down.
#pragma once

#include <cstdint>

// All calls: the game thread.
void ModelSetKeepBuildCache(uint32_t keep); // 1: the build cache survives its last release
void ModelSuppressImpostors(uint32_t on);   // nesting counter: no switch to impostors while set
void ModelForceHighLod(uint32_t on);        // nesting counter: always the highest level of detail
void ModelShutdown();
