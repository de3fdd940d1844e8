# Sourced by the scripts that run the demo: installs what is missing, builds,
# enters build/, sets the Mesa overrides and defines in_xvfb, drive and
# shoot_after_key.
# Expects $root, the checkout, and set -eu.
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
cd "$root/build"

# llvmpipe offers GL 4.5 unless told otherwise; a real 4.6 driver ignores these.
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460

# in_xvfb COMMAND [ARG...]: runs the command on a screen of its own.
in_xvfb() {
  xvfb-run -a -s "-screen 0 1024x768x24" "$@"
}

# drive STEPS [ARG...]: runs ./deferred ARG... under Xvfb, waits for its
# window, runs the shell commands STEPS with $win naming the window (to press
# keys and photograph it through ./tools/xctl), then closes it with Escape and
# waits for the program. STEPS run in another shell: they see only exported
# variables.
drive() {
  steps=$1
  shift
  in_xvfb sh -eu -c '
    steps=$1
    shift
    ./deferred "$@" & pid=$!
    win=$(./tools/xctl wait deferred 30) || { echo "no window appeared"; kill $pid; exit 1; }
    eval "$steps"
    ./tools/xctl key "$win" Escape
    wait $pid
  ' sh "$steps" "$@"
}

# shoot_after_key PNG BEFORE KEY AFTER [ARG...]: drives ./deferred ARG...,
# presses KEY once BEFORE seconds after its window appears, and AFTER seconds
# later photographs the window into PNG.
shoot_after_key() {
  export shot="$1" before="$2" key="$3" after="$4"
  shift 4
  drive '
    sleep "$before"
    ./tools/xctl key "$win" "$key"
    sleep "$after"
    ./tools/xctl shot "$win" "$shot"
  ' "$@"
}
