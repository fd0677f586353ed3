#!/usr/bin/env bash
# A short tour of clustrel-host: creates a reference project in a temporary
# directory, runs one session through `run` and prints every request with its
# answer. The session runs beside the script, so each step can use the ids that
# earlier answers gave: it builds a small group tree (folders, groups, a
# generated group, an advanced query group, two batches, a hidden batch, a
# copy) and prints the tree as the document requests read it back. Only bash
# and the binary are needed.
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
  grep -oE "$2[0-9]+" <<<"$1" | head -n 1 | grep -oE '[0-9]+$' || true
}

if [ -n "$MODEL" ]; then
  echo "== clustrel-host import $MODEL $PROJECT"
  SAMPLE=$("$BIN" import "$MODEL" "$PROJECT")
  # The import line is long (the whole model); its counts are what a reader wants.
  grep -oE '"(read|imported|skipped)":\{[^{}]*(\{[^{}]*\}[^{}]*)*\}' <<<"$SAMPLE" || true
else
  echo "== clustrel-host sample $PROJECT --assemblies 3 --parts-per-assembly 2"
  SAMPLE=$("$BIN" sample "$PROJECT" --assemblies 3 --parts-per-assembly 2)
  echo "$SAMPLE"
fi
ROOT=$(first_id "$SAMPLE" '"rootFolder":')
ASSEMBLY=$(first_id "$SAMPLE" '"assemblies":\[\{"id":')
PART=$(first_id "$SAMPLE" '"parts":\[')
# Each assembly as "id:first part"; the second and third serve the later batches.
mapfile -t ASSEMBLIES < <(grep -oE '\{"id":[0-9]+,"class":"[A-Za-z]+","parts":\[[0-9]+' <<<"$SAMPLE" |
                          sed -E 's/\{"id":([0-9]+).*\[([0-9]+)$/\1:\2/')
