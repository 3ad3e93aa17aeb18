#!/usr/bin/env bash
# Runs one program as one MPI job spread over several "hosts" on this machine,
# over TCP, and checks its output with check_run.py as on one machine.
#
#   across_hosts.sh --python PY --check-run CHECK_RUN --dsmrun DSMRUN
#                   [--hosts H] [--slots S] [check_run options] -- program
#
# Each host is a network namespace made here, joined to the others by a veth
# link to a bridge made here; the bridge has no address and no other link, and
# the namespaces have no route but the bridge's subnet, so nothing is sent to
# any address but theirs. The launcher runs in the first namespace and starts
# the others' processes through an agent script that enters the namespace
# owning the host address (ip netns exec). The MPI library is told to talk
# TCP (shared memory would work across namespaces too, and prove nothing),
# and the bytes the links carried show that it did.
#
# Everything made here (namespaces, links, files, processes inside the
# namespaces) is removed on exit, also on failure or a signal; what an earlier
# run left when it was killed outright is removed at the start. Exits 77
# (skipped) with the reason where namespaces cannot be made.
set -euo pipefail

SKIP=77
hosts=2
slots=2
python=python3
check_run=
dsmrun=
while [ $# -gt 0 ]; do
    case "$1" in
        --python) python=$2; shift 2 ;;
        --check-run) check_run=$2; shift 2 ;;
        --dsmrun) dsmrun=$2; shift 2 ;;
        --hosts) hosts=$2; shift 2 ;;
        --slots) slots=$2; shift 2 ;;
        *) break ;;
    esac
done
[ -n "$check_run" ] && [ -n "$dsmrun" ] || { echo "usage: see the head of $0" >&2; exit 2; }

skip() {
    echo "SKIPPED: $*"
    exit $SKIP
}
[ "$(id -u)" = 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "no ip command (iproute2)"

# Names carry this shell's pid, so parallel runs do not meet and leftovers of
# a run that was killed outright can be told from those of a live one.
prefix=dsmh
tag=$prefix$$
subnet_base=172.31.250
subnet=$subnet_base.0/24
bridge=${tag}b
work=$(mktemp -d "${TMPDIR:-/tmp}/$tag.XXXXXX")
namespaces=()

namespace_of() { echo "${tag}n$1"; }
address_of() { echo "$subnet_base.$(($1 + 1))"; }

remove_namespace() {
    local ns=$1 pids
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
}

checker=
cleanup() {
    local i
    [ -z "$checker" ] || kill -KILL "$checker" 2>/dev/null || true
    for i in "${!namespaces[@]}"; do
        ip link del "${tag}v$i" 2>/dev/null || true
        remove_namespace "${namespaces[$i]}"
    done
    ip link del "$bridge" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Leftovers of runs whose shell is gone.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$prefix[0-9]+n[0-9]+$" || true); do
    pid=${ns#"$prefix"}
    pid=${pid%n*}
    kill -0 "$pid" 2>/dev/null || remove_namespace "$ns"
done
for link in $(ip -o link show 2>/dev/null | awk -F': ' '{print $2}' | cut -d@ -f1 |
              grep -E "^$prefix[0-9]+[bv][0-9]*$" || true); do
    pid=${link#"$prefix"}
    pid=${pid%%[bv]*}
    kill -0 "$pid" 2>/dev/null || ip link del "$link" 2>/dev/null || true
done

# The hosts.
ip link add "$bridge" type bridge 2>"$work/err" || skip "cannot make a bridge: $(cat "$work/err")"
echo 1 >"/proc/sys/net/ipv6/conf/$bridge/disable_ipv6" 2>/dev/null || true
ip link set "$bridge" up
for i in $(seq 0 $((hosts - 1))); do
    ns=$(namespace_of "$i")
    ip netns add "$ns" 2>"$work/err" || skip "cannot make a network namespace: $(cat "$work/err")"
    namespaces[$i]=$ns
    ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 >/dev/null 2>&1 || true
    ip link add "${tag}v$i" type veth peer name eth0 netns "$ns"
    ip link set "${tag}v$i" master "$bridge" up
    ip -n "$ns" addr add "$(address_of "$i")/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
done

# The agent through which the launcher starts its processes on a host.
{
    echo '#!/bin/sh'
    echo '# agent [options] host command...: runs command in the host'"'"'s namespace.'
    echo 'while [ $# -gt 0 ]; do case "$1" in -*) shift ;; *) break ;; esac; done'
    echo 'host=$1; shift'
    echo 'case "$host" in'
    for i in $(seq 0 $((hosts - 1))); do
        echo "    $(address_of "$i")) ns=$(namespace_of "$i") ;;"
    done
    echo '    *) echo "agent: $host is none of this test'"'"'s hosts" >&2; exit 1 ;;'
    echo 'esac'
    echo 'exec ip netns exec "$ns" sh -c "$*"'
} >"$work/agent"
chmod +x "$work/agent"

# Each library's way to spread a job over the hosts over TCP only.
version=$("${DSM_MPIEXEC:-mpiexec}" --version 2>/dev/null || true)
if grep -q -E 'Open MPI|OpenRTE' <<<"$version"; then
    for i in $(seq 0 $((hosts - 1))); do echo "$(address_of "$i") slots=$slots"; done >"$work/hosts"
    # rtc ^hwloc: two daemons on one machine otherwise both write hwloc's
    # shared topology file, and one crashes now and then at start-up.
    flags=(--hostfile "$work/hosts" --mca plm_rsh_agent "$work/agent"
           --mca btl tcp,self --mca btl_tcp_if_include "$subnet"
           --mca oob_tcp_if_include "$subnet" --mca rtc ^hwloc)
elif grep -q HYDRA <<<"$version"; then
    for i in $(seq 0 $((hosts - 1))); do echo "$(address_of "$i"):$slots"; done >"$work/hosts"
    flags=(-f "$work/hosts" -launcher rsh -launcher-exec "$work/agent" -iface eth0
           -genv UCX_TLS self,tcp -genv UCX_NET_DEVICES eth0)
else
    skip "unknown MPI launcher ${DSM_MPIEXEC:-mpiexec}"
fi
{
    echo '#!/bin/sh'
    echo '# launch -n N args...: dsmrun in the first host, spread over all hosts.'
    echo 'np=$2; shift 2'
    printf 'exec ip netns exec %q %q -n "$np"' "$(namespace_of 0)" "$dsmrun"
    printf ' %q' "${flags[@]}"
    echo ' "$@"'
} >"$work/launch"
chmod +x "$work/launch"

bytes_on_links() {
    local i total=0 n
    for i in $(seq 0 $((hosts - 1))); do
        n=$(ip -n "$(namespace_of "$i")" -s link show eth0 | awk '/RX:/ {getline; print $1}')
        total=$((total + n))
    done
    echo "$total"
}

before=$(bytes_on_links)
# In the background, so that a signal runs the cleanup at once; the job's
# processes all run inside the namespaces, which the cleanup empties.
"$python" "$check_run" --launcher "$work/launch" --np $((hosts * slots)) "$@" &
checker=$!
status=0
wait "$checker" || status=$?
checker=
carried=$(($(bytes_on_links) - before))
echo "$hosts hosts, $slots processes each: the links carried $carried bytes"
# Starting the processes alone takes some 20 kB; a job's messages, far more.
if [ "$status" = 0 ] && [ "$carried" -lt 100000 ]; then
    echo "CHECK FAILED: so few bytes crossed the links that MPI cannot have talked TCP"
    status=1
fi
exit "$status"
