#!/usr/bin/env bash
# Benchmark: the filter against the limit program, the least any program
# can do with the same input and output.
#
# The limit program (bench/limit_program.cpp) reads the raster exactly as
# the filter does (64 KiB blocks through libcups' callback, one header and
# one line at a time) and writes as many bytes as the filter's printer
# stream for that input, and does nothing else. It writes 4, 8, 16 or 64 KiB
# at a time, whichever is fastest for the input and the output: a few
# calibration runs decide, row by row (into a pipe, small writes that let
# the reader work alongside can beat large ones). The runner
# (bench/side_by_side.cpp) runs the two alternately on each input,
# with the output going to /dev/null and to a pipe that another process
# reads to its end (as a backend reads a filter under CUPS), and prints the
# median wall time of both, their ratio and their peak memory; then one
# callgrind run of each gives the instructions the filter executes beyond
# the limit, in all and per page (valgrind has no AVX-512, so the filter
# takes its AVX2 column kernels under it even where the wall-time runs take
# the AVX-512 ones). Beside the /dev/null rows, the time of a
# program that only reads the raster (bench/read_only_baseline.cpp with
# --read-ahead) tells how much of the limit is the reading.
#
# Inputs (made in build/bench/inputs when missing; remove them to remake):
# 50 pages of business text rasterized by Ghostscript through cupsfilter for
# bench/bench.ppd at 360x360, 180x180 and 60x60 dpi; a dense synthetic page
# at 360 dpi ten times (bench/dense_page.cpp); 500 pages of the same text
# at 360x360 dpi, also through cupsfilter.
#
# The filter's stream for each input is compared with a reference when one
# was saved (--save-reference keeps this run's streams in the reference
# folder beside the inputs, build/bench/reference), so a faster filter is also shown to print the same
# bytes. The reference counts only for the inputs it was made from: their
# checksums are kept with it.
#
#   bash bench/run.sh [--save-reference] [--no-instructions] [RUNS]
#
#   RUNS               measured runs of each program per input and output (default 11)
#   --save-reference   save the filter's streams as the reference
#   --no-instructions  skip the callgrind counts (the slowest part)
#
# Targets, printed beside the figures with "met" or "not met" (the bench
# reports, it does not fail): wall time at most 1.3 x the limit's on the
# 50-page text at every resolution, at most 1.5 x on the 500-page text;
# at most 1.5 million instructions per 360 dpi text page beyond the limit;
# filter peak memory at most 2 MiB (2048 KiB) above the limit's, on every
# input. The machine may be busy with other work: the runs alternate and
# the medians are compared, so a busy spell weighs on both programs alike;
# the instruction counts do not depend on it at all.
#
# Set BENCH_DIR to work elsewhere than build/bench, BENCH_FILTER to measure
# an already built filter instead of building this tree's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-tools.sh

runs=11
save_reference=no
instructions=yes
for argument in "$@"; do
  case $argument in
    --save-reference) save_reference=yes ;;
    --no-instructions) instructions=no ;;
    *[!0-9]* | '')
      echo "usage: bash bench/run.sh [--save-reference] [--no-instructions] [RUNS]" >&2
      exit 2
      ;;
    *) runs=$argument ;;
  esac
done
require_tools cmake cupsfilter awk sha256sum nproc
[ $instructions = yes ] && require_tools valgrind

dir=${BENCH_DIR:-build/bench}
inputs_dir=$dir/inputs
reference_dir=$dir/reference
build_jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
mkdir -p "$inputs_dir"

if [ -n "${BENCH_FILTER:-}" ]; then
  echo "== building the bench programs in $dir; the filter: $BENCH_FILTER =="
  filter=$BENCH_FILTER
else
  echo "== building the filter (Release) and the bench programs in $dir =="
  cmake -S . -B "$dir/filter" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
  cmake --build "$dir/filter" -j "$build_jobs" --target rastertodmpr > /dev/null
  filter=$dir/filter/rastertodmpr
fi
cmake -S bench -B "$dir/tools" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$dir/tools" -j "$build_jobs" > /dev/null

ppd=bench/bench.ppd
log=$inputs_dir/cupsfilter.log

