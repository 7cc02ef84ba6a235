# Installs the Debian packages the build needs when any is missing (sourced by run.sh and test.sh).
brevanox_packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                   libsdl2-dev libenet-dev zlib1g-dev g++-multilib lib32asan8 lib32ubsan1 googletest
                   xvfb xdotool x11-apps python3 jq iproute2 nftables lld)
# Fuzzing (tools/fuzz.sh sets BREVANOX_WANT_FUZZ) needs clang with libFuzzer and its runtimes.
if [ -n "${BREVANOX_WANT_FUZZ:-}" ]; then
  brevanox_packages+=(clang-14 libclang-rt-14-dev)
fi
brevanox_missing=()
for p in "${brevanox_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || brevanox_missing+=("$p")
done
if [ ${#brevanox_missing[@]} -gt 0 ]; then
  echo "Installing: ${brevanox_missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${brevanox_missing[@]}"
fi
