// Ground cover over the terrain's light: the atlas colour lit by the sun where the light map is clear and by
// the ambient light alone where its alpha (the darkness) is full; the alpha is the atlas alpha times the
// cluster's fade. s0 the light map, s1 the atlas; c1 the ambient colour, c2 the lit colour.
ps_2_0
dcl t0.xy
dcl t1.xy
dcl v0
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mul r2, r1, c2
mul r3, r1, c1
lrp r4, r0.w, r3, r2
mul r4.w, r1.w, v0.w
mov oC0, r4
