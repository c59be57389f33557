// Runs the registered benchmarks and prints, after them, how each measured
// time compares with its baseline from the same run. Run with
// --benchmark_repetitions=3 (and, for a short listing,
// --benchmark_report_aggregates_only=true) and the ratios are those of the
// medians of the three runs; without repetitions, of the one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zorbel_bench {

// Takes `flag` out of the command line, where Google Benchmark would refuse
// it; whether it was there.
inline bool takeFlag(int& argc, char** argv, const char* flag) {
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

struct Target {
    std::string measured;
    std::string baseline;
    double atMost;  // the ratio measured / baseline that is good enough; 0: none set
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians_[name] = r.real_accumulated_time / static_cast<double>(r.iterations);
            } else if (r.run_type == Run::RT_Iteration) {
                times_[name] = r.real_accumulated_time / static_cast<double>(r.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints one line per target; gives the number of targets missed.
    int printRatios(const std::vector<Target>& targets) const {
        int missed = 0;
        // The medians of repeated runs where there are any, else the one run.
        std::map<std::string, double> times = times_;
        for (const auto& [name, t] : medians_) times[name] = t;
        std::printf("\n%-44s %-44s %7s %7s%s\n", "measured", "baseline", "ratio", "target",
                    medians_.empty() ? "" : "  (medians)");
        for (const auto& t : targets) {
            auto m = times.find(t.measured), b = times.find(t.baseline);
            if (m == times.end() || b == times.end() || b->second <= 0) continue;  // filtered out
            double ratio = m->second / b->second;
            if (t.atMost <= 0) {
                std::printf("%-44s %-44s %7.2f %7s\n", t.measured.c_str(), t.baseline.c_str(), ratio, "-");
                continue;
            }
            bool ok = ratio <= t.atMost;
            if (!ok) ++missed;
            std::printf("%-44s %-44s %7.2f %7.2f  %s\n", t.measured.c_str(), t.baseline.c_str(), ratio, t.atMost,
                        ok ? "ok" : "MISSED");
        }
        return missed;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

// Initializes Google Benchmark, runs what is registered, prints the ratios.
inline int runWithRatios(int argc, char** argv, const std::vector<Target>& targets) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(targets);
    benchmark::Shutdown();
    return 0;
}

}  // namespace zorbel_bench