# write_text PAGES: business text, 50 lines of up to 78 columns a page and
# a form feed after each; the words come from a fixed generator, so every
# run of the bench prints the same pages.
write_text() {
  awk -v pages="$1" 'BEGIN {
    split("account balance carried forward invoice number customer order quantity unit price total amount due net thirty days freight handling discount remittance ledger entry", word, " ")
    n = length(word); seed = 12345
    for (page = 1; page <= pages; page++) {
      for (line = 1; line <= 50; line++) {
        text = ""
        while (length(text) < 70) { seed = (seed * 1103515245 + 12345) % 2147483648; text = text word[int(seed / 65536) % n + 1] " " }
        print substr(text, 1, 78)
      }
      printf "\f"
    }
  }'
}

# make_text_rasters PAGES RESOLUTION...: text-PAGESp-RESOLUTION.ras for each
# resolution not made yet, through one PDF of the text.
make_text_rasters() {
  local pages=$1 resolution made=no
  shift
  for resolution in "$@"; do
    local raster=$inputs_dir/text-${pages}p-$resolution.ras
    [ -s "$raster" ] && continue
    if [ $made = no ]; then
      write_text "$pages" > "$inputs_dir/text-${pages}p.txt"
      cupsfilter -p "$ppd" -m application/pdf -i text/plain "$inputs_dir/text-${pages}p.txt" \
        > "$inputs_dir/text-${pages}p.pdf" 2>> "$log"
      made=yes
    fi
    local started=$SECONDS
    cupsfilter -p "$ppd" -o Resolution="$resolution" -m application/vnd.cups-raster -i application/pdf \
      "$inputs_dir/text-${pages}p.pdf" > "$raster.part" 2>> "$log"
    mv "$raster.part" "$raster"
    echo "  made $raster in $(( SECONDS - started )) s"
  done
}

echo "== the inputs in $inputs_dir =="
make_text_rasters 50 360dpi 180dpi 60dpi
if [ ! -s "$inputs_dir/dense-10p-360dpi.ras" ]; then
  "$dir/tools/dense_page" "$inputs_dir/dense-10p-360dpi.ras.part" 10
  mv "$inputs_dir/dense-10p-360dpi.ras.part" "$inputs_dir/dense-10p-360dpi.ras"
fi
make_text_rasters 500 360dpi
names=(text-50p-360dpi text-50p-180dpi text-50p-60dpi dense-10p-360dpi text-500p-360dpi)
for name in "${names[@]}"; do
  printf "  %-44s %10d bytes\n" "$inputs_dir/$name.ras" "$(stat -c %s "$inputs_dir/$name.ras")"
done

# Each input with its targets: FILE:WALL_RATIO:INSTRUCTIONS_PER_PAGE ("-": none).
inputs=("$inputs_dir/text-50p-360dpi.ras:1.3:1500000"
        "$inputs_dir/text-50p-180dpi.ras:1.3"
        "$inputs_dir/text-50p-60dpi.ras:1.3"
        "$inputs_dir/dense-10p-360dpi.ras"
        "$inputs_dir/text-500p-360dpi.ras:1.5:1500000")

options=(--runs "$runs" --reads-only "$dir/tools/read_only_baseline,--read-ahead" --extra-kib 2048
         --limit-blocks 4096,8192,16384,65536)
[ $instructions = yes ] && options+=(--instructions)
checksums() { (cd "$inputs_dir" && sha256sum "${names[@]/%/.ras}"); }
if [ $save_reference = yes ]; then
  rm -rf "$reference_dir"
  mkdir -p "$reference_dir"
  options+=(--save "$reference_dir")
elif [ -f "$reference_dir/inputs.sha256" ]; then
  if checksums | cmp -s - "$reference_dir/inputs.sha256"; then
    options+=(--expect "$reference_dir")
  else
    echo "  the inputs are not those the reference in $reference_dir was made from: no stream check" \
         "(bash bench/run.sh --save-reference makes a new one)"
  fi
else
  echo "  no reference in $reference_dir: no stream check (bash bench/run.sh --save-reference makes one)"
fi

echo "== the filter against the limit program on $(nproc) cores (load average $(cut -d' ' -f1-3 /proc/loadavg)) =="
"$dir/tools/side_by_side" "${options[@]}" "$filter" "$dir/tools/limit_program" "$ppd" "$dir/scratch.prn" \
  "${inputs[@]}"
# A reference counts once every stream of it is saved.
[ $save_reference = no ] || checksums > "$reference_dir/inputs.sha256"
