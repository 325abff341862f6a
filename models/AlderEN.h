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
    using IBert::GetClockOut;
    bool GetClockOut(double& frequency);
    bool SetLinerate(double* rate, bool apply) override;
    bool SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double frequency) override;
    bool SetClockMode(IBERT_CLOCKMODE mode, bool apply) override;
    bool SetDivider(int divider, bool apply) override;
    bool ReApplyConfiguration(unsigned short mask) override;

    // ---- Signalling, coding and FEC

    // ---- Patterns, enables and error insertion
    bool SetTxPattern(int channel, PatternConfig pattern, bool apply) override;
    bool SetRxPattern(int channel, PatternConfig pattern, bool apply) override;
    bool SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool apply) override;
    bool TxEnable(int channel, bool enable) override;
    bool RxEnable(int channel, bool enable) override;
    bool GetTxStatus(int channel, bool* enabled) override;
    bool GetRxStatus(int channel, bool* enabled) override;
    bool StopErrorInsertion(int channel, bool apply) override;
    bool SetErrorInsertion(int channel, ErrorStruct setting, bool apply) override;
    bool SetErrorRate(int channel, double rate, double& obtained, bool apply) override;

    // ---- Noise generator
    bool SetNoiseLinerate(double* rate, bool apply) override;
    bool EnableNoise(int channel, bool enable, bool apply) override;
    bool SetNoiseLevel(int channel, int level, bool apply) override;
    bool SetNoiseTxPattern(int channel, PatternConfig pattern, bool apply) override;
    bool SetNoiseEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) override;
    bool SetNoiseStatus(bool enable, bool apply) override;
    bool SetNoiseBurstRate(int channel, double rate, double& obtained, bool apply) override;

    // ---- Calibration, amplitude and taps

    // ---- Read-back, whole-configuration apply and defaults

private:
    ModelView View() { return ModelView(*this, ModelId::AlderEN); }
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
