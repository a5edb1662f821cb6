#!/usr/bin/env bash
# The files the status monitor's installation would provide beside it, made here for the demo:
# the service charts (small PJL jobs standing in for the vendor's print files, one per chart
# and paper) and the engine-check sounds (short tones, 8 kHz 8-bit PCM WAV). All our own.
#
#   scripts/demo-files.sh FOLDER      writes FOLDER/charts/*.PRN, FOLDER/sounds/*.WAV, the help,
#                                     guide, telephone and reorder stand-ins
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

# ---- help, user's guide, telephone list, supply reorder program ----
# Stand-ins of our own: a help file per language and a user's guide (small HTML pages named as
# the compiled help files are; scripts/demo-help-viewer.sh shows them and their pages), the
# telephone list the ordering panels read, and a reorder program that records its arguments.
mkdir -p "$folder/help" "$folder/guide/C210UG.pages" "$folder/reorder"
page() { # FILE TITLE TEXT
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title></head>\n' "$2" > "$1"
    printf '<body><h1>%s</h1><p>%s</p></body></html>\n' "$2" "$3" >> "$1"
}
for base in VNSWHLPE VNSWHLPF VNSWHLPI VNSWHLPG VNSWHLPS VNSWHLPDA VNSWHLPNL VNSWHLPNO \
    VNSWHLPSV VNSWHLPBP VNSWHLPRU; do
    page "$folder/help/$base.CHM" "Printer Status Window help ($base)" \
        "Demo stand-in for the status window's help file."
done
page "$folder/guide/C210UG.CHM" "C210 User's Guide" "Demo stand-in for the user's guide."
for topic in ug_ug_top ug_trbl_bsc ug_appendix ug_inst_opt_250 ug_inst_opt_dup ug_mnt_rpl_fsr \
    ug_rmv_opt_mem ug_ope_pane_btn ug_trbl_otr ug_load_mda_load_trys ug_load_mda_load_ssf \
    ug_jam_try ug_jam_fdr ug_jam_ssf ug_jam_fsr ug_jam_dplx ug_rmv_opt_dup ug_inst_tnr_phd_tnr \
    ug_mnt_rpl_phd ug_mnt_cln_ctd ug_mnt_rpl_tnr_cart; do
    page "$folder/guide/C210UG.pages/$topic.htm" "C210 User's Guide: $topic" \
        "Demo stand-in for the guide page $topic.htm."
done
cat > "$folder/VNRPN.INI" <<'INI'
; Telephone numbers for supply ordering (demo; all numbers are fictitious)
[COUNTRY]
0x0409=USA
0x0809=ENG
0x0407=GER
0x040C=FRA
0x0419=RUS
[Telephone Numbers]
default=1-800-555-0100
[Display TelNumber]
USA=1-800-555-0100
CAN=1-800-555-0101
ENG=0800 555 0102
GER=
FRA=0 800 555 010
RUS=DISTRIBUTOR
[C210]
GER=0800 555 0103
ITA=800 555 010
INI
cat > "$folder/reorder/vnreorder" <<'SH'
#!/bin/sh
# Demo stand-in of the supply-reorder program: records the arguments it was started with.
log="$(dirname "$0")/orders.log"
{
    printf '%s' "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
    for a in "$@"; do printf ' [%s]' "$a"; done
    printf '\n'
} >> "$log"
echo "vnreorder: order recorded in $log" >&2
SH
chmod +x "$folder/reorder/vnreorder"
