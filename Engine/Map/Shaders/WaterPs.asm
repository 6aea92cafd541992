// The sea's first pass: the reflection, rippled by the perturbation, shows over the absorption colour (c23)
// as much as the Fresnel term scaled by c24.x allows; the pattern in the surface colour (c25) lies over both
// by its alpha. The water's opacity is the absorption alpha.
ps_2_0
dcl t0.xy
dcl t1
dcl t2.xy
dcl t3.xy
dcl_2d s0
dcl_2d s1
dcl_2d s2
dcl_2d s3
def c27, 0.05, 0, 0, 0
texld r0, t0, s0
mul r1.xy, r0, c27.x
mad r1.xy, r1, t1.w, t1
mov r1.zw, t1
texldp r2, r1, s1
texld r3, t2, s2
texld r4, t3, s3
mul r5.w, r3.w, c24.x
lrp r6.xyz, r5.w, r2, c23
mul r7, r4, c25
lrp r8.xyz, r7.w, r7, r6
mov r8.w, c23.w
mov oC0, r8
