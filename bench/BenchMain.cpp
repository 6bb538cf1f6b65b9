// Benchmark main: a Qt application on the offscreen platform, then every
// registered benchmark. Each benchmark makes its own database on the private
// test server (tests/support/TestDb.h).
#include <QApplication>
#include <QFont>
#include <benchmark/benchmark.h>

#include "support/TestDb.h"

int main(int argc, char **argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    // --scale=N: the supermarket data times N (bench/SupermarketBench.cpp).
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--scale=", 8) != 0) continue;
        qputenv("QUILLA_BENCH_SCALE", QByteArray(argv[i] + 8));
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testdb::Shutdown();
    return 0;
}
