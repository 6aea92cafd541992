// GrNullLocal.h: what the headless device, the headless core's record and its objects share.
#pragma once

#include "Engine/Gr/GrNull.h"

// Appends a call to the headless core's record (GrNullCoreGetCalls). Any thread.
void GrNullCoreRecord(uint32_t call, uint32_t target, float v0 = 0, float v1 = 0, float v2 = 0, float v3 = 0,
                      float v4 = 0, float v5 = 0);
