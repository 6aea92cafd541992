ps_2_0
dcl t0.xy
dcl t1
dcl v0
dcl_2d s0
dcl_cube s1
def c3, 0.5, 1, -2, 0.25
texld r0, t0, s0
texldp r1, t1, s1
texldb r2, t0, s0
cmp r3, -r0, c3.x, r1
mad r0, r0, v0, r3
texkill t0
rcp r4.x, c3.w
mul_pp r0.xyz, r0, r4.x
mov oC0, r0
