#ifndef ZT_MODELS_CLASSES_MAPLEEN_H
#define ZT_MODELS_CLASSES_MAPLEEN_H

#include "models/classes/TableModel.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8116) with an LMX2582 and an Si5346 synthesizer, noise and
// jitter amplitudes in millivolts and picoseconds.
class MapleEN : public TableModel {
public:
    explicit MapleEN(ztconnection* connection);
    MapleEN();
    ~MapleEN() override;
};

// A new vector holding copies of the `count` values; empty for none (or no values at all).
// Throws std::length_error for a count beyond what a vector can hold.
std::vector<double> ArrayToVector(double* values, unsigned long count);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
