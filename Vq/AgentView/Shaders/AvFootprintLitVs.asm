// A lit footprint: the clip position, the atlas coordinates and in oD0 the print's shade from the sun
// straight above (the ground normal's upward part) with its depth in w: the squared length of the strip
// vector S (the surface's intensity times 3.5 units of width) over 3.5 squared, at most 1.
// c0-c3 the world-view-projection.
vs_2_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_tangent v3
def c4, 0.08163265, 0.0, 1.0, 0.0
def c5, 0.0, 0.0, -1.0, 0.0
m4x4 oPos, v0, c0
mov oT0.xy, v2.xy
dp3 r0.x, v3, v3
mul r0.x, r0.x, c4.x
min r0.x, r0.x, c4.z
dp3 r1.x, v1, c5
max r1.x, r1.x, c4.y
mov r2, r1.xxxx
mov r2.w, r0.x
mov oD0, r2
