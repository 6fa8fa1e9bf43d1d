#!/usr/bin/env bash
# A one-node Slurm cluster on 127.0.0.1 for trying the sweep's Slurm engine
# (the same set-up the tests start): munged on its own socket and key,
# slurmctld and slurmd on free ports, everything in DIR. Needs root and the
# packages slurmctld, slurmd, munge (scripts/install-deps --test-cluster).
#
#   bench/one_node_slurm.sh start DIR   # then: export SLURM_CONF=DIR/slurm.conf
#   bench/one_node_slurm.sh stop DIR    # stops the daemons it started
set -euo pipefail
action=${1:-}; dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || { sed -n '2,9p' "$0"; exit 2; }
case "$action" in
  stop)
    for d in slurmd slurmctld munged; do
      [ -f "$dir/$d.child" ] && kill "$(cat "$dir/$d.child")" 2>/dev/null || true
    done
    exit 0 ;;
  start) ;;
  *) echo "one_node_slurm.sh: start or stop, not $action" >&2; exit 2 ;;
esac
mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
dir=$(cd "$dir" && pwd)
chmod 700 "$dir/munge"
head -c 1024 /dev/urandom >"$dir/munge/munge.key"
chmod 400 "$dir/munge/munge.key"
PATH=$PATH:/usr/sbin:/sbin
munged --foreground --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munge/munged.seed" \
  >"$dir/munged.out" 2>&1 &
echo $! >"$dir/munged.child"
ports=$(python3 -c 'import socket
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
set -- $ports
cat >"$dir/slurm.conf" <<CONF
ClusterName=groundlabtry
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$1
SlurmdPort=$2
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/jobcomp.txt
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=try Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
sleep 1
export SLURM_CONF=$dir/slurm.conf
slurmctld -D -i >"$dir/slurmctld.out" 2>&1 &
echo $! >"$dir/slurmctld.child"
slurmd -D -N localhost >"$dir/slurmd.out" 2>&1 &
echo $! >"$dir/slurmd.child"
for _ in $(seq 60); do
  if sinfo -h -o %T 2>/dev/null | grep -q idle; then echo "export SLURM_CONF=$dir/slurm.conf"; exit 0; fi
  sleep 0.5
done
echo "one_node_slurm.sh: the node did not come up; see $dir/*.log" >&2
exit 1
