#!/bin/bash
# The slow spots of a supermarket's data measured at one and at four times
# the data in one run, printed as a markdown table: time, statements and
# round trips of each. The benchmarks run on a private PostgreSQL started
# here; the second start to the login runs the real program in a network and
# process namespace of its own (root; Xvfb).
#
#   bench/scale-table.sh                  # scales 1 and 4, the second start too
#   SCALES="1" bench/scale-table.sh       # one scale only
#   NO_START=1 bench/scale-table.sh       # without the second start
#   SCALED='BM_T9Keystroke|BM_NewBusinessDay' FIXED= NO_START=1 bench/scale-table.sh
#                                         # some benchmarks only (FIXED empty: none of the fixed ones)
#
# BUILD_DIR names the build (default build); OUT a folder for the raw JSON
# of each run and the logs (default a new temporary folder, kept).
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SCALES=${SCALES:-"1 4"}
OUT=${OUT:-$(mktemp -d /tmp/scale-table.XXXXXX)}
mkdir -p "$OUT"
BENCH="$BUILD_DIR/quilla_bench"
[ -x "$BENCH" ] || { echo "no $BENCH: build first (scripts/build)" >&2; exit 1; }

. scripts/private-postgres -c max_connections=300

# Benchmarks whose data grows with --scale, run at every scale; the others
# (their data is fixed) once.
SCALED=${SCALED-'BM_Scan/|BM_CheckoutLateInTheDay|BM_T9Keystroke|BM_NewBusinessDay|BM_ConsoleStatisticsSixtyDays|BM_ConsoleOpeningMarks|BM_ProductListOf30000|BM_Checkout/|BM_NewDayClearsOpenLines'}
FIXED=${FIXED-'BM_ConfirmToSettled|BM_ReplayProductChanges|BM_ImportProductSheet|BM_TickRefundLine|BM_WholeRefundOf10LineBill'}
for s in $SCALES; do
  echo "scale $s ..." >&2
  "$BENCH" --scale="$s" --benchmark_filter="$SCALED" --benchmark_out="$OUT/scale$s.json" --benchmark_out_format=json \
    >"$OUT/scale$s.log" 2>&1 || echo "scale $s: the benchmarks failed (see $OUT/scale$s.log)" >&2
done
if [ -n "$FIXED" ]; then
  echo "fixed data ..." >&2
  "$BENCH" --benchmark_filter="$FIXED" --benchmark_out="$OUT/fixed.json" --benchmark_out_format=json >"$OUT/fixed.log" 2>&1 ||
    echo "fixed data: the benchmarks failed (see $OUT/fixed.log)" >&2
fi

if [ -z "$NO_START" ]; then
  echo "second start ..." >&2
  QUILLA_E2E_BIN="$BUILD_DIR" QUILLA_STARTS=${QUILLA_STARTS:-7} unshare --net --pid --fork --mount-proc --kill-child \
    python3 tests/e2e/run.py --one second_start bench/second_start.py "$OUT/second-start" >"$OUT/second-start.log" 2>&1 ||
    echo "second start failed (see $OUT/second-start.log)" >&2
fi

python3 - "$OUT" $SCALES <<'EOF'
import json, os, re, sys
out, scales = sys.argv[1], sys.argv[2:]

def load(name):
    try:
        with open(os.path.join(out, name)) as f:
            return {b['name']: b for b in json.load(f)['benchmarks']}
    except (OSError, ValueError, KeyError):
        return {}

runs = {s: load('scale%s.json' % s) for s in scales}
fixed = load('fixed.json')

def find(results, pattern):
    for name, b in results.items():
        if re.search(pattern, name):
            return b
    return None

def ms(b):
    """The time of one run in ms: the median the bench reports, or its mean."""
    if 'median_ms' in b:
        return '%.1f ms (p95 %.1f)' % (b['median_ms'], b['p95_ms'])
    scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[b.get('time_unit', 'ns')]
    return '%.0f ms' % (b['real_time'] * scale)

def counts(b):
    st, rt = b.get('statements'), b.get('round_trips')
    if st is None:
        return '–'
    return '%g / %g' % (round(st, 1), round(rt, 1))

