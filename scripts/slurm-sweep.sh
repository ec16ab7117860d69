#!/usr/bin/env bash
# Submits a sweep to Slurm: the plan as a job array of N shards, one task
# per shard, and the merge as a job that starts once every task has ended
# well. Each task runs `virmal sweep ... --shards N` and takes its shard K
# from SLURM_ARRAY_TASK_ID.
#
#   scripts/slurm-sweep.sh --shards N [--cpus C] [--virmal PATH] [--sbatch "ARGS"] -- SWEEP ARGS
#
# SWEEP ARGS are those of `virmal sweep`: the plan (--maps, --seeds, --ticks
# or --plan FILE), --out DIR, and --series, --keep-logs ... as wanted. DIR
# must be on a file system that every node sees. Each task runs C runs at
# once on C CPUs (default 1). The tasks' output goes to DIR/slurm/.
#
# Run again with the same arguments, it submits only the shards whose
# DIR/runs-K-of-N.csv is missing (a shard that failed or was cancelled),
# and the merge. Prints the job ids: "array ID" (when a shard is left to
# run) and "merge ID".
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 2
}

shards="" cpus=1 virmal="" sbatchArgs=""
while (($#)); do
  case $1 in
    --shards) shards=${2:?--shards needs N}; shift 2 ;;
    --cpus) cpus=${2:?--cpus needs C}; shift 2 ;;
    --virmal) virmal=${2:?--virmal needs a path}; shift 2 ;;
    --sbatch) sbatchArgs=${2?--sbatch needs its arguments}; shift 2 ;;
    --) shift; break ;;
    -h|--help) usage ;;
    *) echo "slurm-sweep: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "slurm-sweep: --shards N is needed, N at least 1" >&2; exit 2; }
[[ $cpus =~ ^[1-9][0-9]*$ ]] || { echo "slurm-sweep: --cpus must be at least 1" >&2; exit 2; }
(($#)) || { echo "slurm-sweep: the sweep's arguments go after --" >&2; exit 2; }
sweep=("$@")

# The program: given, or the project's build, or the one on PATH.
if [[ -z $virmal ]]; then
  virmal=$(dirname "$0")/../build/virmal
  [[ -x $virmal ]] || virmal=$(command -v virmal || true)
fi
[[ -n $virmal && -x $virmal ]] || { echo "slurm-sweep: no virmal program (give --virmal PATH)" >&2; exit 2; }
virmal=$(realpath "$virmal")

out=""
for ((k = 0; k < ${#sweep[@]}; ++k)); do
  case ${sweep[k]} in
    --out) out=${sweep[k + 1]:-} ;;
    --out=*) out=${sweep[k]#--out=} ;;
    --shard|--shard=*|--shards|--shards=*|--jobs|--jobs=*)
      echo "slurm-sweep: ${sweep[k]%%=*} is set by the script" >&2; exit 2 ;;
  esac
done
[[ -n $out ]] || { echo "slurm-sweep: the sweep needs --out DIR" >&2; exit 2; }
out=$(realpath -m "$out")

# Slurm fails a job whose output file cannot be made, so the folder comes first.
mkdir -p "$out/slurm"

# The shards still to run: those without their result file.
missing=()
for ((k = 0; k < shards; ++k)); do
  [[ -e $out/runs-$k-of-$shards.csv ]] || missing+=("$k")
done

quoted=$(printf '%q ' "$virmal" sweep "${sweep[@]}")
dependency=()
if ((${#missing[@]})); then
  if ((${#missing[@]} == shards)); then
    array="0-$((shards - 1))"
  else
    array=$(IFS=,; echo "${missing[*]}")
  fi
  # shellcheck disable=SC2086  # --sbatch holds several arguments
  arrayId=$(sbatch --parsable $sbatchArgs --job-name=virmal-sweep --array="$array" --cpus-per-task="$cpus" \
    --output="$out/slurm/shard-%A_%a.out" \
    --wrap="exec $quoted --shards $shards --jobs \${SLURM_CPUS_PER_TASK:-1} --quiet")
  arrayId=${arrayId%%;*}
  echo "array $arrayId"
  dependency=(--dependency="afterok:$arrayId")
fi
# shellcheck disable=SC2086
mergeId=$(sbatch --parsable $sbatchArgs "${dependency[@]}" --job-name=virmal-sweep-merge \
  --output="$out/slurm/merge-%j.out" \
  --wrap="exec $(printf '%q ' "$virmal" sweep merge "$out") --shards $shards")
echo "merge ${mergeId%%;*}"
