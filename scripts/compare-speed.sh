#!/bin/bash
# Two builds of the processor benchmarks side by side in one run, for speed figures that hold on a
# noisy machine: the builds take turns, round after round, and each round gives a median per block
# setting. Prints every round's medians and the ratio of the medians' medians (new / old), and for
# the new build stereo / mono.
#
#   scripts/compare-speed.sh [--rounds N] [--filter REGEX] [--instructions] OLD_BINARY NEW_BINARY
#
# OLD_BINARY, NEW_BINARY: build/benchmarks/ostrel_processor_benchmarks of each tree. A benchmark
# without a channels argument (builds before mono was measured) counts as stereo.
# --instructions: instructions per processBlock call under callgrind instead of times; repeatable,
# and it needs no hardware counters (perf stat has none on some virtual machines).
set -euo pipefail

rounds=3
filter='processBlockAtFactor/block:512'
instructions=0
while [[ $# -gt 2 ]]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        --filter) filter="$2"; shift 2 ;;
        --instructions) instructions=1; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ $# -ne 2 ]]; then
    sed -n '2,12p' "$0" >&2
    exit 2
fi
old="$1"
new="$2"
results="$(mktemp)"
trap 'rm -f "$results" "$results".cg' EXIT

# One round of one build: "label benchmark value" lines.
time_round() {
    "$2" --benchmark_filter="$filter" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        2>/dev/null | awk -v label="$1" '$1 ~ /_median$/ { sub(/_median$/, "", $1); print label, $1, $2 }'
}

# Instructions per processBlock call, one benchmark at a time: callgrind counts only inside
# processBlock, and the call count comes from the same profile.
instruction_round() {
    local name
    for name in $("$2" --benchmark_list_tests --benchmark_filter="$filter"); do
        valgrind --tool=callgrind --callgrind-out-file="$results".cg --compress-strings=no \
            --toggle-collect='OstrelBrevikAudioProcessor::processBlock(*' \
            "$2" --benchmark_filter="^${name}\$" --benchmark_min_time=2 >/dev/null 2>&1
        awk -v label="$1" -v name="$name" '
            /^summary:/ { total = $2 }
            /^cfn=.*OstrelBrevikAudioProcessor::processBlock\(juce::AudioBuffer<float>/ { wanted = 1; next }
            wanted && /^calls=/ { split($1, c, "="); calls += c[2] }
            { wanted = 0 }
            END { if (calls > 0) printf "%s %s %.0f\n", label, name, total / calls }' "$results".cg
    done
}

for ((round = 1; round <= rounds; ++round)); do
    for label in old new; do
        binary="$old"
        [[ "$label" == new ]] && binary="$new"
        if [[ "$instructions" -eq 1 ]]; then
            instruction_round "$label" "$binary"
        else
            time_round "$label" "$binary"
        fi
    done >>"$results"
done

awk '
    function median(list, n,    sorted, i, j, t) {
        for (i = 1; i <= n; ++i) sorted[i] = list[i]
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
        return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    }
    {
        name = $2
        if (name !~ /channels:/) name = name "/channels:2"
        key = $1 SUBSEP name
        values[key, ++count[key]] = $3
        rows[$1 " " name] = rows[$1 " " name] " " $3
        names[name] = 1
    }
    END {
        for (row in rows) print row ":" rows[row] | "sort"
        close("sort")
        for (name in names) {
            for (label in labels) delete labels[label]
            for (l = 0; l < 2; ++l) {
                label = l ? "new" : "old"
                key = label SUBSEP name
                if (count[key] == 0) continue
                delete list
                for (i = 1; i <= count[key]; ++i) list[i] = values[key, i]
                med[label, name] = median(list, count[key])
            }
        }
        for (name in names)
            if ((("old", name) in med) && (("new", name) in med))
                printf "new / old %s: %.3f\n", name, med["new", name] / med["old", name] | "sort"
        close("sort")
        for (name in names)
            if (name ~ /channels:2/) {
                mono = name; sub(/channels:2/, "channels:1", mono)
                if ((("new", name) in med) && (("new", mono) in med))
                    printf "new stereo / mono %s: %.3f\n", name, med["new", name] / med["new", mono] | "sort"
            }
    }' "$results"
