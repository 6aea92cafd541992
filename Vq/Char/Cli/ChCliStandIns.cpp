// ChCliStandIns.cpp: the receivers whose stores come with the parts that read them (value 125): each
// reports its call to the stand-in log until its store is built.
#include "Base/Rtl/StandIn.h"
#include "Vq/Char/Cli/ChCliValues.h"

void CharCliSetControlledValueC(uint32_t value) {
    StandInCall("CharCliSetControlledValueC", "%u", value);
}
