#ifndef ZT_MODELS_ALDEREN_H
#define ZT_MODELS_ALDEREN_H

#include "core/IBert.h"
#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

// The noise-generator variant of the AlderE boards (8112 and 8113 whose capability word 26
// is 1), with a shallow loopback.
class AlderEN : public IBert {
public:
    explicit AlderEN(ztconnection* connection);
    AlderEN();
    ~AlderEN() override;

    // ---- Identity and small operations
    bool GetInfo(BoardInfo& info);
    bool WriteAddress(int address, unsigned short* words, int count) override;
    using IBert::GetCDRLock;
    bool GetCDRLock(int channel, int& lock, bool) override;
    bool UseRequestAck() override;

    // ---- Line rate, clocking and re-apply

    // ---- Signalling, coding and FEC

    // ---- Patterns, enables and error insertion

    // ---- Noise generator

    // ---- Calibration, amplitude and taps

    // ---- Read-back, whole-configuration apply and defaults

private:
    ModelView View() { return ModelView(*this, ModelId::AlderEN); }
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
