// The S-parameter reader given any text, in both of its forms: no crash or sanitizer finding; an
// accepted text gives finite, non-negative frequencies and finite values; a refused one leaves
// the caller's map exactly as it was.
#include "emulation/TXEmulation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ZT::BertAcquisitionManager::S21Table;
using ZT::BertAcquisitionManager::TXEmulation;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

void ReadAndCheck(const std::string& text, bool columnForm) {
    const S21Table before{{42.0, {1.0, -1.0}}, {7.0, {0.5, 0.25}}};
    S21Table table = before;
    if (TXEmulation::ParseS21(text, table, columnForm)) {
        for (const auto& entry : table) {
            Check(std::isfinite(entry.first) && entry.first >= 0.0, "frequency not finite or negative");
            Check(std::isfinite(entry.second.real()) && std::isfinite(entry.second.imag()), "value not finite");
        }
    } else {
        Check(table == before, "a refused text changed the map");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadAndCheck(text, false);
    ReadAndCheck(text, true);
    return 0;
}
