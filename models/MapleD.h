#ifndef ZT_MODELS_MAPLED_H
#define ZT_MODELS_MAPLED_H

#include "core/IBert.h"
#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8111) with the D pattern codes, calibration modes 0 and 2
// and AFE trim.
class MapleD : public IBert {
public:
    explicit MapleD(ztconnection* connection);
    MapleD();
    ~MapleD() override;

    // ---- Identity and small operations
    bool GetInfo(BoardInfo& info);
    bool WriteAddress(int address, unsigned short* words, int count) override;
    using IBert::GetCDRLock;
    bool GetCDRLock(int channel, int& lock, bool) override;
    unsigned short GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) override;
    IBERT_PATTERNTYPE GetPatternType(unsigned short code, bool generator) override;
    uint64_t GetDefaultPAM4Availability() override;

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

    // ---- Calibration, amplitude and taps

    // ---- Read-back, whole-configuration apply and defaults

private:
    ModelView View() { return ModelView(*this, ModelId::MapleD); }
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
