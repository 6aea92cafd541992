ps_3_0
dcl_texcoord0 v0.xy
dcl_color v1
dcl_2d s0
defi i0, 3, 0, 0, 0
def c0, 0, 0.5, 1, 2
mov r1, c0.x
rep i0
add r1, r1, v1
endrep
ifc_lt r1.x, c0.z
mov r1, c0.y
else
mov r1, c0.w
endif
texld r0, v0, s0
dsx r2, r0
mul oC0, r0, r1
