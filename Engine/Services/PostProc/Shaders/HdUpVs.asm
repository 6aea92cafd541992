// A level of the bloom pyramid going up: as going down, but a quarter texel on and the rectangle shrunk by
// half a texel.
vs_2_0
dcl_position v0
def c10, 2, -2, -1, 1
def c11, 0.25, 0.5, 0, 0
mad oPos.xy, v0.xy, c10.xy, c10.zw
mov oPos.z, c11.z
mov oPos.w, c10.w
add r0.xy, c0.zw, -c0.xy
mad r0.xy, v0.xy, r0.xy, c0.xy
mad oT0.xy, c1.xy, c11.x, r0.xy
mad oT1.xy, c1.xy, c11.y, c0.xy
mad oT2.xy, -c1.xy, c11.y, c0.zw
