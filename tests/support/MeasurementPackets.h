#ifndef ZT_TESTS_MEASUREMENTPACKETS_H
#define ZT_TESTS_MEASUREMENTPACKETS_H

// The simulated instrument's packet and record encoder, for tests that craft packets directly.
#include "sim/SimPackets.h"

namespace zttest {
using namespace ztsim;
} // namespace zttest

#endif
