// One sky layer: its first texture, brightened by its second where the second covers (the second's
// alpha), hazed towards c7 by the vertex haze share (v1).
ps_2_0
dcl t0.xy
dcl t1.xy
dcl v1
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
lrp r2, r1.w, r1, r0
lrp r3, v1.x, c7, r2
mov r3.w, r0.w
mov oC0, r3