def replay(b):
    return '%.0f changes/s' % b['changes_per_s'], '%g / %g per change' % (
        round(b['statements_per_change'], 2), round(b['round_trips_per_change'], 2))

items = [
    ('T9 keystroke (rare pattern)', 'BM_T9Keystroke', True),
    ("New business day: the previous day's statistics", 'BM_NewBusinessDay', True),
    ('Console statistics, 60 days', 'BM_ConsoleStatisticsSixtyDays', True),
    ('Console opening (stocktake marks)', 'BM_ConsoleOpeningMarks', True),
    ('Product list', 'BM_ProductListOf30000', True),
    ('Scan (code box Enter)', 'BM_Scan/', True),
    ('Checkout of 10 lines (bill-number draw)', 'BM_Checkout/', True),
    ('Checkout of 10 lines at the end of a busy day', 'BM_CheckoutLateInTheDay', True),
    ('Confirm to settled, 10 lines', 'BM_ConfirmToSettled', False),
    ('New day: open lines cleared', 'BM_NewDayClearsOpenLines', True),
    ('Import of a 10,000-row product sheet', 'BM_ImportProductSheet', False),
    ('Refund: tick a line', 'BM_TickRefundLine', False),
    ('Refund of 10 lines, stock put back', 'BM_WholeRefundOf10LineBill', False),
]
head = '| Item | ' + ' | '.join('%sx time | %sx statements / round trips' % (s, s) for s in scales) + ' |'
print(head)
print('|' + '---|' * (1 + 2 * len(scales)))
for title, pattern, scaled in items:
    cells = []
    for s in scales:
        b = find(runs[s] if scaled else fixed, pattern)
        if b is None or b.get('error_occurred'):
            cells += ['failed' if b else 'not run', '']
        else:
            cells += [ms(b) + ('' if scaled else ' (fixed data)'), counts(b)]
    print('| %s | %s |' % (title, ' | '.join(cells)))
    if pattern == 'BM_ConsoleStatisticsSixtyDays':
        # 统计 on one page: the total and the lists of that page
        for page in ('bills', 'ranking', 'chart', 'stock', 'members', 'shifts', 'payments'):
            cells = []
            for s in scales:
                b = find(runs[s], pattern)
                if b is None or b.get('error_occurred') or 'page_%s_ms' % page not in b:
                    cells += ['not run', '']
                else:
                    cells += ['%.0f ms' % b['page_%s_ms' % page], '%g' % round(b['page_%s_statements' % page], 1)]
            print('| &nbsp;&nbsp;统计 on the %s page | %s |' % (page, ' | '.join(cells)))
    if pattern == 'BM_NewBusinessDay':
        cells = []
        for s in scales:
            b = find(runs[s], pattern)
            if b is None or b.get('error_occurred') or 'ranking_ms' not in b:
                cells += ['not run', '']
            else:
                cells += ['%.0f ms' % b['ranking_ms'], '']
        print('| &nbsp;&nbsp;of which the sales ranking | %s |' % ' | '.join(cells))
for delay in ('0', '20'):
    b = find(fixed, r'BM_ReplayProductChanges/\d+/%s/' % delay) or find(fixed, r'BM_ReplayProductChanges/\d+/%s$' % delay)
    title = 'Replay of product changes, %s ms added per round trip' % delay
    if b is None or b.get('error_occurred') or 'changes_per_s' not in b:
        print('| %s | %s |' % (title, ' | '.join(['not run', ''] * len(scales))))
    else:
        rate, per = replay(b)
        print('| %s | %s |' % (title, ' | '.join([rate + ' (fixed data)', per] * len(scales))))
start = None
try:
    for line in open(os.path.join(out, 'second-start.log')):
        m = re.search(r'second start to login: (median [\d.]+ s, best [\d.]+ s, worst [\d.]+ s over \d+ starts)', line)
        if m:
            start = m.group(1)
except OSError:
    pass
print('| Second start to the login (empty shop) | %s |' % ' | '.join([start or 'not run', ''] * len(scales)))
EOF
echo "raw results in $OUT" >&2
