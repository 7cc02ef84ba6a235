#!/usr/bin/env bash
# Fails when an include runs against the direction of the modules: the engine includes none of the
# subsystems above it, the race none of the presentation, the presentation none of the front end or
# link-up, the front end none of the link-up, each room of the race (state, track, car, field,
# session) and of the presentation (cameras, hud, sound, effects, dialogs, views) none of the rooms
# after it, the platform no program code, and the programs only the platform's public headers
# (platform/*.h); and when code writes another module's global directly where that module hands it
# out read-only (the race's shared state, the front end's page-ready flag).
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"

status=0
# forbid FOLDER PATTERN WHY: every include in FOLDER matching PATTERN is reported.
forbid() {
    local folder=$1 pattern=$2 why=$3
    [ -d "$folder" ] || return 0
    local found
    found=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" "$folder")
    if [ -n "$found" ]; then
        echo "$why:"
        echo "$found"
        status=1
    fi
}

forbid game/engine 'game/(race|presentation|frontend|linkup|app)/' "The engine includes a subsystem above it"
forbid game/race 'game/(presentation|frontend|linkup|app)/' "The race includes the presentation, the front end, the link-up or the program"
forbid game/presentation 'game/(frontend|linkup|app)/' "The presentation includes the front end, the link-up or the program"
# The race's rooms run one way: each includes its own room and the rooms before it in this list.
rooms=(state track car field session)
for ((i = 0; i < ${#rooms[@]} - 1; i++)); do
    later=$(IFS='|'; echo "${rooms[*]:i+1}")
    forbid "game/race/${rooms[i]}" "game/race/($later)/" "The race's ${rooms[i]} room includes a room after it"
done
# The presentation's rooms the same way; its registration (presentation.cpp) sits above them all.
rooms=(cameras hud sound effects dialogs views)
for ((i = 0; i < ${#rooms[@]}; i++)); do
    later=$(IFS='|'; echo "${rooms[*]:i+1}")
    forbid "game/presentation/${rooms[i]}" "game/presentation/(${later:+($later)/|}presentation\\.h)" \
        "The presentation's ${rooms[i]} room includes a room after it"
done
forbid game/frontend 'game/linkup/' "The front end includes the link-up screens above it"
for room in frontend linkup; do
    forbid "game/$room" 'game/app/' "A subsystem includes the program's shell"
done
forbid platform 'game/|carddriver/|controlpanel/|launcher/' "The platform includes program code"
for program in game carddriver controlpanel launcher; do
    forbid "$program" 'platform/[^/"]+/' "A program includes a platform header that is not public"
done
# owned FILE NAMES WHAT [FOLDERS]: a direct write to any of the globals NAMES outside FILE, the module
# that owns them (its header hands them out const; the rest of the game and the tests change them
# through its calls), is reported. FILE ending in / is a whole folder; FOLDERS are where to look.
owned() {
    local file=$1 names=$2 what=$3 folders=${4:-game tests bench fuzz tools} write found skip="^$1:"
    [[ $file == */ ]] && skip="^$file"
    write="\\b($names)\\b(\\[[^]]*\\]|(\\.|->)[A-Za-z_]+)*[[:space:]]*([-+*/%|&^]?=[^=]|\\+\\+|--)|(\\+\\+|--)[[:space:]]*\\b($names)\\b"
    write+="|\\b($names)\\b\\.fill|const_cast<[^>]*>\\([[:space:]]*&?($names)\\b|&[[:space:]]*[A-Za-z_]+[[:space:]]*:[[:space:]]*($names)\\b"
    write+="|mem(set|cpy|move)\\([[:space:]]*&?($names)\\b|[[:alnum:]_>][[:space:]]*&[[:space:]]*[A-Za-z_]+[[:space:]]*[={][[:space:]]*($names)\\b"
    # A pointer bound to an owned row or field writes through it as the name itself would (a copy of
    # a pointer field, pName, points elsewhere and is left out below).
    write+="|[[:alnum:]_>][[:space:]]*\\*[[:space:]]*(const[[:space:]]+)?[A-Za-z_]+[[:space:]]*[={][[:space:]]*&?[[:space:]]*($names)\\b"
    # shellcheck disable=SC2086 # the folders are words
    found=$(grep -rnE --include='*.h' --include='*.cpp' "$write" $folders 2>/dev/null |
        grep -v "$skip" | grep -vE 'const [^&:={]*&[[:space:]]*[A-Za-z_]+[[:space:]]*[:={]' |
        grep -vE 'const [^*={]*\*[[:space:]]*(const[[:space:]]+)?[A-Za-z_]+[[:space:]]*[={]' |
        grep -vE '\*[[:space:]]*[A-Za-z_]+[[:space:]]*=[[:space:]]*[^;&=]*(\.|->)p[A-Z][A-Za-z_]*[[:space:]]*[;)]')
    if [ -n "$found" ]; then
        echo "$what written outside $file:"
        echo "$found"
        status=1
    fi
}
owned game/race/state/racestate.cpp 'gRace|gRaceLoaded' \
    "The race's summary, player/car map, session flags, frame requests, clock, phase timers or catch-up"
owned game/frontend/frontend.cpp 'gMenuPageReady' "The front end's page-ready flag"
# The race's driver rows (lap times, who drives) are the race's alone; the tests set cases up in them.
owned game/race/ 'gDriverRecord' "The race's driver rows" game
# The car rows, the damage rows and the race's tables that the layers above read are the race's too: the
# link-up, the presentation and the front end change them through its calls.
owned game/race/ 'gCarBody|gCarDrivetrain|gpCarBody|gpCarDrivetrain|gGravity' "The race's car rows" game
owned game/race/ 'gDamageRows.panelDamage|gDamageState.partNodeHigh|gDamageState.partNodeMedium|gDamageState.partNodeLow|gDamageRows.lampBroken|gDamageState.impactPanels|gDamageState.impactPanelCount|gDamageState.damageCycle' \
    "The race's damage rows" game
owned game/race/ 'gCarLoader.carNodes|gCarLoader.specialCarPair|gSpecialCarMark|gGhost.run.ghostSlot|gGhost.stored.ghostSplits|gGhost.lap.replayOn|gGhost.stored.storedBest|gWallContactState|gCollisionEvents.sparks|gCollisionEvents.sparkCount|gCollisionEvents.debris|gCollisionEvents.debrisCount' \
    "The race's car tables" game
owned game/race/ 'gAiBin|gBoundLines|gPreparedLine|gGridSlots|gTrackObjects' \
    "The race's track tables" game
owned game/race/ 'gWeaponSlots.blasts|gBlastEffects|gWeaponSlots.projectiles|gPlayerControls.pauseLockout|gRetiredDriver|gRetiredMessage' \
    "The race's field tables" game
owned game/race/ 'gRaceOrder|gStandings|gResultPage|gViewEffectsOn|gSunPosition|gNarrowDisplay|gRaceFontMain|gRaceFontSecond|gFlareTextures|gSunTexture|gStartGantryTexture|gStartLampTextureA|gStartLampTextureB' \
    "The race's session tables" game
# A room's testing header (what only tests set) is included by tests, benches, fuzz targets and the
# room's own sources; the game's other code reaches the room through its headers.
for header in $(git ls-files 'game/*testing.h'); do
    room=${header%/testing.h}
    found=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$header\"" game |
        grep -v "^$room/[^/]*:")
    if [ -n "$found" ]; then
        echo "$header included outside its room and the tests:"
        echo "$found"
        status=1
    fi
done
# Loose mutable variables at namespace scope in game/ (scripts/count-globals.py lists them): never more
# than now. A module's new state goes into its record.
if ! loose=$(python3 scripts/count-globals.py --max 6 2>&1); then
    echo "$loose" | tail -n 12
    status=1
fi
exit $status
