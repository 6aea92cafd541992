// UiGameStandIn.h: least bodies of the game camera's calls that the interface's start-up makes before the
// game view exists: its field of view and its rotation speed. Each keeps what it was given (read by the
// tests) and logs one Debug line. They go when the game view lands. The game thread.
#pragma once

void GmCamSetFov(float fov);
void GmCamSetRotationSpeed(float factor);

struct UiGameStandInState {
    float fov;
    float rotationSpeed;
};
const UiGameStandInState& UiGameStandInGet();
void UiGameStandInResetForTest();
