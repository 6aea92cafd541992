// A still ground-cover cluster: the clip position, the light map's coordinates from the view-space position
// through the cluster's light-map transform, the atlas coordinates and the model colour (the fade).
// c0-c3 the world-view-projection, c4-c6 the world-view, c7-c9 the light-map transform, c10 the model colour.
vs_2_0
dcl_position v0
dcl_texcoord0 v2
def c16, 1, 0, 0, 0
m4x4 oPos, v0, c0
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c16.x
dp4 oT0.x, r0, c7
dp4 oT0.y, r0, c8
mov oT1.xy, v2.xy
mov oD0, c10
