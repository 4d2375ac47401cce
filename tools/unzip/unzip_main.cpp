// unzip.exe for the Windows build: exactly the command lines the package scripts write,
//   unzip.exe -zq ZIP | unzip.exe -Z1 ZIP | unzip.exe -P PASSWORD -tq ZIP
// with Info-ZIP unzip's exit codes. Output goes through the text-mode standard output, so
// lines end in CR LF as Windows programs write them.
#include "tools/common/tool_main.h"
#include "tools/unzip/zip_commands.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    const auto words = tools::Utf8Arguments(argc, argv);
    tools::UnzipOutcome outcome;
    if (words && words->size() == 3 && (*words)[1] == "-zq") {
        outcome = tools::PrintComment((*words)[2]);
    } else if (words && words->size() == 3 && (*words)[1] == "-Z1") {
        outcome = tools::ListNames((*words)[2]);
    } else if (words && words->size() == 5 && (*words)[1] == "-P" && (*words)[3] == "-tq") {
        outcome = tools::TestMembers((*words)[4], (*words)[2]);
    } else {
        std::fputs("usage: unzip.exe -zq ZIP | -Z1 ZIP | -P PASSWORD -tq ZIP\n", stderr);
        return tools::kUnzipBadOptions;
    }
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    if (!outcome.message.empty()) {
        std::fputs(outcome.message.c_str(), stderr);
        if (outcome.message.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
    return std::fflush(stdout) == 0 ? outcome.exitCode : tools::kUnzipError;
}
