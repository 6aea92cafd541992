// CompositeStandIn.cpp: least bodies of the composite-model module until it is built.
#include "Vq/Composite/Composite.h"

#include "Base/Rtl/Log.h"

void CompositeInitialize() {
    LogMsg(LOG_DEBUG, "CompositeInitialize()");
}

void CompositeShutdown() {
    LogMsg(LOG_DEBUG, "CompositeShutdown()");
}
