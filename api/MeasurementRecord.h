#ifndef ZT_API_MEASUREMENTRECORD_H
#define ZT_API_MEASUREMENTRECORD_H

#include "api/Instance.h"
#include "api/Logging.h"
#include "core/MeasurementsData.h"

namespace ZT {
namespace api {

// Turns the instrument's snapshots into the host's records, field by field: only what a snapshot
// carries is written. What the conversion asks of the instrument object (the Nimbus front end,
// the FEC link each channel reports for) comes from the hand-off state the capture read with the
// API mutex held; converting takes no lock, so it never competes with a capture.
class MeasurementConverter {
public:
    MeasurementConverter(const CallSite& site, const HandOffState& state);

    void Convert(const BertAcquisitionManager::MeasurementsData& from, ::MeasurementsData& to) const;

private:
    // The link entry `channel` reports for, -1 for none; logged as the instrument call it stands for.
    int FecModeLink(int channel) const;

    CallSite site_;
    HandOffState state_;
};

} // namespace api
} // namespace ZT

#endif
