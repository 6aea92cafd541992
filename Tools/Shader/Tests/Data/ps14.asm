ps_1_4
texld r0, t0
texcrd r1.xyz, t1
phase
texld r2, r1
mad_sat r0, r0, r2, c0
dp3_x2 r1, r0_bx2, 1-c1
mov r0, r0
