#!/usr/bin/env bash
# Installs the demo course packages into a work root, as the program's own
# course installation would, without ever touching a learner's records:
#   install-demo-courses.sh <build dir> <work root>
# A course already installed keeps its sentence and error records, its unit
# states, its plan file and its last opened node; its course tables, lesson
# pages, pictures and style sheets are refreshed from the package.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <build dir> <work root>" >&2
  exit 2
fi
BUILD_DIR=$1
WORK_ROOT=$2
DEMO_COURSE=ENG101
STAMP=20130503-0830
PRODUCT="$WORK_ROOT/Lexorin"

shopt -s nullglob
packages=("$BUILD_DIR"/bin/courses/*.giz)
if [ ${#packages[@]} -eq 0 ]; then
  echo "no course packages in $BUILD_DIR/bin/courses" >&2
  exit 1
fi

mkdir -p "$PRODUCT"

# Start-up sets the work folder aside when the stamp differs, so it must match.
if [ "$(head -n 1 "$PRODUCT/verify.set" 2>/dev/null | tr -d '\r')" != "$STAMP" ]; then
  printf '%s\r\n' "$STAMP" > "$PRODUCT/verify.set"
fi

STAGE=$(mktemp -d "${TMPDIR:-/tmp}/lexorin-courses.XXXXXX")
trap 'rm -rf "$STAGE"' EXIT

for giz in "${packages[@]}"; do
  id=$(basename "$giz" .giz)
  stage="$STAGE/$id"
  mkdir -p "$stage"
  # The package is its own extractor.
  if ! "$giz" "-d$stage/" >/dev/null; then
    echo "cannot extract $giz" >&2
    exit 1
  fi
  if [ ! -f "$stage/$id/Lexorin.mdb" ]; then
    echo "$giz holds no course $id" >&2
    exit 1
  fi

  course="$PRODUCT/$id"
  if [ ! -f "$course/Lexorin.mdb" ] || [ ! -f "$course/userData.mdb" ]; then
    # An incomplete folder is set aside, never deleted: records found in it
    # (with their journal) go on in the new folder.
    aside=""
    if [ -e "$course" ] || [ -L "$course" ]; then
      aside="$course.damaged-$(date +%Y%m%d-%H%M%S)"
      mv "$course" "$aside"
    fi
    mv "$stage/$id" "$course"
    if [ -n "$aside" ] && [ -f "$aside/userData.mdb" ] && [ ! -L "$aside/userData.mdb" ]; then
      for f in "$aside"/userData.mdb "$aside"/userData.mdb-journal "$aside"/userData.mdb-wal; do
        if [ -f "$f" ] && [ ! -L "$f" ]; then cp -p "$f" "$course/"; fi
      done
      echo "installed course $id (records kept; the old folder is $aside)"
    else
      # A package never brings the learner's records: a fresh file for them.
      "$BUILD_DIR/tools/lexorin-coursetool" --user-db "$course/userData.mdb"
      echo "installed course $id${aside:+ (the old folder is $aside)}"
    fi
  else
    # The newer course database takes over the learner's unit states; if
    # that fails the installed database stays as it is.
    tool="$BUILD_DIR/tools/lexorin-coursetool"
    if [ -x "$tool" ]; then
      cp -f "$stage/$id/Lexorin.mdb" "$course/Lexorin.mdb.new"
      if "$tool" --carry-progress "$course/Lexorin.mdb" "$course/Lexorin.mdb.new"; then
        mv -f "$course/Lexorin.mdb.new" "$course/Lexorin.mdb"
        cp -f "$stage/$id/$id.ver" "$course/$id.ver"
      else
        rm -f "$course/Lexorin.mdb.new"
        echo "course $id: kept the installed course database" >&2
      fi
    fi
    cp -f "$stage/$id"/*.xtm "$course"/
    for sub in pic css; do
      if [ -d "$stage/$id/$sub" ]; then
        mkdir -p "$course/$sub"
        cp -rf "$stage/$id/$sub/." "$course/$sub/"
      fi
    done
    echo "course $id already installed; course content refreshed, records kept"
  fi

  # The plan file sits beside the course folder; a learner's plan stays.
  if [ ! -f "$PRODUCT/$id.ies" ]; then
    cp "$stage/$id.ies" "$PRODUCT/$id.ies"
  fi
done

# Open the demo course at start-up unless a course was chosen before. A
# settings file whose last line lost its line end was cut short: it is left
# as it is for the program, which sets it aside and keeps its whole lines
# (a line end added here would pass the cut line off as whole).
SETUP="$PRODUCT/setup.set"
if ! grep -q '^lastCourse=' "$SETUP" 2>/dev/null; then
  last='\n'
  if [ -s "$SETUP" ]; then last=$(tail -c 1 "$SETUP" | od -An -c | tr -d ' '); fi
  if [ "$last" = '\n' ] || [ "$last" = '\r' ]; then
    if [ "$last" = '\r' ]; then printf '\n' >> "$SETUP"; fi
    printf 'lastCourse=%s\r\n' "$DEMO_COURSE" >> "$SETUP"
  else
    echo "setup.set lacks its last line end; left for the program to set aside" >&2
  fi
fi
