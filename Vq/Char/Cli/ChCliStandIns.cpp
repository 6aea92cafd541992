// ChCliStandIns.cpp: the receivers of the stores that come with the windows reading them (the values, titles
// and dialogues):
// each reports its call to the stand-in log until its store is built.
#include "Base/Rtl/StandIn.h"
#include "Vq/Char/Cli/ChCliValues.h"






void CharCliDownloadRequest(uint32_t fileId) {
    StandInCall("CharCliDownloadRequest", "%u", fileId);
}



void CharCliSetControlledValueC(uint32_t value) {
    StandInCall("CharCliSetControlledValueC", "%u", value);
}



void CharCliPlaySound(MathVec2 point, uint32_t plane, uint32_t fileId) {
    StandInCall("CharCliPlaySound", "%g,%g %u %u", (double)point.x, (double)point.y, plane, fileId);
}
