#!/bin/sh
# Runs a Windows program under Wine with the process's address space laid out without
# randomisation (setarch -R). With it, now and then the heap of Wine's loader lands where Wine
# must map the shared user data at start ("wine: failed to map the shared user data: c0000018"),
# and the program never starts: status 1, nothing else said while WINEDEBUG is -all.
#   wine_run.sh PROGRAM.exe [ARGUMENT...]
exec setarch "$(uname -m)" -R wine "$@"
