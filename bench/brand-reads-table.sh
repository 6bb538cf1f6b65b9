#!/bin/bash
# The brand's reads (bench/BrandReadsBench.cpp) at 10,000, 100,000 and
# 1,000,000 cards of 200 stores, on a private PostgreSQL started here,
# printed as a markdown table: for each read the rows it gave, the rows its
# plans read (every table, the cards among them) and its time, size by size.
# It takes a while: the million cards and ten million movements are made
# first (about 10 minutes on 8 cores).
#
#   bench/brand-reads-table.sh
#
# BUILD_DIR names the build (default build); OUT a folder for the raw JSON
# and the log (default a new temporary folder, kept).
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=${OUT:-$(mktemp -d /tmp/brand-reads.XXXXXX)}
mkdir -p "$OUT"
BENCH="$BUILD_DIR/quilla_bench"
[ -x "$BENCH" ] || { echo "no $BENCH: build first (scripts/build)" >&2; exit 1; }

. scripts/private-postgres -c max_connections=50 -c shared_buffers=1GB -c max_wal_size=8GB

"$BENCH" --benchmark_filter='BM_BrandRead' --benchmark_out="$OUT/brand-reads.json" --benchmark_out_format=json \
  >"$OUT/brand-reads.log" 2>&1 || { echo "the benchmark failed (see $OUT/brand-reads.log)" >&2; exit 1; }

python3 - "$OUT/brand-reads.json" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))['benchmarks'] if b.get('run_type', 'iteration') == 'iteration']
sizes, reads, cell = [], [], {}
for b in runs:
    size, read = b['label'].split(' cards: ', 1)
    size = int(size)
    if size not in sizes: sizes.append(size)
    if read not in reads: reads.append(read)
    ms = b['real_time'] if b.get('time_unit') == 'ms' else b['real_time'] / 1e6
    cell[(read, size)] = '%d / %d (%d) / %.2f ms' % (b['returned'], b['rows_read'], b['cards_read'], ms)
print('rows given / rows read (cards among them) / time\n')
print('| read | ' + ' | '.join('%s cards' % format(s, ',') for s in sizes) + ' |')
print('|---|' + '---|' * len(sizes))
for r in reads:
    print('| %s | ' % r + ' | '.join(cell.get((r, s), '') for s in sizes) + ' |')
PY
echo "raw results: $OUT" >&2
