// A chunk at low resolution: its blended texture lit or shadowed by the light map's alpha (the darkness).
// s0 the blended texture, s1 the light map; c0 the lit colour, c1 the shadowed.
ps_2_0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mul r2, r0, c0
mul r3, r0, c1
lrp r4, r1.w, r3, r2
mov oC0, r4
