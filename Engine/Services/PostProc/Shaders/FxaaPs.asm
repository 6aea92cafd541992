// FXAA 3.11, quality preset 12, with green as luma: c0 = (1 / width, 1 / height, 0, 0) of the source.
// Written without branches: a side whose search has ended keeps its end and its position, as it would by
// skipping the step. The output alpha is the centre's green.
ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c10, 0, 1, -1, 0.5
def c11, 0.166, 0.0833, 2, 0.0833333333
def c12, 1.0, 1.5, 2.0, 4.0
def c13, 12.0, 0.25, 0.75, 3
def c14, -2, 0, 0, 0
// centre: r1 (its green the luma M)
mov r0.xy, v0.xy
mov r0.zw, c10.x
texldl r1, r0, s0
// r20 = lumas S, E, N, W
mov r2, r0
add r2.y, r0.y, c0.y
texldl r3, r2, s0
mov r20.x, r3.y
mov r2, r0
add r2.x, r0.x, c0.x
texldl r3, r2, s0
mov r20.y, r3.y
mov r2, r0
add r2.y, r0.y, -c0.y
texldl r3, r2, s0
mov r20.z, r3.y
mov r2, r0
add r2.x, r0.x, -c0.x
texldl r3, r2, s0
mov r20.w, r3.y
// local contrast: r5 = (rangeMax, rangeMin, rangeMaxClamped, range)
max r4.x, r20.x, r1.y
min r4.y, r20.x, r1.y
max r4.x, r20.y, r4.x
min r4.y, r20.y, r4.y
max r4.z, r20.z, r20.w
min r4.w, r20.z, r20.w
max r5.x, r4.z, r4.x
min r5.y, r4.w, r4.y
mul r5.z, r5.x, c11.x
add r5.w, r5.x, -r5.y
max r5.z, c11.y, r5.z
// r21 = lumas NW, SE, NE, SW
mov r2, r0
add r2.xy, r0.xy, -c0.xy
texldl r3, r2, s0
mov r21.x, r3.y
mov r2, r0
add r2.xy, r0.xy, c0.xy
texldl r3, r2, s0
mov r21.y, r3.y
mov r2, r0
add r2.x, r0.x, c0.x
add r2.y, r0.y, -c0.y
texldl r3, r2, s0
mov r21.z, r3.y
mov r2, r0
add r2.x, r0.x, -c0.x
add r2.y, r0.y, c0.y
texldl r3, r2, s0
mov r21.w, r3.y
// edge direction
add r6.x, r20.z, r20.x
add r6.y, r20.w, r20.y
rcp r6.z, r5.w
add r6.w, r6.x, r6.y
mad r7.x, r1.y, c14.x, r6.x
mad r7.y, r1.y, c14.x, r6.y
add r8.x, r21.z, r21.y
add r8.y, r21.x, r21.z
mad r7.z, r20.y, c14.x, r8.x
mad r7.w, r20.z, c14.x, r8.y
add r8.z, r21.x, r21.w
add r8.w, r21.w, r21.y
abs r9, r7
mad r10.x, r9.x, c11.z, r9.z
mad r10.y, r9.y, c11.z, r9.w
mad r10.z, r20.w, c14.x, r8.z
mad r10.w, r20.x, c14.x, r8.w
abs r11.xy, r10.zw
add r11.x, r11.x, r10.x
add r11.y, r11.y, r10.y
add r11.z, r8.z, r8.x
// r11.w: 1 for a horizontal span
sge r11.w, r11.x, r11.y
mad r12.x, r6.w, c11.z, r11.z
lrp r12.y, r11.w, r20.z, r20.w
lrp r12.z, r11.w, r20.x, r20.y
lrp r12.w, r11.w, c0.y, c0.x
mad r13.x, r12.x, c11.w, -r1.y
add r13.y, r12.y, -r1.y
add r13.z, r12.z, -r1.y
add r14.x, r12.y, r1.y
add r14.y, r12.z, r1.y
abs r15.xy, r13.yz
// r15.z: 1 for the pair towards N
sge r15.z, r15.x, r15.y
max r15.w, r15.x, r15.y
mad r16.x, r15.z, c14.x, c10.y
mul r12.w, r12.w, r16.x
abs r16.y, r13.x
mul_sat r16.y, r16.y, r6.z
// r17 = the step along the edge, r18 the start half a pixel across it
mul r17.x, c0.x, r11.w
add r16.z, c10.y, -r11.w
mul r17.y, c0.y, r16.z
mul r16.w, r12.w, c10.w
mov r18, r0
mad r18.x, r16.w, r16.z, r0.x
mad r18.y, r16.w, r11.w, r0.y
// r19 and r22: the search positions towards N and P
mov r19, r18
mad r19.xy, -r17.xy, c12.x, r18.xy
mov r22, r18
mad r22.xy, r17.xy, c12.x, r18.xy
mad r23.x, r16.y, c14.x, c13.w
texldl r24, r19, s0
mul r23.y, r16.y, r16.y
texldl r25, r22, s0
lrp r14.x, r15.z, r14.x, r14.y
mul r23.z, r15.w, c13.y
mad r23.w, r14.x, -c10.w, r1.y
mul r23.y, r23.x, r23.y
slt r26.x, r23.w, c10.x
mul r26.y, r14.x, c10.w
// r27 = the search ends, r29 = 1 while a side searches on
add r27.x, r24.y, -r26.y
add r27.y, r25.y, -r26.y
abs r28.xy, r27.xy
sge r28.xy, r28.xy, r23.z
add r29.xy, c10.y, -r28.xy
mul r30.xy, r17.xy, c12.y
mul r31.xy, r30.xy, r29.x
add r19.xy, r19.xy, -r31.xy
mul r31.xy, r30.xy, r29.y
add r22.xy, r22.xy, r31.xy
texldl r24, r19, s0
texldl r25, r22, s0
add r24.y, r24.y, -r26.y
add r25.y, r25.y, -r26.y
lrp r27.x, r29.x, r24.y, r27.x
lrp r27.y, r29.y, r25.y, r27.y
abs r28.xy, r27.xy
sge r28.xy, r28.xy, r23.z
add r29.xy, c10.y, -r28.xy
mul r30.xy, r17.xy, c12.z
mul r31.xy, r30.xy, r29.x
add r19.xy, r19.xy, -r31.xy
mul r31.xy, r30.xy, r29.y
add r22.xy, r22.xy, r31.xy
texldl r24, r19, s0
texldl r25, r22, s0
add r24.y, r24.y, -r26.y
add r25.y, r25.y, -r26.y
lrp r27.x, r29.x, r24.y, r27.x
lrp r27.y, r29.y, r25.y, r27.y
abs r28.xy, r27.xy
sge r28.xy, r28.xy, r23.z
add r29.xy, c10.y, -r28.xy
mul r30.xy, r17.xy, c12.w
mul r31.xy, r30.xy, r29.x
add r19.xy, r19.xy, -r31.xy
mul r31.xy, r30.xy, r29.y
add r22.xy, r22.xy, r31.xy
texldl r24, r19, s0
texldl r25, r22, s0
add r24.y, r24.y, -r26.y
add r25.y, r25.y, -r26.y
lrp r27.x, r29.x, r24.y, r27.x
lrp r27.y, r29.y, r25.y, r27.y
abs r28.xy, r27.xy
sge r28.xy, r28.xy, r23.z
add r29.xy, c10.y, -r28.xy
mul r30.xy, r17.xy, c13.x
mul r31.xy, r30.xy, r29.x
add r19.xy, r19.xy, -r31.xy
mul r31.xy, r30.xy, r29.y
add r22.xy, r22.xy, r31.xy
// the offset across the edge from the nearer span end, or the sub-pixel amount
add r24.xy, r0.xy, -r19.xy
add r25.xy, r22.xy, -r0.xy
lrp r26.z, r11.w, r24.x, r24.y
lrp r26.w, r11.w, r25.x, r25.y
slt r28.xy, r27.xy, c10.x
add r28.xy, r28.xy, -r26.x
mul r28.xy, r28.xy, r28.xy
add r29.x, r26.z, r26.w
rcp r29.y, r29.x
slt r29.z, r26.z, r26.w
min r29.w, r26.z, r26.w
lrp r30.x, r29.z, r28.x, r28.y
mul r30.y, r23.y, r23.y
mad r30.z, r29.w, -r29.y, c10.w
mul r30.w, r30.y, c13.z
mul r30.z, r30.z, r30.x
max r30.z, r30.z, r30.w
mul r30.z, r30.z, r12.w
mov r31, r0
mad r31.x, r30.z, r16.z, r0.x
mad r31.y, r30.z, r11.w, r0.y
texldl r31, r31, s0
mov r31.w, r1.y
// a low-contrast pixel stays as it is
mov r1.w, r1.y
add r5.x, r5.w, -r5.z
cmp oC0, r5.x, r31, r1
