#!/usr/bin/env bash
# The files the status monitor's installation would provide beside it, made here for the demo:
# the service charts (small PJL jobs standing in for the vendor's print files, one per chart
# and paper) and the engine-check sounds (short tones, 8 kHz 8-bit PCM WAV). All our own.
#
#   scripts/demo-files.sh FOLDER      writes FOLDER/charts/*.PRN and FOLDER/sounds/*.WAV
set -euo pipefail

folder=${1:?usage: demo-files.sh FOLDER}
mkdir -p "$folder/charts" "$folder/sounds"

# ---- charts ----
chart() { # NAME PREFIX
    local name=$1 prefix=$2 paper
    for paper in A4 LT; do
        local size=A4
        [[ $paper == LT ]] && size=LETTER
        {
            printf '\033%%-12345X@PJL JOB NAME="%s (%s)"\r\n' "$name" "$paper"
            printf '@PJL SET PAPER=%s\r\n@PJL ENTER LANGUAGE=PCL\r\n' "$size"
            printf '\033E%s\r\nDemo stand-in for the service chart, paper %s.\r\n\033E' \
                "$name" "$size"
            printf '\033%%-12345X@PJL EOJ NAME="%s (%s)"\r\n\033%%-12345X' "$name" "$paper"
        } > "$folder/charts/${prefix}_$paper.PRN"
    done
}
chart "Pitch Configuration Chart" CONF
chart "Ghost Configuration Chart" GHOST
chart "4 Colors Configuration Chart" COLOR
chart "MQ Chart" MQ
chart "Alignment Chart" ALIGN
chart "PHD Refresh Configuration Chart" PHD

# ---- sounds ----
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
    $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
# A square-wave tone: FILE, PERIOD in samples, PERIODS.
tone() {
    local file=$1 period=$2 periods=$3 half wave="" i
    local samples=$((period * periods))
    half=$((period / 2))
    for ((i = 0; i < half; i++)); do wave+='\xb0'; done
    for ((i = half; i < period; i++)); do wave+='\x50'; done
    {
        printf 'RIFF'; printf "$(le32 $((36 + samples)))"; printf 'WAVEfmt '
        printf "$(le32 16)$(le16 1)$(le16 1)$(le32 8000)$(le32 8000)$(le16 1)$(le16 8)"
        printf 'data'; printf "$(le32 "$samples")"
        for ((i = 0; i < periods; i++)); do printf "$wave"; done
    } > "$file"
}
tone "$folder/sounds/MAIN.WAV" 40 100     # 200 Hz, half a second
tone "$folder/sounds/FUSER.WAV" 30 133    # 267 Hz
tone "$folder/sounds/FEED.WAV" 20 200     # 400 Hz
tone "$folder/sounds/REGI.WAV" 12 333     # 667 Hz
tone "$folder/sounds/MOTORT.WAV" 16 250   # 500 Hz
