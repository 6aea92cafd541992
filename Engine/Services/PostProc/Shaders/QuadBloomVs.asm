// The screen quad of a composite: the scene (texture 0) at half a texel of c0, the bloom (texture 1) at
// half a texel of c1.
vs_2_0
dcl_position v0
def c10, 2, -2, -1, 1
def c11, 0.5, 0, 0, 0
mad oPos.xy, v0.xy, c10.xy, c10.zw
mov oPos.z, c11.y
mov oPos.w, c10.w
mad oT0.xy, c0.xy, c11.x, v0.xy
mad oT1.xy, c1.xy, c11.x, v0.xy
