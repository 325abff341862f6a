#ifndef ZT_TESTS_PROBEBERT_H
#define ZT_TESTS_PROBEBERT_H

#include "core/IBert.h"

namespace zttest {

// The generic instrument with its protected state opened to the tests.
class ProbeBert : public ZT::BertAcquisitionManager::IBert {
public:
    using IBert::IBert;
    using IBert::CheckChannel;
    using IBert::activeConfig;
    using IBert::boardInformation;
    using IBert::calibrationCoefficients;
    using IBert::calibrationDate;
    using IBert::calibrationLoaded;
    using IBert::calibrationValid;
    using IBert::calibrationVersion;
    using IBert::errorStatus;
    using IBert::fwOptionWords;
    using IBert::fwOptionsValid;
    using IBert::initializationStatus;
    using IBert::instanceName;
    using IBert::numberOfChannels;
    using IBert::numberOfFECLinks;
    using IBert::optimalSettings;
    using IBert::pendingConfig;
    using IBert::scratchBuffer;
    using IBert::sjCalibration;
};

} // namespace zttest

#endif
