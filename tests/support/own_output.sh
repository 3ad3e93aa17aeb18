#!/usr/bin/env bash
# Runs one MPI job with each process's standard output and error going
# straight to a file of its own, then prints the files: for jobs that end in
# MPI_Abort, whose last lines MPICH's launcher can drop (it stops forwarding
# output when a process aborts).
#   own_output.sh LAUNCHER N PROGRAM [ARGS]
set -uo pipefail
launcher=$1
np=$2
shift 2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$launcher" -n "$np" sh -c 'exec "$0" "$@" >"'"$dir"'/out.$$" 2>&1' "$@"
status=$?
cat "$dir"/out.* 2>/dev/null
exit "$status"
