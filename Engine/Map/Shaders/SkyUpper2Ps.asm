// The upper dome of two layers: their textures mixed by the heavier layer's weight (c8.w), hazed towards
// c7 by the vertex haze share (v1).
ps_2_0
dcl t0.xy
dcl v1
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t0, s1
lrp r2, c8.w, r0, r1
lrp r3, v1.x, c7, r2
mov r3.w, r2.w
mov oC0, r3
