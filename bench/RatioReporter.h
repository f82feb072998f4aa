#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

/** The console report, then tables that set the runs' figures against one another. Each run's time
    is kept by benchmark and arguments (the parts of its name before and after the first '/'); the
    time unit is nanoseconds per iteration, one iteration one block.
*/
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    /** Prints the tables after the console report, from figures read through nsPerFrame. */
    using Tables = std::function<void (const RatioReporter&)>;

    explicit RatioReporter (Tables tablesToPrint) : tables (std::move (tablesToPrint)) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
                continue;

            const auto name = run.benchmark_name();
            const auto slash = name.find ('/');
            figures[name.substr (0, slash)][name.substr (slash + 1)] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        tables (*this);
    }

    /** The time per frame of a run over blocks of the given size, or 0 when it did not run. */
    double nsPerFrame (const std::string& benchmark, const std::string& arguments, int block) const
    {
        const auto table = figures.find (benchmark);
        if (table == figures.end())
            return 0.0;

        const auto found = table->second.find (arguments);
        return found != table->second.end() && found->second > 0.0 ? found->second / block : 0.0;
    }

private:
    Tables tables;
    std::map<std::string, std::map<std::string, double>> figures;
};