# A model may have fewer assemblies and no loose parts: fall back to the first ones.
LOOSE=$(first_id "$SAMPLE" '"looseParts":\[')
LOOSE=${LOOSE:-$PART}
SECOND=${ASSEMBLIES[1]:-$ASSEMBLY}
SECOND=${SECOND%%:*}
THIRD_PART=${ASSEMBLIES[2]:-${ASSEMBLIES[0]:-:$PART}}
THIRD_PART=${THIRD_PART##*:}
echo

# ---- the session ----------------------------------------------------------------
echo "== clustrel-host run $PROJECT --user demo-user   (log lines on stderr)"
STORE=$WORK/store
coproc HOST { "$BIN" run "$PROJECT" --user demo-user --sharing-store "$STORE" 2>"$WORK/log.txt"; }
next_id=1
ANSWER=

# send LINE [quiet]: one line to the session and its answer back in ANSWER.
# Notifications arrive before the answer they belong to.
send() {
  [ "${2:-}" = quiet ] || echo "-> $1"
  printf '%s\n' "$1" >&"${HOST[1]}"
  while IFS= read -r ANSWER <&"${HOST[0]}"; do
    if [[ $ANSWER == '{"notification"'* ]]; then
      NOTE=$ANSWER
      [ "${2:-}" = quiet ] || echo "   ~ $ANSWER"
      continue
    fi
    break
  done
  [ "${2:-}" = quiet ] && return
  if [[ $ANSWER == *'"elements":['* ]]; then
    echo "<- ${ANSWER//\},\{/\},$'\n'      \{}"   # one element per line
  else
    echo "<- $ANSWER"
  fi
  echo
}

# query TYPE [REQUEST_JSON [quiet]]
query() {
  local line="{\"id\":$next_id,\"type\":\"$1\""
  [ $# -ge 2 ] && line+=",\"request\":$2"
  next_id=$((next_id + 1))
  send "$line}" "${3:-}"
}

# The "id" of the last answer's body: what a create answers.
new_id() { first_id "$ANSWER" '"body":\{"id":'; }

query Clx.Query.GetRootCustomGroupFolder
query Clx.Query.GetCustomGroupFolderInfo "{\"id\":$ROOT}"
for id in "$ROOT" "$ASSEMBLY" 999999; do
  query Clx.Query.GetGroupType "{\"id\":$id}"
  query Clx.Query.CheckGroupExist "{\"id\":$id}"
done
query Host.Select "{\"ids\":[$PART,$LOOSE]}"
query Host.Elements
send 'this line is not JSON'
query Clx.Query.NotAMessage

echo "== building a tree"
query Clx.Query.CreateCustomGroupFolder "{\"id\":$ROOT,\"label\":\"Level 1\"}"
LEVEL1=$(new_id)
query Clx.Query.CreateCustomGroupFolder "{\"id\":$ROOT,\"label\":\"Level 2\"}"
LEVEL2=$(new_id)
query Clx.Query.CreateCustomGroup "{\"id\":$LEVEL1,\"label\":\"Walls\",\"className\":\"CustomGroupFolder\",\"type\":\"manualClx\"}"
WALLS=$(new_id)
query Clx.Query.CreateCustomGroup "{\"id\":$WALLS,\"label\":\"Doors\",\"className\":\"CustomGroup\",\"type\":\"manualClx\"}"
DOORS=$(new_id)
query Clx.Query.CreateCustomGroup "{\"id\":$LEVEL2,\"label\":\"By material\",\"className\":\"CustomGroupFolder\",\"type\":\"generatedClx\"}"
GENERATED=$(new_id)
query Clx.Query.GetCustomGroupInfo "{\"id\":$GENERATED}"

echo "== the generated group's tree: every part of the project by material, then level"
query Clx.Query.SetGroupProperties "{\"id\":$GENERATED,\"properties\":[{\"className\":\"ConstructionPartInfo\",\"name\":\"Material\"},{\"className\":\"ConstructionPartInfo\",\"name\":\"Level\"}]}"
query Host.Nodes "{\"ruleset\":\"GeneratedClx$GENERATED\"}"

echo "== an advanced query group: steel parts, or parts in the north zone"
query Clx.Query.CreateCustomGroup "{\"id\":$LEVEL2,\"label\":\"Queries\",\"className\":\"CustomGroupFolder\",\"type\":\"manualClx\"}"
QUERIES=$(new_id)
STEEL='{"QoClass":{"QoClassName":"ConstructionPartInfo"},"QoProperty":{"QoPropertyName":"Material"},"Operator":"Equal","Value":"Steel"}'
NORTH='{"QoClass":{"QoClassName":"ConstructionPartInfo"},"QoProperty":{"QoPropertyName":"Zone"},"Operator":"Equal","Value":"North","Condition":{"LogicalValue":"Or"}}'
query Clx.Query.AddAdvancedQuery "{\"id\":$QUERIES,\"displayLabel\":\"Steel or North\",\"label\":[{\"queries\":[$STEEL,$NORTH]}]}"
query Host.Nodes "{\"ruleset\":\"AdvancedQueryClx$QUERIES\"}"

echo "== two batches into Walls, a hidden batch below Doors"
query Host.Select "{\"ids\":[$PART]}"
query Clx.Query.AddSelectedElements "{\"id\":$WALLS}"
query Host.Select "{\"ids\":[$SECOND,$LOOSE]}"
query Clx.Query.AddSelectedElements "{\"id\":$WALLS}"
query Host.Select "{\"ids\":[$THIRD_PART]}"
query Clx.Query.AddSelectedElements "{\"id\":$DOORS,\"createHiddenFolder\":true}"

echo "== a copy of Walls beside it"
query Clx.Query.MakeCustomGroupCopy "{\"id\":$WALLS}"
query Clx.Query.GetCustomGroups "{\"ObjectId\":$LEVEL1}"
query Clx.Query.GetCustomGroupFolders "{\"ObjectId\":$WALLS}"
query Clx.Query.GetChildCustomGroupsInfo "{\"id\":$WALLS}"

# ---- the tree, read back through the document requests -------------------------
# "Name","ObjectId" pairs of a document answer, one "id name" per line.
entries() {
  grep -oE '"Name":"[^"]*","ObjectId":"[0-9]+"' <<<"$ANSWER" | sed -E 's/"Name":"([^"]*)","ObjectId":"([0-9]+)"/\2 \1/' || true
}
# The session is reached only from this shell (never from a $(...) subshell),
# so results come back in variables.
members() {
  query Clx.Query.GetCustomGroupElements "{\"ObjectId\":\"$1\",\"recursive\":\"FALSE\"}" quiet
  MEMBERS=$(grep -oE '"ObjectId":"[0-9]+"' <<<"$ANSWER" | grep -oE '[0-9]+' | paste -sd, - || true)
}
# show_group ID NAME INDENT: the group, its own members, then its direct
# children. The groups below a group come depth first, each before its own,
# so a group listed below an earlier child is that child's and not direct.
show_group() {
  local id=$1 name=$2 indent=$3 type below child child_name
  query Clx.Query.GetGroupType "{\"id\":$id}" quiet
  type=$(grep -oE '"type":"[a-zA-Z]+Clx"' <<<"$ANSWER" | cut -d'"' -f4 || true)
  members "$id"
  echo "$indent$name  [$type, id $id]  members: ${MEMBERS:-none}"
  query Clx.Query.GetCustomGroupFolders "{\"ObjectId\":$id}" quiet
  below=$(entries)
  local -A taken=()
  while read -r child child_name; do
    [ -n "$child" ] || continue
    [ -n "${taken[$child]:-}" ] && continue
    query Clx.Query.GetCustomGroupFolders "{\"ObjectId\":$child}" quiet
    while read -r grand _; do [ -n "$grand" ] && taken[$grand]=1; done <<<"$(entries)"
    show_group "$child" "$child_name" "$indent    "
  done <<<"$below"
  return 0
}
# show_folder ID NAME INDENT SUBFOLDER...: the folder's own groups are those
# of its document that no subfolder's document lists.
show_folder() {
  local id=$1 name=$2 indent=$3 sub group group_name
  shift 3
  echo "$indent$name/  [folder, id $id]"
  local -A inSub=()
  for sub in "$@"; do
    query Clx.Query.GetCustomGroups "{\"ObjectId\":$sub}" quiet
    while read -r group _; do [ -n "$group" ] && inSub[$group]=1; done <<<"$(entries)"
  done
  query Clx.Query.GetCustomGroups "{\"ObjectId\":$id}" quiet
  while read -r group group_name; do
    [ -n "$group" ] && [ -z "${inSub[$group]:-}" ] && show_group "$group" "$group_name" "$indent    "
  done <<<"$(entries)"
  return 0
}

echo "== the tree (GetCustomGroups, GetCustomGroupFolders, GetCustomGroupElements, GetGroupType)"
show_folder "$ROOT" "Groups" "" "$LEVEL1" "$LEVEL2"
for folder in "$LEVEL1:Level 1" "$LEVEL2:Level 2"; do
  show_folder "${folder%%:*}" "${folder#*:}" "    "
done
echo

echo "== sharing Walls: a shared group item, the group exported into it, shared"
query Clx.SharingQuery.GetShareableItemHeaders "{}"
query Clx.SharingQuery.CreateShareableGroup '{"Name":"Walls","ParentId":0}'
ITEM=$(first_id "$NOTE" '"active":')
DATA_ID=$(grep -oE "\{[^{}]*\"ObjectId\":$ITEM,[^{}]*\}" <<<"$NOTE" | grep -oE '"DataId":"[^"]*"' | cut -d'"' -f4)
query Clx.SharingQuery.ExportBimDataToCacheDbDataFile "{\"id\":$WALLS,\"ObjectId\":$ITEM,\"DataId\":\"$DATA_ID\",\"FromWexbus\":true}"
query Clx.SharingQuery.ShareShareableItem "{\"ObjectId\":$ITEM,\"FromWexbus\":true}"

exec {HOST[1]}>&-
wait "$HOST_PID" || true

# ---- a second user on the same store ---------------------------------------------
SECOND=$WORK/second.kyn
echo "== clustrel-host sample $SECOND --assemblies 3 --parts-per-assembly 2"
"$BIN" sample "$SECOND" --assemblies 3 --parts-per-assembly 2 >/dev/null
echo "== clustrel-host run $SECOND --user second-user: the header list brings Walls into the project"
second_user() { "$BIN" run "$SECOND" --user second-user --sharing-store "$STORE" 2>>"$WORK/log.txt"; }
RECEIVED_OUT=$(printf '%s\n' '{"id":1,"type":"Clx.SharingQuery.GetShareableItemHeaders","request":{}}' \
                 "{\"id\":2,\"type\":\"Clx.Query.GetCustomGroups\",\"request\":{\"ObjectId\":$ROOT}}" | second_user)
echo "$RECEIVED_OUT"
RECEIVED=$(grep -oE '"Name":"Walls","ObjectId":"[0-9]+"' <<<"$RECEIVED_OUT" | grep -oE '[0-9]+' | tail -n 1 || true)
echo "== the received group's members (its child groups' included)"
printf '%s\n' "{\"id\":3,\"type\":\"Clx.Query.GetCustomGroupElements\",\"request\":{\"ObjectId\":\"$RECEIVED\",\"recursive\":\"TRUE\"}}" |
  second_user
echo

echo "== log"
cat "$WORK/log.txt"
