// The sea's highlight, added over the first pass: the sun's spot, rippled by the perturbation, in the
// specular colour (c26), where the Fresnel term lets the reflection show.
ps_2_0
dcl t0.xy
dcl t1
dcl t2.xy
dcl_2d s0
dcl_2d s1
dcl_2d s2
def c27, 0.05, 0, 0, 0
texld r0, t0, s0
mul r1.xy, r0, c27.x
mad r1.xy, r1, t1.w, t1
mov r1.zw, t1
texldp r2, r1, s1
texld r3, t2, s2
mul r4, r2.x, c26
mul r4.xyz, r4, r3.w
mov oC0, r4
