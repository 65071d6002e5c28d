#!/bin/sh
# The progress bar in real terminals 40 and 80 columns wide, over a file with a long path
# and over one whose path is of Chinese and Japanese characters, two columns each: once the
# run has ended, the screen holds the command's summary line and no stale line of a bar
# that wrapped and was redrawn below itself.
#   progress_in_tmux.sh QELVO_GROUP SCRATCH
set -eu
program="$1"
scratch="$2"
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
rm -rf "$scratch"
folder="$scratch/quarterly extracts of the community mental health services/every team and every site"
wide="$scratch/社区精神卫生服务季度摘录/每个团队和每个地点"
mkdir -p "$folder" "$wide"
input="$folder/episodes of the last quarter.csv"
i=0
while [ $i -lt 3000 ]; do
  echo "$i,1,2,2,2,1,,,,,,,,,,,,,,1,1,1,1,1,1,1,1,1,1,1,1,,,,,,,,,,,,,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3"
  i=$((i + 1))
done >"$input"
wideInput="$wide/上季度的护理片段記録.csv"
cp "$input" "$wideInput"

socket="qelvo-progress-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
status=0
for run in "40 $input" "80 $input" "40 $wideInput" "80 $wideInput"; do
  width="${run%% *}"
  file="${run#* }"
  # The run is started by the pane's shell, so that it writes to the pane's terminal; a
  # UTF-8 terminal (-u) shows each Chinese character in two columns.
  LANG=C.UTF-8 TERM=xterm tmux -u -L "$socket" -f /dev/null new-session -d -s "w$width" -x "$width" -y 20 \
    "'$program' -o '$scratch/out' '$file'; echo \"ended with \$?\"; sleep 60"
  tries=0
  until tmux -L "$socket" capture-pane -p -t "w$width" | grep -q '^ended with'; do
    tries=$((tries + 1))
    [ $tries -lt 600 ] || { echo "width $width: the run did not end within 60 s"; exit 1; }
    sleep 0.1
  done
  screen="$(tmux -L "$socket" capture-pane -p -J -t "w$width")"
  printf '%s\n' "--- a terminal $width columns wide:" "$screen"
  if ! printf '%s\n' "$screen" | grep -q '^ended with 0$'; then
    echo "width $width: the run failed"; status=1
  fi
  if ! printf '%s\n' "$screen" | grep -q "3000 records grouped into"; then
    echo "width $width: no summary line"; status=1
  fi
  if printf '%s\n' "$screen" | grep -q '%'; then
    echo "width $width: a stale progress line stays on the screen"; status=1
  fi
  tmux -L "$socket" kill-session -t "w$width"
done
exit $status
