#pragma once
// Runs a program to its end, as tests need it for tools like pdftotext:
// started with posix_spawn (a threaded test program must not fork), its
// standard output and error into `output_file`, waited for with a bound.
#include <chrono>
#include <string>
#include <vector>

namespace korvane::test {

// The exit status; -1 when it could not start, was killed or ran past the
// bound (it is killed then).
int RunProgram(const std::vector<std::string>& argv, const std::string& output_file,
               std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace korvane::test
