// PostProcMaterialsLocal.h: the table the build writes (ThPackPostProc) from the shader text in Shaders/.
#pragma once

#include "Engine/Services/PostProc/PostProcMaterials.h"

extern const PostProcMaterialImage g_postProcMaterialImages[POSTPROC_MATERIALS];
