#!/bin/sh
# Processor time the demo uses while it waits 10 s for a key.
# usage: host_wait_cpu.sh BUILD/platform/host_demo [--no-draw | --joystick]
D=$1; MODE=$2; rm -f ${TMPDIR:-/tmp}/host_wait_cpu.result
tmux -f /dev/null -L cpu new-session -d -x 100 -y 30 "sh"
tmux -f /dev/null -L cpu send-keys "$D ${TMPDIR:-/tmp}/host_wait_cpu.result $MODE > /dev/null" Enter
sleep 1.5; P=$(awk '/pid/{print $2}' ${TMPDIR:-/tmp}/host_wait_cpu.result)
t() { awk '{print $14+$15}' /proc/$P/stat; }
A=$(t); sleep 10; B=$(t)
echo "mode '$MODE': $((B-A)) ticks (1/$(getconf CLK_TCK) s) in 10 s; total since start $B"
tmux -f /dev/null -L cpu kill-server
