#!/bin/sh
# Runs every qelvo-group command of the README's code blocks as written, in order, in a
# fresh copy of examples/, as someone who has just cloned the repository would.
#   readme_commands.sh QELVO_GROUP README EXAMPLES SCRATCH
set -eu
program="$1"
readme="$2"
examples="$3"
scratch="$4"
rm -rf "$scratch"
mkdir -p "$scratch/bin"
cp -R "$examples" "$scratch/examples"
ln -s "$program" "$scratch/bin/qelvo-group"

# Indented code lines that start with the command; a trailing comment is not part of it.
sed -n 's/^    \(qelvo-group .*\)$/\1/p' "$readme" | sed 's/[[:space:]]*#.*$//' >"$scratch/commands"
count=$(wc -l <"$scratch/commands")
[ "$count" -ge 2 ] || { echo "found only $count qelvo-group commands in $readme"; exit 1; }
status=0
while IFS= read -r command; do
  echo "\$ $command"
  if (cd "$scratch" && PATH="$scratch/bin:$PATH" sh -c "$command" >"$scratch/out.txt" 2>"$scratch/err.txt"); then
    cat "$scratch/err.txt"
  else
    cat "$scratch/out.txt" "$scratch/err.txt"
    echo "FAILED: $command"
    status=1
  fi
done <"$scratch/commands"
exit $status
