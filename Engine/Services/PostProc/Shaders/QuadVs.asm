// The screen quad: vertex (x, y) in 0..1 lands at clip (2x - 1, 1 - 2y); texture 0 is sampled half a texel
// of c0 (the dims inverse of the source) further on, at the texel's centre.
vs_2_0
dcl_position v0
def c10, 2, -2, -1, 1
def c11, 0.5, 0, 0, 0
mad oPos.xy, v0.xy, c10.xy, c10.zw
mov oPos.z, c11.y
mov oPos.w, c10.w
mad oT0.xy, c0.xy, c11.x, v0.xy
