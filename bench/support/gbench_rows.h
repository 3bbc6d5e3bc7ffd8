// Google Benchmark programs in `make bench`'s table: the console output as usual, then one row for
// each benchmark, its median over repeated runs. A benchmark in process has no peer process, so
// the row names none unless the program gives a peer's row itself.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "support/measure.h"

namespace bench {

class RowReporter : public benchmark::ConsoleReporter {
 public:
  RowReporter() : ConsoleReporter(OO_Tabular) {}  // no colours: a row must start its line
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && medians_.count(name) && medians_[name].run_type == Run::RT_Aggregate)
        continue;
      if (!medians_.count(name)) order_.push_back(name);
      medians_[name] = run;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const std::string& name : order_) {
      const Run& run = medians_[name];
      const std::string time = format("%.3f ", run.GetAdjustedRealTime()) + benchmark::GetTimeUnitString(run.time_unit);
      printRow(name, time, "none", 0, "none set");
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, Run> medians_;
};

// Initialize with five repetitions a benchmark (aggregates only), unless the command line says otherwise.
inline void initializeRepeated(int* argc, char** argv, std::vector<char*>& storage) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  storage.assign(argv, argv + *argc);
  storage.insert(storage.begin() + 1, {repetitions, aggregatesOnly});
  storage.push_back(nullptr);
  *argc += 2;
  benchmark::Initialize(argc, storage.data());
}

// What BENCHMARK_MAIN does, with the rows.
inline int runWithRows(int argc, char** argv) {
  std::vector<char*> args;
  initializeRepeated(&argc, argv, args);
  RowReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
