#!/usr/bin/env bash
# The program takes over the C library's own signals (32 and 33 with glibc), which is sound only
# while nothing in it uses what the library keeps them for: another thread, thread cancellation,
# changes of user or group ids, timers that notify by thread. Fails, naming them, when the program
# imports any such call.
#
#   tests/scripts/no_thread_calls_test.sh PROGRAM
set -euo pipefail
calls='pthread_create|pthread_cancel|thrd_create|timer_create|setuid|setgid|seteuid|setegid'
calls+='|setreuid|setregid|setresuid|setresgid|setgroups|setfsuid|setfsgid'
found=$(nm -D --undefined-only "$1" | awk '{print $NF}' | sed 's/@.*//' | grep -E -x "$calls" || true)
if [ -n "$found" ]; then
  echo "$1 imports calls that need the C library's own signals: ${found//$'\n'/ }" >&2
  exit 1
fi
