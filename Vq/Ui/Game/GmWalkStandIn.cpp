// GmWalkStandIn.cpp: the walking module's and the key actions' calls until they are built: each reports to
// the stand-in log.
#include "Vq/Ui/Game/GmWalk.h"

#include "Base/Rtl/StandIn.h"

// Writes each walking call, with its arguments, to the log through StandInCall and moves nothing.
// No state is kept, so the calls may come in any order. The two key handlers also report the key
// as not handled, and the one query answers false.
void GmWalkTimeStep(float seconds) {
    StandInCall("GmWalkTimeStep", "%g", seconds);
}

void GmWalkToPoint(MathVec2 screenPoint) {
    StandInCall("GmWalkToPoint", "%g %g", screenPoint.x, screenPoint.y);
}

void GmWalkToPosition(const MapPoint& position) {
    StandInCall("GmWalkToPosition", "%g %g %u", position.x, position.y, position.plane);
}

void GmWalkMouseStart() {
    StandInCall("GmWalkMouseStart", "%s", "");
}

void GmWalkMouseMove(MathVec2 point) {
    StandInCall("GmWalkMouseMove", "%g %g", point.x, point.y);
}

void GmWalkMouseButtons(uint32_t mask, bool down) {
    StandInCall("GmWalkMouseButtons", "%u %d", mask, down ? 1 : 0);
}

void GmWalkMouseEnd() {
    StandInCall("GmWalkMouseEnd", "%s", "");
}

void GmWalkReset() {
    StandInCall("GmWalkReset", "%s", "");
}

void GmWalkSetOption66(uint32_t value) {
    StandInCall("GmWalkSetOption66", "%u", value);
}

void GmWalkSetStick(MathVec2 stick) {
    StandInCall("GmWalkSetStick", "%g %g", stick.x, stick.y);
}

void GmWalkRegisterKeys(uint32_t frameId) {
    StandInCall("GmWalkRegisterKeys", "%u", frameId);
}

void GmWalkKeyDown(uint32_t key, bool* handled) {
    StandInCall("GmWalkKeyDown", "%u", key);
    // The key is reported as not taken, so a caller that tests the flag does not count it as a
    // walking key; a null pointer is accepted.
    if (handled) *handled = false;
}

void GmWalkKeyUp(uint32_t key, bool* handled) {
    StandInCall("GmWalkKeyUp", "%u", key);
    if (handled) *handled = false;
}

bool GmIsKeyAction148Held() {
    StandInCall("GmIsKeyAction148Held", "%s", "");
    // The weapon bar asks this through its call table; false keeps Select from reaching callSet.
    return false;
}
