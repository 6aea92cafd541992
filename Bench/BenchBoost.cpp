// BenchBoost.cpp: where the benchmarks that compare against Boost libraries send the libraries' throws. Why:
// the programs build without exceptions, so a Boost library calls this instead of throwing; the benchmarks
// never give it cause to.
#include <cstdlib>
#include <exception>

namespace boost {
void throw_exception(const std::exception&) {
    abort();
}
} // namespace boost
