// ChCliStandIns.cpp: the receivers whose stores come with the parts that read them (value 125; the sounds
// the server plays at a point): each reports its call to the stand-in log until its store is built.
#include "Base/Rtl/StandIn.h"
#include "Vq/Char/Cli/ChCliValues.h"

void CharCliSetControlledValueC(uint32_t value) {
    StandInCall("CharCliSetControlledValueC", "%u", value);
}

void CharCliPlaySound(MathVec2 point, uint32_t plane, uint32_t fileId) {
    StandInCall("CharCliPlaySound", "%g,%g %u %u", (double)point.x, (double)point.y, plane, fileId);
}
