// The screen quad for the model 3.0 pixel programs: texture 0 at half a texel of c0.
vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord0 o1
def c10, 2, -2, -1, 1
def c11, 0.5, 0, 0, 0
mad o0.xy, v0.xy, c10.xy, c10.zw
mov o0.z, c11.y
mov o0.w, c10.w
mad o1.xy, c0.xy, c11.x, v0.xy
mov o1.zw, c11.y
