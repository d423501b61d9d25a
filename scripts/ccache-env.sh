# Sourced by the build scripts from the repository's root. ccache hits across clones and folders:
# paths relative to the repository's parent, no working directory in the hash (the build maps its
# own folder out of the debug info).
export CCACHE_BASEDIR="$(dirname "$PWD")"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
