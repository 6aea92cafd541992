// The upper dome of one layer: its texture as it is, hazed towards c7 by the vertex haze share (v1).
ps_2_0
dcl t0.xy
dcl v1
dcl_2d s0
texld r0, t0, s0
lrp r1, v1.x, c7, r0
mov r1.w, r0.w
mov oC0, r1
