// SetResponse + ValidateResponses on the printer's answer to the largest page query (Menu
// Settings, 39 rows): the work an exchange does on every answer it reads. Goal: under 50 us.

#include "platform/AnsiText.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlJob.h"
#include "toolbox/pjl/tests/PjlAnswerText.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace vn {
namespace {

void parseAndValidate(benchmark::State &state)
{
    const PjlQueryTable table = PageQueryTables::menuSettings();
    const QString answer = testing_pjl::answerFor(table);
    PjlJob job;
    job.Build(table.joinedCommands());
    for (auto _ : state) {
        const bool complete = job.SetResponse(answer, true);
        const bool valid = ValidateResponses(job.Responses(), table);
        if (!complete || !valid) {
            state.SkipWithError("the answer does not satisfy the table");
            break;
        }
        benchmark::DoNotOptimize(job.Responses().size());
    }
    state.counters["rows"] = double(table.size());
    state.counters["pairs"] = double(job.Responses().size());
    state.counters["chars"] = double(answer.size());
}
BENCHMARK(parseAndValidate)->Unit(benchmark::kMicrosecond);

// The same with the conversion from the ANSI bytes the status monitor hands over.
void convertParseAndValidate(benchmark::State &state)
{
    const PjlQueryTable table = PageQueryTables::menuSettings();
    const AnsiCodePage &ansi = AnsiCodePage::system();
    const std::string bytes = ansi.fromQString(testing_pjl::answerFor(table));
    PjlJob job;
    for (auto _ : state) {
        const bool complete = job.SetResponse(ansi.toQString(bytes), true);
        const bool valid = ValidateResponses(job.Responses(), table);
        if (!complete || !valid) {
            state.SkipWithError("the answer does not satisfy the table");
            break;
        }
        benchmark::DoNotOptimize(job.Responses().size());
    }
}
BENCHMARK(convertParseAndValidate)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vn
