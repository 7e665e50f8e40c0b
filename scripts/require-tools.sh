# Sourced by the scripts and the shell tests: require_tools NAME... finds
# each program on the PATH and, when any is missing, stops the script with
# a line that names them all.
require_tools() {
  local tool missing=()
  for tool in "$@"; do
    command -v "$tool" > /dev/null || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "FAIL: not found on the PATH: ${missing[*]} (scripts/install-deps.sh installs them)" >&2
  exit 1
}
