// A swaying ground-cover cluster: each vertex moves across the ground by its height above the cluster's
// ground (c15.x; up is -z) times the sway strength (c14.y), along a cosine in x and a sine in y of the sway
// phase (c14.w) plus a term of the sprite's ground position (v4, texture set 2) scaled by c13.z x c14.x, so
// that neighbouring sprites move a little apart. The cosine is a polynomial in x^2 (c12, then c11.w and
// c11.z) after the angle is brought into [-pi, pi) (c13.x = 1 / 2 pi, c11.x = 2 pi, c11.y = -pi); the sine
// is the cosine a quarter turn (c13.y) later. Then as a still cluster: c0-c3 the world-view-projection,
// c4-c6 the world-view, c7-c9 the light-map transform, c10 the model colour.
vs_2_0
dcl_position v0
dcl_texcoord0 v2
dcl_texcoord2 v4
def c16, 1, 0, 0.5, 0
// The angle in turns, for the cosine (x) and the sine (y).
add r0.x, v4.x, v4.y
mul r0.x, r0.x, c13.z
mad r0.x, r0.x, c14.x, c14.w
mul r0.x, r0.x, c13.x
add r0.y, r0.x, -c13.y
add r0.xy, r0.xy, c16.z
frc r0.xy, r0.xy
mad r0.xy, r0.xy, c11.x, c11.y
// cos over [-pi, pi): 1 + s (-1/2 + s (c2.w + s (c2.z + s (c2.y + s c2.x)))), s the angle squared.
mul r1.xy, r0.xy, r0.xy
mov r2.xy, c12.x
mad r2.xy, r2.xy, r1.xy, c12.y
mad r2.xy, r2.xy, r1.xy, c12.z
mad r2.xy, r2.xy, r1.xy, c12.w
mad r2.xy, r2.xy, r1.xy, c11.w
mad r2.xy, r2.xy, r1.xy, c11.z
// The height above the ground, never below it, times the strength.
add r3.x, c15.x, -v0.z
max r3.x, r3.x, c16.y
mul r3.x, r3.x, c14.y
mov r4, v0
mad r4.xy, r2.xy, r3.x, v0.xy
m4x4 oPos, r4, c0
dp4 r5.x, r4, c4
dp4 r5.y, r4, c5
dp4 r5.z, r4, c6
mov r5.w, c16.x
dp4 oT0.x, r5, c7
dp4 oT0.y, r5, c8
mov oT1.xy, v2.xy
mov oD0, c10
