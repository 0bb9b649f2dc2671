# shellcheck shell=bash
# Reading apt-get's plan, for scripts/install-deps.sh, in a file of its own so that a test can
# feed it the output of a simulation. Sourced.

# aptPlan: reads what `apt-get install -s` prints and prints one line for each package the plan
# changes, in the plan's order:
#   new PACKAGE VERSION        installed where no version was
#   replace PACKAGE OLD NEW    installed in place of the installed version OLD (an upgrade, as a
#                              rule; a downgrade when the archive's version is the older one)
#   remove PACKAGE OLD         removed (purged too, where apt is set to purge: APT::Get::Purge)
# A step of the simulation names its package and, in square brackets, the version installed
# before, if any: "Inst perl [5.36.0-7+deb12u2] (5.36.0-7+deb12u4 Debian-Security:12/... [amd64])"
# replaces, "Inst wdiff (1.2.2-5 Debian:12.15/oldstable [amd64])" is new, "Remv foo [1.0]" and
# "Purg foo [1.0]" remove. The other lines (the configuration steps, apt's notes) change nothing
# further.
aptPlan() {
  sed -n -E \
    -e 's/^Inst ([^ ]+) \[([^] ]+)\] \(([^ )]+).*/replace \1 \2 \3/p' \
    -e 's/^Inst ([^ ]+) \(([^ )]+).*/new \1 \2/p' \
    -e 's/^(Remv|Purg) ([^ ]+) \[([^] ]+)\].*/remove \2 \3/p'
}
