#ifndef ZT_MODELS_CLASSES_TABLEMODEL_H
#define ZT_MODELS_CLASSES_TABLEMODEL_H

#include "core/IBert.h"
#include "models/ModelTraits.h"
#include "models/ModelView.h"
#include "models/operations/JitterEnable.h"
#include "models/operations/JitterSetters.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// The base of the model classes whose behaviour is read from the model sheet. It overrides every
// operation once and forwards it, with the model's view, to the variant of its topic that the
// model's row names; a group the model lacks names the generic instrument's table, so an absent
// operation answers exactly as the generic instrument does (the members the generic instrument
// lacks answer false, or an empty record, without traffic). A model class on it names its row and
// keeps only what is truly its own.
class TableModel : public IBert {
public:
    ~TableModel() override;

    // ---- Identity and small operations
    bool GetInfo(BoardInfo& info);
    bool WriteAddress(int address, unsigned short* words, int count) override;
    bool GetNimbusState() override;
    bool GetELNStatus() override;
    bool SetMonitorClockChannel(int channel, bool apply) override;
    bool GetCDRLock(int channel, int& lock, bool) override;
    bool GetCDRLock(int channel, bool& locked, bool) override;
    bool ReadHistogramData(int channel, unsigned int* bins) override;
    bool GetVGAgain(int channel, int& gain, bool flag) override;
    bool UseCheckSum() override;
    bool UseRequestAck() override;
    int32_t GetFECTypeBytes() override;
    uint64_t GetDefaultPAM4Availability() override;
    unsigned short GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) override;
    IBERT_PATTERNTYPE GetPatternType(unsigned short code, bool generator) override;

    // ---- Module sideband, daughter card and line interface
    bool SetCMISMode(int mode, bool apply) override;
    bool ReadLPModeandResetL(bool& lpMode, bool& resetL, bool flag) override;
    bool ReadLPModeandResetandModSelLQDD(bool& lpMode, bool& resetL, bool& modSelL, bool flag) override;
    bool GetInsertionCounter(int& counter, bool flag) override;
    bool SetVGAgain(int channel, int enable, int gain, int keepMode, bool apply) override;
    bool SetALBPowerSpot(int spot, int value, bool apply) override;
    bool ReadALBPowerSpot(int spot, int& value, bool flag) override;
    bool ReadEPPS(int& first, int& second, int& third, int& fourth, bool flag) override;
    bool EnableEPPSMonitor(int on, bool flag) override;
    bool EnableCNAloopback(int on, bool flag) override;
    bool ReadCurrent(int& current, bool flag) override;
    bool SetDaughterCardType(IBERT_DAUGHTERCARD_TYPE type, bool apply) override;
    bool RXPreCoder(int channel, bool enable, bool apply) override;
    bool RXExtendedReach(int channel, bool enable, bool apply) override;
    bool TXPreCoder(int channel, bool enable, bool apply) override;
    bool SetLinkTraining(int channel, int* results, LINK_TRAINING_STATUS& status, bool apply) override;
    bool SetLineMode(int mode, bool apply) override;

    // ---- Line rate, clocking and re-apply
    // The line-rate bands' frequency of the pending rate (family one's own query).
    bool GetClockOut(double& frequency);
    bool GetClockOut(double& frequency, bool synthesizer) override;
    bool SetLinerate(double* rate, bool apply) override;
    // Takes an external reference of `frequency` MHz for the line rate `rate`; a model without an
    // LMX2582 reference answers as the hosts' free function does.
    bool SetInputFrequency(double frequency, double rate, bool apply);
    bool SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double frequency) override;
    bool SetClockMode(IBERT_CLOCKMODE mode, bool apply) override;
    bool SetDivider(int divider, bool apply) override;
    bool ReApplyConfiguration(unsigned short mask) override;
    bool SetCDRChannelSource(int channel) override;
    bool SetCDRdivider(int divider) override;

    // ---- Signalling, coding and FEC
    bool SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) override;
    bool SetGrayCoding(bool enable, bool apply) override;
    bool GetGrayCoding(bool* enabled) override;
    bool SetTapsMode(IBERT_TAPSMODE mode, bool apply) override;
    bool SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) override;
    bool SetShallowLoopback(bool enable, bool apply) override;
    bool SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) override;
    bool SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) override;
    bool SetCTLE(int channel, int value, bool apply) override;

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

    // ---- PM and FM jitter injection
    bool EnablePM(int enable, unsigned short value, bool apply) override;
    bool SetPMamplitude(unsigned short amplitude, bool apply) override;
    bool SetPMfrequency(unsigned long frequency, bool apply) override;
    bool EnablePMRJ(int enable, bool apply) override;
    bool SetPMRJamplitude(unsigned short amplitude, bool apply) override;
    bool SetPMPhaseShift(unsigned short shift, bool apply) override;
    bool SetPMPRBBSamplitude(unsigned short amplitude, bool apply) override;
    bool SetPMdataSwing(unsigned short swing, bool apply) override;
    bool SetPMdataPattern(unsigned short pattern, bool apply) override;
    bool EnableFM(int enable, unsigned short value, bool apply) override;
    bool SetFMamplitude(unsigned short amplitude, bool apply) override;
    bool SetFMfrequency(unsigned long frequency, bool apply) override;
    bool EnableFMRJ(int enable, bool apply) override;
    bool SetFMRJamplitude(unsigned short amplitude, bool apply) override;
    bool SetFMShift(unsigned short shift, bool apply) override;
    bool SetPMAmplitudeUI(int channel, double frequency, double amplitudeUi, bool apply) override;

    // ---- Noise in millivolts and jitter in picoseconds through the noise and SJ calibration
    bool SetNoiseAmplitude_mV(int channel, int millivolts, bool apply) override;
    bool SetPMAmplitude_ps(int picoseconds, bool apply) override;
    bool SetFMAmplitude_ps(int picoseconds, bool apply) override;
    bool InitializeNoiseCalibrations(bool forceRead) override;
    bool InitializeJitterCalibrations(bool forceRead) override;
    bool LoadFrequenciesofCalibration(std::vector<unsigned short>& frequencies, bool flag) override;
    int GetCalibrationFrequencyIndex(unsigned long frequency);
    int GetDigitsFromPs(unsigned long frequency, int picoseconds, bool pm, bool strict);
    static int ReturnAmplitudeDigits(double c0, double c1, double c2, double c3, double x);

    // ---- Calibration, amplitude and taps
    bool InitializeCalibrations(bool forceRead) override;
    bool SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool apply) override;
    bool SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool apply) override;
    bool LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) override;
    bool LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) override;
    bool LoadSJCalibrationValues(int channel, std::vector<double>& values, bool secondTable, bool forceRead) override;
    bool LoadNoiseCalibrationValues(int channel, std::vector<double>& values, bool forceRead) override;
    bool LoadFrequenciesofCalibration(int channel, std::vector<unsigned short>& frequencies, bool flag) override;
    bool GetCalibratedValue(int frequency, double lineRate, int code, double* value, bool flag);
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
    bool SetTXOptimization(short* taps) override;
    bool ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) override;
    bool ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) override;

    // ---- Read-back, whole-configuration apply, defaults and configuration files
    bool GetActiveConfig(ConfigurationSettings& config, bool read) override;
    bool SetActiveConfig(ConfigurationSettings config, bool apply) override;
    bool ResetConfigToDefault(bool apply) override;
    bool LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool apply) override;

    // ---- Receiver pattern detection and the BER firmware hand-shake
    bool RXautodetect(int channel, bool apply) override;
    bool ReadBERPerChannel(bool apply) override;
    bool ReadyStartBer(bool* ready) override;
    bool GetEnabledChannels(unsigned short& channels) override;
    bool GetBerFwChannelsFinish(bool apply) override;

protected:
    // The model's own two-argument enable outside the instrument interface, where its row has one.
    bool EnableJitter(JitterSource source, int enable, uint16_t value, EnableForm form);

    // The connection constructor and the default one (no connection), each setting the row's
    // constants; they differ only in the rate threshold the row gives them.
    TableModel(ztconnection* connection, ModelId model);
    explicit TableModel(ModelId model);

    const ModelTraits& Row() const { return Traits(model_); }
    ModelView View() { return ModelView(*this, model_); }

private:
    void SetRowConstants(bool connected);
    // A single-register jitter setting, where the model injects jitter at all.
    bool SetJitter(JitterSetting setting, uint64_t value);
    // A jitter frequency: picked from the model's list where it keeps one, else one register.
    bool SetJitterFrequency(JitterSource source, JitterSetting setting, unsigned long frequency, bool apply);
    // A random-jitter enable: the model's enable row where it has one, else one register.
    bool EnableRandomJitter(JitterSource source, JitterSetting setting, int enable);

    const ModelId model_;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
