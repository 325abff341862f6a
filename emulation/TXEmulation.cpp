#include "core/IBert.h"

// Transmitter emulation taps from a channel loss or an S-parameter file. Channel emulation is
// not part of this build: both operations refuse like any unsupported operation.

namespace ZT {
namespace BertAcquisitionManager {

bool IBert::GetTapsFromLossAtNyquist(int*, double) { return Refuse(); }
bool IBert::GetTapsFromSParams(int*, char*) { return Refuse(); }

} // namespace BertAcquisitionManager
} // namespace ZT
