#ifndef ZT_MODELS_CLASSES_MAPLEE_H
#define ZT_MODELS_CLASSES_MAPLEE_H

#include "core/IBert.h"
#include "models/ModelView.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8115) with two FEC links, a receiver gain read-out and a
// configuration-file loader.
class MapleE : public IBert {
public:
    explicit MapleE(ztconnection* connection);
    MapleE();
    ~MapleE() override;

    // ---- Identity and small operations
    bool GetInfo(BoardInfo& info);
    bool WriteAddress(int address, unsigned short* words, int count) override;
    using IBert::GetCDRLock;
    bool GetCDRLock(int channel, int& lock, bool) override;
    bool GetVGAgain(int channel, int& gain, bool) override;

    // ---- Line rate, clocking and re-apply
    using IBert::GetClockOut;
    bool GetClockOut(double& frequency);
    bool SetLinerate(double* rate, bool apply) override;
    bool SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double frequency) override;
    bool SetClockMode(IBERT_CLOCKMODE mode, bool apply) override;
    bool SetDivider(int divider, bool apply) override;
    // Its own re-apply; the virtual one keeps refusing. `settle` changes nothing.
    using IBert::ReApplyConfiguration;
    bool ReApplyConfiguration(unsigned short mask, unsigned short settle);

    // ---- Signalling, coding and FEC
    bool SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) override;
    bool SetGrayCoding(bool enable, bool apply) override;
    bool GetGrayCoding(bool* enabled) override;
    bool SetTapsMode(IBERT_TAPSMODE mode, bool apply) override;
    bool SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) override;
    bool SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) override;
    bool SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) override;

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
    bool InitializeCalibrations(bool forceRead) override;
    bool SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool apply) override;
    bool SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool apply) override;
    bool LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) override;
    bool LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) override;
    int32_t CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) override;
    using IBert::CalculateFFETaps;
    AdvancedAmplitude CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode);
    static int ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                            double tolerance);
    bool SaveApproximateAmplitude(int channel, int amplitude);
    bool SetMainTap(int channel, int value, bool apply) override;
    bool SetPostEmphasis(int channel, int value, bool apply) override;
    bool SetPreEmphasis(int channel, int value, bool apply) override;
    bool SetInnerEyeLevel(int channel, int value, bool apply) override;
    bool SetOutterEyeLevel(int channel, int value, bool apply) override;
    bool SetScalingLevel(int channel, int value, bool apply) override;
    bool SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool apply);
    bool SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) override;
    bool SetAmplitude(int channel, int amplitude, bool apply) override;
    bool ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) override;
    bool ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) override;

    // ---- Read-back, whole-configuration apply and defaults
    bool GetActiveConfig(ConfigurationSettings& config, bool read) override;
    bool SetActiveConfig(ConfigurationSettings config, bool apply) override;
    bool ResetConfigToDefault(bool apply) override;
    bool LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool apply) override;

private:
    ModelView View() { return ModelView(*this, ModelId::MapleE); }
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
