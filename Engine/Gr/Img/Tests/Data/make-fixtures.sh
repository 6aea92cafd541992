#!/usr/bin/env bash
# Makes the third-party image files the file-format tests read, with ImageMagick's convert (Debian package
# imagemagick) and, for the cube map, nvassemble (Debian package libnvtt-bin). Run it in this folder; the files are committed, so it only needs to run again to add one.
set -euo pipefail
im=convert-im6.q16

# An opaque picture of 13 x 7 (odd sides: padded rows, partial blocks), and one with graded alpha.
$im -size 13x7 -seed 7 plasma:red-blue -depth 8 /tmp/fixture-rgb.png
$im /tmp/fixture-rgb.png \( -size 13x7 gradient:white-black \) -alpha off -compose copy_opacity -composite \
    /tmp/fixture-argb.png
# Rows of one colour each (more than 16 colours, so that the paletted files keep 8 bits a pixel), for the
# paletted and run-length forms.
$im -size 40x24 gradient:navy-gold -fill red -draw "point 1,1" -depth 8 /tmp/fixture-few.png

$im /tmp/fixture-rgb.png -type truecolor BMP3:bmp-rgb24.bmp
$im /tmp/fixture-few.png -type palette -compress none BMP3:bmp-p8.bmp
$im /tmp/fixture-few.png -type palette -compress RLE BMP3:bmp-p8-rle.bmp
$im /tmp/fixture-rgb.png -type truecolor -define bmp:subtype=RGB565 BMP:bmp-rgb565.bmp
$im /tmp/fixture-argb.png -type truecolormatte BMP:bmp-argb32.bmp

$im /tmp/fixture-rgb.png -type truecolor -compress none tga-rgb24.tga
$im /tmp/fixture-argb.png -type truecolormatte -compress none tga-argb32.tga
$im /tmp/fixture-rgb.png -type truecolor -compress RLE tga-rgb24-rle.tga
$im /tmp/fixture-few.png -type palette -compress none tga-p8.tga
$im /tmp/fixture-few.png -colorspace gray -compress RLE tga-l8-rle.tga

$im /tmp/fixture-rgb.png -type truecolor -define dds:compression=none -define dds:mipmaps=0 dds-rgb.dds
$im /tmp/fixture-argb.png -define dds:compression=none -define dds:mipmaps=0 dds-argb.dds
$im /tmp/fixture-rgb.png -type truecolor pcx-rgb24.pcx
$im /tmp/fixture-few.png -type palette pcx-p8.pcx
$im /tmp/fixture-rgb.png -type truecolor -compress none psd-rgb.psd
$im /tmp/fixture-argb.png -type truecolormatte -compress RLE psd-argb-rle.psd
$im /tmp/fixture-few.png -colorspace gray -compress RLE psd-grey-rle.psd
# A cube map of six 8 x 8 faces: face i is one colour with a white pixel on its diagonal at i.
for i in 0 1 2 3 4 5; do
    $im -size 8x8 xc:"rgb($((i * 40)),$((255 - i * 40)),128)" -fill white -draw "point $i,$i" -type truecolor \
        /tmp/fixture-face$i.tga
done
nvassemble -cube /tmp/fixture-face{0,1,2,3,4,5}.tga -o dds-cube-xrgb.dds
rm -f /tmp/fixture-face?.tga
rm -f /tmp/fixture-rgb.png /tmp/fixture-argb.png /tmp/fixture-few.png
