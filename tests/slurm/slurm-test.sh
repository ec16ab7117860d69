#!/usr/bin/env bash
# A sweep on a real one-node Slurm cluster: starts munged, slurmctld and
# slurmd as root (no systemd, private state, ports and munge socket), runs a
# plan of a few hundred runs as a job array of four shards and the merge job
# through scripts/slurm-sweep.sh, and compares the merged files with the same
# plan swept on this machine byte for byte. Then deletes one shard's file and
# submits again: only that shard runs, and the result is unchanged. Stops
# everything it started by process id, also when it fails.
#
#   tests/slurm/slurm-test.sh VIRMAL_BINARY
#
# Exit status 0 passed, 1 failed, 77 skipped (not root).
set -uo pipefail

binary=$(realpath "${1:?usage: slurm-test.sh VIRMAL_BINARY}")
project=$(realpath "$(dirname "$0")/../..")
readonly shards=4
readonly plan=(--maps 7x13,12x10,20x30 --seeds 1-100 --ticks 300 --series)  # 300 runs

say() { echo "slurm-test: $*"; }
fail() {
  say "FAILED: $*"
  for log in "$tmp"/slurmctld.log "$tmp"/slurmd.log "$tmp"/munged.log "$tmp"/out/slurm/*.out; do
    [[ -f $log ]] && { echo "---- $log (last lines)"; tail -n 15 "$log"; }
  done
  exit 1
}

if [[ $(id -u) -ne 0 ]]; then
  say "skipped: the one-node cluster needs root"
  exit 77
fi
for tool in munged slurmctld slurmd sbatch squeue scontrol scancel; do
  command -v "$tool" >/dev/null || { say "FAILED: $tool is missing (scripts/install-deps.sh installs slurm-wlm and munge)"; exit 1; }
done

tmp=$(mktemp -d /tmp/virmal-slurm.XXXXXX)
chmod 755 "$tmp"
pids=()
jobs_submitted=()
cleanup() {
  # The jobs first, or their processes outlive the daemons.
  if ((${#jobs_submitted[@]})) && [[ -n ${SLURM_CONF:-} ]]; then
    scancel "${jobs_submitted[@]}" 2>/dev/null
    for _ in $(seq 50); do
      [[ -z $(squeue -h -o %i 2>/dev/null) ]] && break
      sleep 0.1
    done
  fi
  # Then the daemons, newest first, each by its process id.
  for ((k = ${#pids[@]} - 1; k >= 0; --k)); do
    kill -TERM "${pids[k]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Two free TCP ports, so that other clusters on this machine (another run of
# this test) are left alone: none that /proc/net lists as taken.
used=$(awk 'NR > 1 { split($2, a, ":"); print strtonum("0x" a[2]) }' /proc/net/tcp /proc/net/tcp6 2>/dev/null | sort -un)
free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 20000))
    grep -qx "$port" <<<"$used" || { used+=$'\n'$port; echo "$port"; return; }
  done
  return 1
}
ctldPort=$(free_port) && slurmdPort=$(free_port) || fail "no free port"

# munged: a key of its own and a socket in a folder of mode 711 (700 is refused).
mkdir -p "$tmp/munge" "$tmp/munge-run" "$tmp/state" "$tmp/spool" "$tmp/out"
chmod 700 "$tmp/munge"
chmod 711 "$tmp/munge-run"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$tmp/munge/munge.key"
socket=$tmp/munge-run/munge.socket
munged --foreground --force --socket="$socket" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge-run/munged.pid" --log-file="$tmp/munged.log" --seed-file="$tmp/munge/munge.seed" \
  >"$tmp/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S $socket ]] && break; sleep 0.05; done
[[ -S $socket ]] || fail "munged did not start"

host=$(hostname -s)
# The node as slurmd sees it: a node that declares more CPUs than it has never runs a job.
node=$(slurmd -C | head -n 1)
[[ $node == NodeName=* ]] || fail "slurmd -C gave no node line: $node"
export SLURM_CONF=$tmp/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=virmaltest
SlurmctldHost=$host
SlurmctldPort=$ctldPort
SlurmdPort=$slurmdPort
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0,bf_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MinJobAge=600
KillWait=2
InactiveLimit=0
SlurmctldTimeout=30
SlurmdTimeout=30
$node State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -i -f "$SLURM_CONF" >"$tmp/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >"$tmp/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  state=$(sinfo -h -n "$host" -o %t 2>/dev/null)
  [[ $state == idle* ]] && break
  sleep 0.1
done
[[ ${state:-} == idle* ]] || fail "the node did not come up (state '${state:-none}')"
say "cluster up on $host, ports $ctldPort and $slurmdPort"

# The plan on this machine first.
"$binary" sweep "${plan[@]}" --out "$tmp/one" --quiet || fail "the one-machine sweep failed"

# Waits for a job to end and fails unless it COMPLETED.
wait_job() {
  local id=$1 state="" record
  for _ in $(seq 1200); do
    record=$(scontrol show job -o "$id" 2>/dev/null)
    state=$(grep -o 'JobState=[A-Z_]*' <<<"$record" | head -n 1)
    [[ $record == *Reason=DependencyNeverSatisfied* ]] && fail "job $id waits for shards that failed"
    case $state in
      JobState=COMPLETED) return 0 ;;
      JobState=FAILED|JobState=CANCELLED|JobState=TIMEOUT|JobState=NODE_FAIL|JobState=OUT_OF_MEMORY) fail "job $id: $state" ;;
    esac
    sleep 0.1
  done
  fail "job $id did not end in two minutes (${state:-no state})"
}

# Submits the sweep; sets arrayId (empty when no shard is left) and mergeId.
submit() {
  local output
  output=$("$project/scripts/slurm-sweep.sh" --shards "$shards" --virmal "$binary" -- "${plan[@]}" --out "$tmp/out") ||
    fail "slurm-sweep.sh failed: $output"
  arrayId=$(awk '$1 == "array" { print $2 }' <<<"$output")
  mergeId=$(awk '$1 == "merge" { print $2 }' <<<"$output")
  [[ -n $mergeId ]] || fail "slurm-sweep.sh printed no merge job: $output"
  [[ -n $arrayId ]] && jobs_submitted+=("$arrayId")
  jobs_submitted+=("$mergeId")
}

# The chart too, where the program was built with the module that draws it.
same_as_one_machine() {
  for f in runs.csv series.csv summary.png; do
    [[ $f == summary.png && ! -e $tmp/one/$f ]] && continue
    cmp "$tmp/one/$f" "$tmp/out/$f" || fail "$f of the cluster differs from the one-machine sweep"
  done
}

submit
[[ -n $arrayId ]] || fail "the first submission ran no array"
tasks=$(squeue -h -r -j "$arrayId" -o %i 2>/dev/null | wc -l)
wait_job "$mergeId"
for ((k = 0; k < shards; ++k)); do
  [[ -f $tmp/out/runs-$k-of-$shards.csv ]] || fail "shard $k left no file"
done
same_as_one_machine
say "array $arrayId of $shards shards and merge $mergeId: the same bytes as one machine"

# One shard lost: only it runs again, and the result is the same.
declare -A before
for ((k = 0; k < shards; ++k)); do before[$k]=$(stat -c %i:%Y.%y "$tmp/out/runs-$k-of-$shards.csv"); done
rm -f "$tmp/out/runs-2-of-$shards.csv" "$tmp/out/runs.csv" "$tmp/out/series.csv" "$tmp/out/summary.png"
submit
[[ -n $arrayId ]] || fail "the resubmission ran no array"
wait_job "$mergeId"
again=$(scontrol show job -o "$arrayId" | grep -o 'ArrayTaskId=[0-9,-]*' | sort -u | tr '\n' ' ')
[[ $again == "ArrayTaskId=2 " ]] || fail "the resubmitted array ran '$again', not shard 2 alone"
for k in 0 1 3; do
  [[ $(stat -c %i:%Y.%y "$tmp/out/runs-$k-of-$shards.csv") == "${before[$k]}" ]] || fail "shard $k was run again"
done
same_as_one_machine
say "shard 2 resubmitted alone as $arrayId, merged by $mergeId: the same bytes"
say "passed (${tasks:-?} tasks were queued at once)"
