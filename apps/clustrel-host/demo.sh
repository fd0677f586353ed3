#!/usr/bin/env bash
# A short tour of clustrel-host: creates a reference project in a temporary
# directory, runs one scripted session through `run` and prints every request
# with its answer. Add steps in the session section; ids of the project are read
# from the sample's JSON line with grep, so only bash and the binary are needed.
#
#   demo.sh BINARY [MODEL.ifc]
set -euo pipefail

BIN=${1:?usage: demo.sh BINARY [MODEL.ifc]}
MODEL=${2:-}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PROJECT=$WORK/demo.kyn

# The first number after a JSON member, e.g. first_id "$JSON" '"looseParts":\['
first_id() {
  grep -oE "$2[0-9]+" <<<"$1" | head -n 1 | grep -oE '[0-9]+$'
}

if [ -n "$MODEL" ]; then
  echo "note: importing $MODEL is not available yet; the demo uses the reference project" >&2
fi

echo "== clustrel-host sample $PROJECT --assemblies 3 --parts-per-assembly 2"
SAMPLE=$("$BIN" sample "$PROJECT" --assemblies 3 --parts-per-assembly 2)
echo "$SAMPLE"
ROOT=$(first_id "$SAMPLE" '"rootFolder":')
ASSEMBLY=$(first_id "$SAMPLE" '"assemblies":\[\{"id":')
PART=$(first_id "$SAMPLE" '"parts":\[')
LOOSE=$(first_id "$SAMPLE" '"looseParts":\[')
echo

# ---- the session: one request per line, in order ------------------------------
REQUESTS=()
step() { REQUESTS+=("$1"); }
next_id=1
query() {   # query TYPE [REQUEST_JSON]
  if [ $# -ge 2 ]; then
    step "{\"id\":$next_id,\"type\":\"$1\",\"request\":$2}"
  else
    step "{\"id\":$next_id,\"type\":\"$1\"}"
  fi
  next_id=$((next_id + 1))
}

query Clx.Query.GetRootCustomGroupFolder
query Clx.Query.GetCustomGroupFolderInfo "{\"id\":$ROOT}"
for id in "$ROOT" "$ASSEMBLY" 999999; do
  query Clx.Query.GetGroupType "{\"id\":$id}"
  query Clx.Query.CheckGroupExist "{\"id\":$id}"
done
query Host.Select "{\"ids\":[$PART,$LOOSE]}"
query Host.Elements
step 'this line is not JSON'
query Clx.Query.NotAMessage
# --------------------------------------------------------------------------------

echo "== clustrel-host run $PROJECT --user demo-user   (log lines on stderr)"
printf '%s\n' "${REQUESTS[@]}" | "$BIN" run "$PROJECT" --user demo-user >"$WORK/answers.txt" 2>"$WORK/log.txt"

# Every request gets one answer; notifications come before the answer they belong to.
i=0
while IFS= read -r line; do
  if [[ $line == '{"notification"'* ]]; then
    echo "   ~ $line"
    continue
  fi
  echo "-> ${REQUESTS[$i]}"
  if [[ $line == *'"elements":['* ]]; then
    echo "<- ${line//\},\{/\},$'\n'      \{}"   # one element per line
  else
    echo "<- $line"
  fi
  echo
  i=$((i + 1))
done <"$WORK/answers.txt"

echo "== log"
cat "$WORK/log.txt"
