// One horizontal step of the separable blur: four bilinear samples (each stands for two texels) along the
// axis, at offsets in texels times the scale c0.w, with c0 = (1 / width, 1 / height, 0, scale).
ps_2_0
dcl t0.xy
dcl_2d s0
def c1, -2.24766, -0.444672, 1.33924, 3.0
def c2, 0.147914, 0.487427, 0.328026, 0.0366328
mul r0, c1, c0.x
mul r0, r0, c0.w
mov r1, t0
mov r2, t0
mov r3, t0
mov r4, t0
add r1.x, t0.x, r0.x
add r2.x, t0.x, r0.y
add r3.x, t0.x, r0.z
add r4.x, t0.x, r0.w
texld r1, r1, s0
texld r2, r2, s0
texld r3, r3, s0
texld r4, r4, s0
mul r5, r1, c2.x
mad r5, r2, c2.y, r5
mad r5, r3, c2.z, r5
mad r5, r4, c2.w, r5
mov oC0, r5
