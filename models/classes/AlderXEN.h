#ifndef ZT_MODELS_CLASSES_ALDERXEN_H
#define ZT_MODELS_CLASSES_ALDERXEN_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Four-channel instrument (board 8119) with two FEC links, an LMX2582 and an Si5346 synthesizer,
// noise and jitter amplitudes in millivolts and picoseconds.
class AlderXEN : public TableModel {
public:
    explicit AlderXEN(ztconnection* connection);
    AlderXEN();
    ~AlderXEN() override;

    // The LMX2582 at the line-rate table's output for the pending rate, or ten times it while
    // jitter is injected; true when the transfer went through.
    bool SetTI(bool timesTen);

    // PM and FM sinusoidal jitter on or off in the board's own form, for its line-rate change;
    // the instrument interface's forms refuse them here. The apply flag changes nothing.
    using TableModel::EnablePM;
    using TableModel::EnableFM;
    bool EnablePM(int enable, bool apply);
    bool EnableFM(int enable, bool apply);
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
