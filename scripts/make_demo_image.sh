#!/usr/bin/env bash
# Writes a small demo image (32 KiB) with regions that are easy to tell apart,
# for trying the program out without a real cartridge image:
#   0000-00FF  a header with the image's name
#   0100-0FFF  text: lines of a made-up game's dialogue
#   1000-1FFF  runs of equal bytes of different lengths
#   2000-2FFF  rising and falling byte sequences and alternating byte pairs
#   3000-4FFF  8x8 tiles, two bits a pixel, 16 bytes a tile
#   5000-7FFF  bytes that look like program code (a fixed pseudo-random stream)
# Usage: scripts/make_demo_image.sh [FILE]   (default build/demo/demo.nes)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/demo/demo.nes}
mkdir -p "$(dirname "$out")"

buf=""
esc=()
for ((i = 0; i < 256; i++)); do printf -v "esc[i]" '\\x%02x' "$i"; done
# Appends the bytes given as numbers 0..255.
put() {
    local b
    for b in "$@"; do buf+=${esc[b & 0xFF]}; done
}
# Appends count copies of one byte.
run() {
    local i one=${esc[$2 & 0xFF]}
    for ((i = 0; i < $1; i++)); do buf+=$one; done
}
# Pads with byte $2 up to offset $1.
pad_to() {
    local have=$((${#buf} / 4))
    [ "$have" -le "$1" ] || { echo "region overflows at $1" >&2; exit 1; }
    run $(($1 - have)) "$2"
}
text() {
    local s=$1 i c
    for ((i = 0; i < ${#s}; i++)); do
        printf -v c '%d' "'${s:i:1}"
        put "$c"
    done
}

# Header.
text "TARVIS DEMO IMAGE 1.0"; put 0; text "Made by scripts/make_demo_image.sh"; put 0
pad_to $((0x100)) 0

# Dialogue text, repeated with a line number until the region is full.
lines=("THE KING: WELCOME BACK, HERO. THE BRIDGE TO THE EAST IS BROKEN."
       "OLD MAN: THE KEY LIES BENEATH THE THIRD STONE OF THE WELL."
       "MERCHANT: SWORDS 120 GOLD, SHIELDS 90 GOLD, HERBS 8 GOLD."
       "GUARD: NOBODY PASSES THE GATE AFTER SUNSET."
       "SAGE: SEVEN CRYSTALS, SEVEN TOWERS, ONE DOOR.")
n=0
while [ $(($(( ${#buf} / 4 )) + 80)) -le $((0x1000)) ]; do
    text "$(printf '%03d %s' $n "${lines[n % ${#lines[@]}]}")"; put 13 10
    n=$((n + 1))
done
pad_to $((0x1000)) 0x20

# Runs: 00, FF and other fills of growing length, each after one marker byte.
len=16
while [ $(($(( ${#buf} / 4 )) + len + 1)) -le $((0x2000)) ]; do
    put 0x5A
    run "$len" $(((len * 7) & 0xFF))
    len=$((len < 240 ? len + 16 : 16))
done
pad_to $((0x2000)) 0

# Sequences: rising, falling, alternating pairs, 64 bytes each, in turn.
k=0
while [ $((${#buf} / 4)) -lt $((0x3000)) ]; do
    case $((k % 3)) in
        0) for ((i = 0; i < 64; i++)); do put $(((k + i) & 0xFF)); done ;;
        1) for ((i = 0; i < 64; i++)); do put $(((255 - k - i) & 0xFF)); done ;;
        2) for ((i = 0; i < 32; i++)); do put 0xA5 0x5A; done ;;
    esac
    k=$((k + 1))
done

# Tiles: 512 tiles, each a shape picked by its number (box, stripes,
# checkerboard, diagonal), in two bit planes of eight rows.
for ((t = 0; t < 512; t++)); do
    plane0=() plane1=()
    for ((y = 0; y < 8; y++)); do
        case $((t % 4)) in
            0) row=$(( y == 0 || y == 7 ? 0xFF : 0x81 )) ;;
            1) row=$(( y % 2 ? 0xFF : 0x00 )) ;;
            2) row=$(( y % 2 ? 0xAA : 0x55 )) ;;
            3) row=$(( 0x80 >> y )) ;;
        esac
        plane0+=("$row")
        plane1+=($(( (row >> ((t / 4) % 8)) & 0xFF )))
    done
    put "${plane0[@]}" "${plane1[@]}"
done

# Code-like bytes: a fixed linear congruential stream.
seed=12345
while [ $((${#buf} / 4)) -lt $((0x8000)) ]; do
    chunk=()
    for ((i = 0; i < 64; i++)); do
        seed=$(((seed * 1103515245 + 12345) & 0x7FFFFFFF))
        chunk+=($(((seed >> 16) & 0xFF)))
    done
    put "${chunk[@]}"
done

printf '%b' "$buf" >"$out"
echo "$out"
