// A chunk at full detail: three atlas layers blended by their alphas, then lit or shadowed by the light
// map's alpha (the darkness). s0-s2 the atlas layers, s3 the light map; c0 the lit colour, c1 the shadowed.
ps_2_0
dcl t0.xy
dcl t1.xy
dcl t2.xy
dcl t3.xy
dcl_2d s0
dcl_2d s1
dcl_2d s2
dcl_2d s3
texld r0, t0, s0
texld r1, t1, s1
texld r2, t2, s2
texld r3, t3, s3
lrp r4, r1.w, r1, r0
lrp r4, r2.w, r2, r4
mul r5, r4, c0
mul r6, r4, c1
lrp r7, r3.w, r6, r5
mov oC0, r7
