// BenchBoost.cpp: where the benchmarks that compare against Boost libraries send the libraries' throws. Why:
// the programs build without exceptions, so a Boost library calls this instead of throwing; the benchmarks
// never give it cause to.
#include <boost/assert/source_location.hpp>

#include <cstdlib>
#include <exception>

namespace boost {
void throw_exception(const std::exception&) {
    abort();
}
// The form the libraries call with the place of the throw (Boost.Geometry's overlays).
void throw_exception(const std::exception&, const boost::source_location&) {
    abort();
}
} // namespace boost
