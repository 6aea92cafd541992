// Composite.cpp: the composite-model module's start and stop as the client start and shut-down call them;
// their Debug lines record the calls and their order.
#include "Vq/Composite/Composite.h"

#include "Base/Rtl/Log.h"
#include "Vq/Composite/CpsApi.h"

bool CompositeInitialize() {
    LogMsg(LOG_DEBUG, "CompositeInitialize()");
    if (CpsStartup()) return true;
    LogMsg(LOG_ERROR, "CompositeInitialize: composite data file %u could not be loaded; the start ends",
           CPS_DATA_FILE_ID);
    return false;
}

void CompositeShutdown() {
    LogMsg(LOG_DEBUG, "CompositeShutdown()");
    CpsShutdown();
}
