// PostProcMaterials.cpp: the material images of the full-screen passes.
#include "Engine/Services/PostProc/PostProcMaterialsLocal.h"

#include "Base/Rtl/Assert.h"

const PostProcMaterialImage& PostProcGetMaterialImage(unsigned material) {
    ASSERT(material < POSTPROC_MATERIALS);
    return g_postProcMaterialImages[material];
}
