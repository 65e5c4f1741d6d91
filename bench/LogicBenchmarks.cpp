// The hot functions of the logic on a file of 20,000 workstations (3 MB):
// decode, split, scan, the two output texts, encode, a whole read, and the
// reading path in pieces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include "WorkstationFiles.h"
#include "logic/BindingFormats.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

namespace wksbind::bench {
namespace {

// Registers Google Benchmark runs over cached inputs that feed one another: FileBytes gives the
// raw files, Text widens the ASCII one to UTF-16, and Bindings scans that text. Each input is
// built on first use and kept until the program ends. Benchmarks registered with an Arg hand that
// number to a CodePage object before their loop. The timed loop repeats one call, and the rate is
// set after it from the input's size.
constexpr unsigned kWorkstations = 20000;

// The first call builds all three files, whichever encoding is asked for; later calls only pick
// one. The returned reference stays valid for the rest of the run.
const std::string& FileBytes(Encoding encoding) {
    static const std::string ascii = MakeWorkstationFile(kWorkstations, Encoding::Ascii);
    static const std::string gbk = MakeWorkstationFile(kWorkstations, Encoding::Gbk);
    static const std::string utf8 = MakeWorkstationFile(kWorkstations, Encoding::Utf8);
    return encoding == Encoding::Gbk ? gbk : encoding == Encoding::Utf8 ? utf8 : ascii;
}

const std::u16string& Text() {
    // ASCII bytes are also valid UTF-8, so this conversion gives one UTF-16 unit for each byte of
    // the file.
    static const std::u16string text = Utf8ToUtf16(FileBytes(Encoding::Ascii));
    return text;
}

const Lines& Bindings() {
    static const Lines bindings = ScanWorkstationText(Text());
    return bindings;
}

// Makes the benchmark's code page (its first argument) stand for the ANSI one.
class CodePage {
  public:
    explicit CodePage(const benchmark::State& state) {
        platform::OverrideAnsiCodePage(state.range(0));
    }
    // The destructor sets 0 and does not bring back an earlier override, so two of these objects
    // must not be nested.
    ~CodePage() { platform::OverrideAnsiCodePage(0); }
};

void BM_DecodeText(benchmark::State& state, Encoding encoding) {
    const CodePage codePage(state);
    const std::string& bytes = FileBytes(encoding);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeText(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// The ASCII file is the same for all three code pages, so these runs decode identical bytes.
BENCHMARK_CAPTURE(BM_DecodeText, ascii, Encoding::Ascii)->Arg(1252)->Arg(936)->Arg(65001);
BENCHMARK_CAPTURE(BM_DecodeText, gbk, Encoding::Gbk)->Arg(936);
BENCHMARK_CAPTURE(BM_DecodeText, utf8_mark, Encoding::Utf8)->Arg(936);

void BM_SplitLines(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SplitLines(Text()));
    // The rate counts UTF-16 bytes, two for each unit, so it is twice what the ASCII file's own
    // size would give.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size() * 2));
}
BENCHMARK(BM_SplitLines);

void BM_ScanWorkstationText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ScanWorkstationText(Text()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size() * 2));
}
BENCHMARK(BM_ScanWorkstationText);

void BM_BuildArpScript(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BuildArpScript(Bindings()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Bindings().size()));
}
BENCHMARK(BM_BuildArpScript);

void BM_BuildRouterList(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BuildRouterList(Bindings()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Bindings().size()));
}
BENCHMARK(BM_BuildRouterList);

void BM_EncodeTextFile(benchmark::State& state) {
    const CodePage codePage(state);
    // Built once before the loop and shared by the three code page runs, which keeps building the
    // script out of the encoding time.
    static const Lines script = BuildArpScript(Bindings());
    for (auto _ : state) benchmark::DoNotOptimize(EncodeTextFile(script));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_EncodeTextFile)->Arg(1252)->Arg(936)->Arg(65001);

void BM_ReadWorkstationFile(benchmark::State& state) {
    const CodePage codePage(state);
    const std::string path = "wksbind-bench-" + std::to_string(state.range(0)) + ".ini";
    // The temporary stream is flushed and closed at the end of this statement, before the first
    // read. Binary mode keeps CR LF from becoming CR CR LF on Windows.
    std::ofstream(path, std::ios::binary) << FileBytes(Encoding::Ascii);
    const std::u16string widePath = Utf8ToUtf16(path);
    for (auto _ : state) benchmark::DoNotOptimize(ReadWorkstationFile(widePath));
    std::remove(path.c_str());
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * FileBytes(Encoding::Ascii).size()));
}
BENCHMARK(BM_ReadWorkstationFile)->Arg(1252)->Arg(936)->Arg(65001);

// The reading path of wksbind-cli: the file read, decoded and scanned in
// pieces, each binding only counted.
void BM_ForEachBindingInFile(benchmark::State& state, Encoding encoding) {
    const CodePage codePage(state);
    // The ascii, gbk and utf8_mark runs on 936 share this name. That works because they run one
    // after another, and each writes the file anew and removes it afterwards.
    const std::string path = "wksbind-bench-stream-" + std::to_string(state.range(0)) + ".ini";
    std::ofstream(path, std::ios::binary) << FileBytes(encoding);
    const std::u16string widePath = Utf8ToUtf16(path);
    size_t count = 0;
    for (auto _ : state) {
        ForEachBindingInFile(widePath, [&](std::u16string_view, std::u16string_view) { ++count; });
    }
    // The count adds up over all iterations; using it here keeps the callback's work from being
    // optimized away.
    benchmark::DoNotOptimize(count);
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes(encoding).size()));
}
BENCHMARK_CAPTURE(BM_ForEachBindingInFile, ascii, Encoding::Ascii)
    ->Arg(1252)
    ->Arg(936)
    ->Arg(65001)
    ->Arg(500);
BENCHMARK_CAPTURE(BM_ForEachBindingInFile, gbk, Encoding::Gbk)->Arg(936);
BENCHMARK_CAPTURE(BM_ForEachBindingInFile, utf8_mark, Encoding::Utf8)->Arg(936);

}  // namespace
}  // namespace wksbind::bench

BENCHMARK_MAIN();
