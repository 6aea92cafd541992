// Two sky layers, each its first texture under its second, mixed by the heavier layer's weight (c8.w;
// the two weights add up to 1), hazed towards c7 by the vertex haze share (v1).
ps_2_0
dcl t0.xy
dcl t1.xy
dcl v1
dcl_2d s0
dcl_2d s1
dcl_2d s2
dcl_2d s3
texld r0, t0, s0
texld r1, t1, s1
texld r2, t0, s2
texld r3, t1, s3
lrp r4, r1.w, r1, r0
lrp r5, r3.w, r3, r2
lrp r6, c8.w, r4, r5
lrp r7, v1.x, c7, r6
mov oC0, r7
