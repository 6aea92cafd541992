// GrNullLocal.h: what the headless device and the headless core's objects share.
#pragma once

#include "Engine/Gr/GrNull.h"

// The image number of texture (GrNull.h). Any thread.
uint32_t GrNullTextureImage(HGrTexture texture);
