#ifndef ZT_API_MEASUREMENTRECORD_H
#define ZT_API_MEASUREMENTRECORD_H

#include "api/Instance.h"
#include "api/Logging.h"
#include "core/MeasurementsData.h"

namespace ZT {
namespace api {

// Turns the instrument's snapshots into the host's records, field by field: only what a snapshot
// carries is written. Each call into the instrument object takes the API mutex around that call.
class MeasurementConverter {
public:
    MeasurementConverter(ztbertmgr& instance, const CallSite& site, bool pam4);

    void Convert(const BertAcquisitionManager::MeasurementsData& from, ::MeasurementsData& to);

private:
    bool NimbusStatus();
    int FecModeLink(int channel);

    ztbertmgr& instance_;
    CallSite site_;
    bool pam4_;
};

} // namespace api
} // namespace ZT

#endif
