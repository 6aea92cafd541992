// GmPerfTest.cpp: the performance display and the flash overlay.
#include "Vq/Ui/Game/GmPerf.h"
