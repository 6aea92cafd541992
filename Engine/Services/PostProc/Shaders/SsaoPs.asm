// Ambient occlusion from the depth texture: the horizon of the depth around the pixel in eight directions
// of four steps each, weighed by distance, as white minus the occlusion. c0 = (1 / width, 1 / height, 0, 0),
// c1 = (radius, horizon bias in radians, exponent, 0), c2..c5 the rows of the inverse projection, c6 the
// projection's elements 0, 5, 6 and 10. A view position: (X c2 - Y c3 + depth c4 + c5) / w with
// (X, Y) = 2 q - 1.
ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c7, 2, -1, 0, 1
def c8, 12.9898, 78.233, 0, 0
def c9, 0.159154943, 0.5, 6.28318531, -3.14159265
def c10, 43758.5, 0.5, 0.333333333, 0.785398163
def c11, 1e-8, 0.125, 0.001, 0
defi i0, 8, 0, 1, 0
defi i1, 4, 0, 1, 0
// r1 = P, the pixel's view position
mov r0.xy, v0.xy
mov r0.zw, c7.z
mov r10, r0
texldl r11, r10, s0
mad r12.xy, r10.xy, c7.x, c7.y
mul r13, c2, r12.x
mad r13, c3, -r12.y, r13
mad r13, c4, r11.x, r13
add r13, r13, c5
rcp r12.z, r13.w
mul r13.xyz, r13.xyz, r12.z
mov r1, r13
// the normal from the differences to the neighbours right (r14), up (r15), left (r16) and down (r17)
mov r10, r0
add r10.x, r0.x, c0.x
texldl r11, r10, s0
mad r12.xy, r10.xy, c7.x, c7.y
mul r13, c2, r12.x
mad r13, c3, -r12.y, r13
mad r13, c4, r11.x, r13
add r13, r13, c5
rcp r12.z, r13.w
mul r13.xyz, r13.xyz, r12.z
add r14.xyz, r13.xyz, -r1.xyz
mov r10, r0
add r10.y, r0.y, -c0.y
texldl r11, r10, s0
mad r12.xy, r10.xy, c7.x, c7.y
mul r13, c2, r12.x
mad r13, c3, -r12.y, r13
mad r13, c4, r11.x, r13
add r13, r13, c5
rcp r12.z, r13.w
mul r13.xyz, r13.xyz, r12.z
add r15.xyz, r13.xyz, -r1.xyz
mov r10, r0
add r10.x, r0.x, -c0.x
texldl r11, r10, s0
mad r12.xy, r10.xy, c7.x, c7.y
mul r13, c2, r12.x
mad r13, c3, -r12.y, r13
mad r13, c4, r11.x, r13
add r13, r13, c5
rcp r12.z, r13.w
mul r13.xyz, r13.xyz, r12.z
add r16.xyz, r13.xyz, -r1.xyz
mov r10, r0
add r10.y, r0.y, c0.y
texldl r11, r10, s0
mad r12.xy, r10.xy, c7.x, c7.y
mul r13, c2, r12.x
mad r13, c3, -r12.y, r13
mad r13, c4, r11.x, r13
add r13, r13, c5
rcp r12.z, r13.w
mul r13.xyz, r13.xyz, r12.z
add r17.xyz, r13.xyz, -r1.xyz
mov r2, c7.z
crs r18.xyz, r14, r15
dp3 r19.x, r18, r18
add r19.x, r19.x, c11.x
rsq r19.x, r19.x
mul r18.xyz, r18.xyz, r19.x
abs r19.y, r14.z
abs r19.z, r15.z
add r19.y, r19.y, r19.z
mad r19.y, r19.y, r19.y, c11.z
rcp r19.y, r19.y
mad r2.xyz, r18.xyz, r19.y, r2.xyz
crs r18.xyz, r15, r16
dp3 r19.x, r18, r18
add r19.x, r19.x, c11.x
rsq r19.x, r19.x
mul r18.xyz, r18.xyz, r19.x
abs r19.y, r15.z
abs r19.z, r16.z
add r19.y, r19.y, r19.z
mad r19.y, r19.y, r19.y, c11.z
rcp r19.y, r19.y
mad r2.xyz, r18.xyz, r19.y, r2.xyz
crs r18.xyz, r16, r17
dp3 r19.x, r18, r18
add r19.x, r19.x, c11.x
rsq r19.x, r19.x
mul r18.xyz, r18.xyz, r19.x
abs r19.y, r16.z
abs r19.z, r17.z
add r19.y, r19.y, r19.z
mad r19.y, r19.y, r19.y, c11.z
rcp r19.y, r19.y
mad r2.xyz, r18.xyz, r19.y, r2.xyz
crs r18.xyz, r17, r14
dp3 r19.x, r18, r18
add r19.x, r19.x, c11.x
rsq r19.x, r19.x
mul r18.xyz, r18.xyz, r19.x
abs r19.y, r17.z
abs r19.z, r14.z
add r19.y, r19.y, r19.z
mad r19.y, r19.y, r19.y, c11.z
rcp r19.y, r19.y
mad r2.xyz, r18.xyz, r19.y, r2.xyz
dp3 r19.x, r2, r2
add r19.x, r19.x, c11.x
rsq r19.x, r19.x
mul r2.xyz, r2.xyz, r19.x
// r3 = (h, screen radius R, angle, sum); r4 = (1 / texel width, 1 / texel height, 1 / radius)
mul r12.xy, v0.xy, c8.xy
add r12.x, r12.x, r12.y
// Why: sincos takes angles in -pi..pi only.
mad r12.x, r12.x, c9.x, c9.y
frc r12.x, r12.x
mad r12.x, r12.x, c9.z, c9.w
sincos r12.y, r12.x
mul r12.x, r12.y, c10.x
frc r3.x, r12.x
mad r12.x, r1.z, c6.z, c6.w
rcp r12.x, r12.x
mul r12.x, r12.x, c1.x
mul r12.x, r12.x, c6.x
mul r12.x, r12.x, c10.y
mul r3.y, r12.x, c0.x
mul r3.z, r3.x, c9.z
mov r3.w, c7.z
rcp r4.x, c0.x
rcp r4.y, c0.y
rcp r4.z, c1.x
rep i0
// r5 = (cos, sin) of the direction; r6 the step, whole texels; r7 the walk; r8 the tangent
mad r12.x, r3.z, c9.x, c9.y
frc r12.x, r12.x
mad r12.x, r12.x, c9.z, c9.w
sincos r5.xy, r12.x
mul r6.xy, r5.xy, r3.y
mul r6.xy, r6.xy, c10.z
mul r6.xy, r6.xy, r4.xy
add r6.xy, r6.xy, c9.y
frc r12.xy, r6.xy
add r6.xy, r6.xy, -r12.xy
mul r6.xy, r6.xy, c0.xy
mul r12.xy, r5.xy, c0.xy
add r12.xy, r6.xy, -r12.xy
mad r7.xy, r12.xy, r3.x, v0.xy
// texture y runs down the screen, view y up
mov r12.x, r5.x
mov r12.y, -r5.y
mov r12.z, c7.z
dp3 r12.w, r12.xyz, r2.xyz
mad r8.xyz, -r2.xyz, r12.w, r12.xyz
mov r9.x, c1.y
rep i1
add r7.xy, r7.xy, r6.xy
mul r10.xy, r7.xy, r4.xy
frc r12.xy, r10.xy
add r10.xy, r10.xy, -r12.xy
add r10.xy, r10.xy, c9.y
mul r10.xy, r10.xy, c0.xy
mov r10.zw, c7.z
texldl r11, r10, s0
mad r12.xy, r10.xy, c7.x, c7.y
mul r13, c2, r12.x
mad r13, c3, -r12.y, r13
mad r13, c4, r11.x, r13
add r13, r13, c5
rcp r12.z, r13.w
mul r13.xyz, r13.xyz, r12.z
// S = the sample's offset, d its length; its height over the tangent plane or 0.5 behind the tangent
add r14.xyz, r13.xyz, -r1.xyz
dp3 r15.x, r14.xyz, r14.xyz
rsq r15.y, r15.x
rcp r15.z, r15.y
add r15.z, r15.z, c11.x
dp3 r15.w, r2.xyz, r14.xyz
rcp r16.x, r15.z
mul r16.y, -r15.w, r16.x
dp3 r16.z, r8.xyz, r14.xyz
cmp r16.w, r16.z, r16.y, c9.y
// above the horizon: the rise, weighed by 1 - min(d / radius, 1)^2
mul r17.x, r15.z, r4.z
min r17.x, r17.x, c7.w
mad r17.x, -r17.x, r17.x, c7.w
add r17.y, r16.w, -r9.x
max r17.z, r17.y, c7.z
mad r3.w, r17.z, r17.x, r3.w
max r9.x, r9.x, r16.w
endrep
add r3.z, r3.z, c10.w
endrep
mul r3.w, r3.w, c11.y
pow r12.x, r3.w, c1.z
mov_sat r12.x, r12.x
add r12.x, c7.w, -r12.x
mov r12.yz, r12.x
mov r12.w, c7.w
mov oC0, r12
