#!/usr/bin/env bash
# Draws the splash picture and the application icon with ImageMagick (apt-get install
# imagemagick fonts-liberation). Run from the repository root: bash tools/make-pictures.sh
set -euo pipefail
FONT=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
mkdir -p assets/Splash assets/icons packaging/windows

# The icon: two folders joining into a third, on a rounded tile.
icon() {
    local size=$1 out=$2
    convert -size 256x256 xc:none \
        -fill '#1f5f8b' -draw 'roundrectangle 8,8 248,248 40,40' \
        -fill '#f2c14e' -draw 'roundrectangle 40,64 112,80 6,6' -draw 'roundrectangle 40,72 140,140 8,8' \
        -fill '#f7d77f' -draw 'roundrectangle 116,64 188,80 6,6' -draw 'roundrectangle 116,72 216,140 8,8' \
        -fill '#ffffff' -draw 'polygon 96,150 160,150 160,166 176,166 128,196 80,166 96,166' \
        -fill '#f2c14e' -draw 'roundrectangle 70,196 186,236 8,8' \
        -resize "${size}x${size}" "$out"
}
for size in 16 24 32 48 64 128 256; do
    icon "$size" "assets/icons/tandrel-$size.png"
done
convert assets/icons/tandrel-{16,32,48,256}.png assets/icons/tandrel.ico

# The splash: the program's name on a quiet gradient, with the icon beside it.
convert -size 480x300 gradient:'#ffffff'-'#dbe8f2' \
    \( assets/icons/tandrel-128.png \) -geometry +36+70 -composite \
    -font "$FONT" -fill '#1f5f8b' -pointsize 58 -annotate +184+140 'Tandrel' \
    -fill '#4a6478' -pointsize 18 -annotate +188+176 'Many folders in, one folder out.' \
    -fill '#8aa2b4' -pointsize 12 -annotate +188+200 'by Pelmora' \
    -strip assets/Splash/tandrel-splash.png

# The Windows installer's own pictures (24-bit BMP, as NSIS takes them): the welcome and finish
# pages' side picture, and the other pages' header.
convert -size 164x314 gradient:'#ffffff'-'#dbe8f2' \
    \( assets/icons/tandrel-128.png -resize 112x112 \) -geometry +26+40 -composite \
    -font "$FONT" -fill '#1f5f8b' -pointsize 28 -annotate +24+196 'Tandrel' \
    -fill '#4a6478' -pointsize 11 -annotate +24+218 'Many folders in,' \
    -annotate +24+232 'one folder out.' \
    -strip -type TrueColor BMP3:packaging/windows/wizard.bmp
convert -size 150x57 xc:'#ffffff' \( assets/icons/tandrel-48.png \) -geometry +96+4 -composite \
    -strip -type TrueColor BMP3:packaging/windows/header.bmp
