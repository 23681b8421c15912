# Sourced before running sanitizer-built programs (the sanitizer test suite, scripts/fuzz.sh): leak checking on,
# undefined behaviour fatal, and the system's leaks suppressed by library.
#
# SDL unloads the GL stack (libEGL and the Mesa driver it opened) when video shuts down, before LeakSanitizer
# looks; the driver's own allocations then show an unknown module where the library name belongs, and no
# suppression can name them. Preloading the loader and the software driver keeps them resident, so their
# allocations stay reachable or are reported under their library's name.
df_resident=()
for lib in libEGL.so.1 libEGL_mesa.so.0 libglapi.so.0 libGL.so.1; do
    # awk reads the whole listing: leaving early would end ldconfig with SIGPIPE, which pipefail turns into a
    # failure of the sourcing script.
    path=$(/sbin/ldconfig -p 2>/dev/null | awk -v lib="$lib" '!found && $1 == lib && /x86-64|64bit/ { print $NF; found = 1 }')
    [ -n "$path" ] && df_resident+=("$path")
done
for dir in /usr/lib/x86_64-linux-gnu/dri /usr/lib64/dri /usr/lib/dri; do
    if [ -f "$dir/swrast_dri.so" ]; then
        df_resident+=("$dir/swrast_dri.so")
        break
    fi
done
if [ ${#df_resident[@]} -gt 0 ]; then
    LD_PRELOAD=$(IFS=:; echo "${df_resident[*]}")${LD_PRELOAD:+:$LD_PRELOAD}
    export LD_PRELOAD
fi
unset df_resident lib path dir

df_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$df_root/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
unset df_root
