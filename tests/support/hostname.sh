# SPDX-License-Identifier: MIT
# Sourced by the reproducibility stages: runs a command under another host
# name, so that a build that leaks its host shows it.
#
# The name is set in a UTS namespace of the command's own: a plain one when
# this user may make it (root), else one inside a user namespace that maps
# this user to root there (an ordinary user on most kernels).  Where neither
# can be made (a chroot, a container without user namespaces) the command
# runs under this machine's own name, and the stage says that the host name
# was not varied: the other differences between the builds still count.

if unshare --uts true 2>/dev/null; then
  hostname_ns=(unshare --uts)
elif unshare --user --map-root-user --uts true 2>/dev/null; then
  hostname_ns=(unshare --user --map-root-user --uts)
else
  hostname_ns=()
  echo "note: no UTS namespace can be made here; the builds share this host's name" >&2
fi

# with_hostname HOST COMMAND...: COMMAND under the host name HOST, where a
# namespace allows it (see above).  Prints the name that COMMAND ran under.
with_hostname() {
  local host=$1
  shift
  if ((${#hostname_ns[@]})); then
    "${hostname_ns[@]}" bash -c 'hostname "$1" && shift && exec "$@"' - "$host" "$@"
  else
    "$@"
  fi
}

# The host name that with_hostname HOST gives a command.
hostname_under() {
  if ((${#hostname_ns[@]})); then echo "$1"; else hostname; fi
}
