/*
 * Declares the base that every model class stands on. Its one data member is the model id, fixed
 * at construction. Instance calls build a ModelView with View() and, for group members, look up
 * the model's row with Row(). They then pass both, with the caller's arguments, to a group object
 * the row points at or to a free Body function from the operations headers. Nothing is cached, so
 * each result is the forwarded call's. Overrides whose bool flag has no name drop it before
 * forwarding.
 */
#ifndef ZT_MODELS_CLASSES_TABLEMODEL_H
#define ZT_MODELS_CLASSES_TABLEMODEL_H

#include "core/IBert.h"
#include "models/ModelView.h"
#include "models/OperationGroups.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ApplyToAll.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/ErrorInsertion.h"
#include "models/operations/FecModeSelection.h"
#include "models/operations/JitterSetters.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/ModelQueries.h"
#include "models/operations/PhysicalAmplitudes.h"
#include "models/operations/ReApplyWriter.h"
#include "models/operations/ReadBackDecoder.h"
#include "models/operations/SignallingModes.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// The base of the model classes: every operation forwards, with the model's view, to the variant
// its row in the model sheet names; an absent group answers as the generic instrument does (false
// or an empty record, without traffic, where it has no such member). A model class on it names its
// row and keeps only what is truly its own.
class TableModel : public IBert {
public:
    ~TableModel() override;
    // ---- Identity and small operations
    bool GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }
    // No check of address, pointer or count happens in this layer; they reach WriteWords as given.
    bool WriteAddress(int address, unsigned short* words, int count) override {
        return WriteWords(View(), address, words, count);
    }
    bool GetNimbusState() override { return Row().readiness->getNimbusState(View()); }
    // Unlike its neighbour, this goes to a free body rather than to a row group.
    bool GetELNStatus() override { return GetELNStatusBody(View()); }
    // Each group member gets the view first, then the caller's arguments in the interface's order.
    bool SetMonitorClockChannel(int channel, bool apply) override {
        return Row().monitorClock->setMonitorClockChannel(View(), channel, apply);
    }
    // The two overloads differ only in the output type: the int form takes the lock byte and the
    // bool form a single lock flag, each from a different receiver-query member.
    bool GetCDRLock(int channel, int& lock, bool flag) override {
        return Row().receiverQueries->getCdrLockByte(View(), channel, lock, flag);
    }
    bool GetCDRLock(int channel, bool& locked, bool flag) override {
        return Row().receiverQueries->getCdrLockFlag(View(), channel, locked, flag);
    }
    bool ReadHistogramData(int channel, unsigned int* bins) override {
        return Row().receiverQueries->readHistogramData(View(), channel, bins);
    }
    bool GetVGAgain(int channel, int& gain, bool flag) override {
        return Row().vgaGain->getVgaGain(View(), channel, gain, flag);
    }
    // These three answers come from free functions of the view, not from a row group.
    bool UseCheckSum() override { return AnswerUseCheckSum(View()); }
    bool UseRequestAck() override { return AnswerUseRequestAck(View()); }
    int32_t GetFECTypeBytes() override { return AnswerFECTypeBytes(View()); }
    // The only answer read straight from a row field; it makes no call and so causes no device
    // traffic.
    uint64_t GetDefaultPAM4Availability() override { return Row().defaultPam4Availability; }
    // This and GetPatternType translate between pattern enum and register code in both directions,
    // with the generator flag choosing the side.
    unsigned short GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) override {
        return Row().patterns->getPatternData(View(), pattern, generator);
    }
    IBERT_PATTERNTYPE GetPatternType(unsigned short code, bool generator) override {
        return Row().patterns->getPatternType(View(), code, generator);
    }
    // ---- Module sideband, daughter card and line interface
    bool SetCMISMode(int mode, bool apply) override { return Row().moduleSideband->setCmisMode(View(), mode, apply); }
    // This reads two module pins; the QSFP-DD form below adds ModSelL as a third.
    bool ReadLPModeandResetL(bool& lpMode, bool& resetL, bool flag) override {
        return Row().moduleSideband->readLpModeAndResetL(View(), lpMode, resetL, flag);
    }
    bool ReadLPModeandResetandModSelLQDD(bool& lpMode, bool& resetL, bool& modSelL, bool flag) override {
        return Row().moduleSideband->readQsfpDdPins(View(), lpMode, resetL, modSelL, flag);
    }
    bool GetInsertionCounter(int& counter, bool flag) override {
        return Row().moduleSideband->getInsertionCounter(View(), counter, flag);
    }
    // enable, gain and keepMode all travel on to the sideband group, together with apply.
    bool SetVGAgain(int channel, int enable, int gain, int keepMode, bool apply) override {
        return Row().moduleSideband->setVgaGain(View(), channel, enable, gain, keepMode, apply);
    }
    bool SetALBPowerSpot(int spot, int value, bool apply) override {
        return Row().moduleSideband->setAlbPowerSpot(View(), spot, value, apply);
    }
    bool ReadALBPowerSpot(int spot, int& value, bool flag) override {
        return Row().moduleSideband->readAlbPowerSpot(View(), spot, value, flag);
    }
    // All four outputs go by reference to a single sideband call.
    bool ReadEPPS(int& first, int& second, int& third, int& fourth, bool flag) override {
        return Row().moduleSideband->readEpps(View(), first, second, third, fourth, flag);
    }
    bool EnableEPPSMonitor(int on, bool flag) override {
        return Row().moduleSideband->enableEppsMonitor(View(), on, flag);
    }
    bool EnableCNAloopback(int on, bool flag) override {
        return Row().moduleSideband->enableCnaLoopback(View(), on, flag);
    }
    bool ReadCurrent(int& current, bool flag) override {
        return Row().moduleSideband->readCurrent(View(), current, flag);
    }
    bool SetDaughterCardType(IBERT_DAUGHTERCARD_TYPE type, bool apply) override {
        return Row().daughterCard->setDaughterCardType(View(), type, apply);
    }
    // The precoder, extended-reach, link-training and line-mode calls share the row's
    // line-interface group.
    bool RXPreCoder(int channel, bool enable, bool apply) override {
        return Row().lineInterface->rxPreCoder(View(), channel, enable, apply);
    }
    bool RXExtendedReach(int channel, bool enable, bool apply) override {
        return Row().lineInterface->rxExtendedReach(View(), channel, enable, apply);
    }
    bool TXPreCoder(int channel, bool enable, bool apply) override {
        return Row().lineInterface->txPreCoder(View(), channel, enable, apply);
    }
    // results is a raw int pointer handed on as it is; status comes back through the reference.
    bool SetLinkTraining(int channel, int* results, LINK_TRAINING_STATUS& status, bool apply) override {
        return Row().lineInterface->setLinkTraining(View(), channel, results, status, apply);
    }
    bool SetLineMode(int mode, bool apply) override { return Row().lineInterface->setLineMode(View(), mode, apply); }
    // ---- Line rate, clocking and re-apply
    // The line-rate bands' frequency of the pending rate (family one's own query).
    bool GetClockOut(double& frequency) { return Row().clockOut->getClockOutOfBands(View(), frequency); }
    // This override, with the synthesizer flag, asks getClockOut; the one-argument form above is
    // not virtual and asks the bands query instead.
    bool GetClockOut(double& frequency, bool synthesizer) override {
        return Row().clockOut->getClockOut(View(), frequency, synthesizer);
    }
    // The rate travels by pointer, as the interface declares it, to the line-rate body.
    bool SetLinerate(double* rate, bool apply) override { return SetLinerateBody(View(), rate, apply); }
    // Takes an external reference of `frequency` MHz for the line rate `rate`; a model without an
    // LMX2582 reference answers as the hosts' free function does.
    bool SetInputFrequency(double frequency, double rate, bool) {
        // The trailing flag is dropped; only frequency and rate reach the body.
        return SetInputFrequencyBody(View(), frequency, rate);
    }
    bool SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double frequency) override {
        return SetClockSourceBody(View(), source, apply, frequency);
    }
    // The apply flag is dropped; only the mode is passed.
    bool SetClockMode(IBERT_CLOCKMODE mode, bool) override { return SetClockModeBody(View(), mode); }
    bool SetDivider(int divider, bool apply) override { return SetDividerBody(View(), divider, apply); }
    // Takes only the mask. MapleE adds a two-argument form beside it, so virtual calls through
    // this signature still land here.
    bool ReApplyConfiguration(unsigned short mask) override { return ReApplyConfigurationBody(View(), mask); }
    // Neither CDR call takes an apply flag; both go to the row's CDR clock group.
    bool SetCDRChannelSource(int channel) override { return Row().cdrClock->setCdrChannelSource(View(), channel); }
    bool SetCDRdivider(int divider) override { return Row().cdrClock->setCdrDivider(View(), divider); }
    // ---- Signalling, coding and FEC
    bool SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) override { return SetEyeModeBody(View(), mode, apply); }
    // Set and get of Gray coding go to separate bodies; the getter hands the enabled pointer on.
    bool SetGrayCoding(bool enable, bool apply) override { return SetGrayCodingBody(View(), enable, apply); }
    bool GetGrayCoding(bool* enabled) override { return GetGrayCodingBody(View(), enabled); }
    bool SetTapsMode(IBERT_TAPSMODE mode, bool apply) override { return SetTapsModeBody(View(), mode, apply); }
    bool SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) override { return SetAFETrimBody(View(), option, apply); }
    bool SetShallowLoopback(bool enable, bool apply) override {
        return Row().shallowLoopback->setShallowLoopback(View(), enable, apply);
    }
    bool SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) override {
        return SetFECModeBody(View(), mode, pattern, apply);
    }
    bool SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) override {
        return SetDSPmodeBody(View(), channel, mode, apply);
    }
    bool SetCTLE(int channel, int value, bool apply) override {
        return Row().ctle->setCtle(View(), channel, value, apply);
    }
    // ---- Patterns, enables and error insertion
    bool SetTxPattern(int channel, PatternConfig pattern, bool) override {
        // Transmit patterns go to the generator side and receive patterns to the checker side of
        // one shared body; the apply flag is dropped in both.
        return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
    }
    bool SetRxPattern(int channel, PatternConfig pattern, bool) override {
        return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
    }
    // Keeps apply, unlike the two pattern setters above.
    bool SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool apply) override {
        return SetUserDefinedPatternBody(View(), channel, pattern, apply);
    }
    // Tx maps to the generator side and Rx to the checker side, for both the enables and the
    // status reads.
    bool TxEnable(int channel, bool enable) override {
        return EnableBody(View(), ChannelSide::Generator, channel, enable);
    }
    bool RxEnable(int channel, bool enable) override {
        return EnableBody(View(), ChannelSide::Checker, channel, enable);
    }
    bool GetTxStatus(int channel, bool* enabled) override {
        return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
    }
    bool GetRxStatus(int channel, bool* enabled) override {
        return GetEnableBody(View(), ChannelSide::Checker, channel, enabled);
    }
    // Only the channel reaches the body.
    bool StopErrorInsertion(int channel, bool) override { return StopErrorInsertionBody(View(), channel); }
    bool SetErrorInsertion(int channel, ErrorStruct setting, bool apply) override {
        return SetErrorInsertionBody(View(), channel, setting, apply);
    }
    // obtained goes on by reference for the body to fill.
    bool SetErrorRate(int channel, double rate, double& obtained, bool apply) override {
        return SetErrorRateBody(View(), channel, rate, obtained, apply);
    }
    // ---- Noise generator
    bool SetNoiseLinerate(double* rate, bool apply) override {
        // Every noise call below goes to the row's noise-generator group, apply flags included.
        return Row().noiseGenerator->setNoiseLinerate(View(), rate, apply);
    }
    bool EnableNoise(int channel, bool enable, bool apply) override {
        return Row().noiseGenerator->enableNoise(View(), channel, enable, apply);
    }
    bool SetNoiseLevel(int channel, int level, bool apply) override {
        return Row().noiseGenerator->setNoiseLevel(View(), channel, level, apply);
    }
    bool SetNoiseTxPattern(int channel, PatternConfig pattern, bool apply) override {
        return Row().noiseGenerator->setNoiseTxPattern(View(), channel, pattern, apply);
    }
    bool SetNoiseEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) override {
        return Row().noiseGenerator->setNoiseEyeMode(View(), mode, apply);
    }
    bool SetNoiseStatus(bool enable, bool apply) override {
        return Row().noiseGenerator->setNoiseStatus(View(), enable, apply);
    }
    bool SetNoiseBurstRate(int channel, double rate, double& obtained, bool apply) override {
        return Row().noiseGenerator->setNoiseBurstRate(View(), channel, rate, obtained, apply);
    }
    // ---- PM and FM jitter injection
    bool EnablePM(int enable, unsigned short value, bool apply) override {
        // The three-argument enable goes to the jitter group; AlderXEN adds two-argument forms for
        // PM and FM, and BirchE one for FM, beside these.
        return Row().jitter->enablePM(View(), enable, value, apply);
    }
    // Single-register jitter values go through SetJitter, which widens the 16-bit value to 64
    // bits; the apply flag is dropped.
    bool SetPMamplitude(unsigned short amplitude, bool) override {
        return SetJitter(JitterSetting::PmAmplitude, amplitude);
    }
    // The frequency setters keep apply and have their own group members.
    bool SetPMfrequency(unsigned long frequency, bool apply) override {
        return Row().jitter->setPMfrequency(View(), frequency, apply);
    }
    // The random-jitter enables drop the flag and pass only enable.
    bool EnablePMRJ(int enable, bool) override { return Row().jitter->enablePMRJ(View(), enable); }
    bool SetPMRJamplitude(unsigned short amplitude, bool) override {
        return SetJitter(JitterSetting::PmRjAmplitude, amplitude);
    }
    bool SetPMPhaseShift(unsigned short shift, bool) override { return SetJitter(JitterSetting::PmPhaseShift, shift); }
    bool SetPMPRBBSamplitude(unsigned short amplitude, bool) override {
        return SetJitter(JitterSetting::PmPrbsAmplitude, amplitude);
    }
    bool SetPMdataSwing(unsigned short swing, bool) override { return SetJitter(JitterSetting::PmDataSwing, swing); }
    bool SetPMdataPattern(unsigned short pattern, bool) override {
        return SetJitter(JitterSetting::PmDataPattern, pattern);
    }
    // The FM enable mirrors the PM one, through the same jitter group.
    bool EnableFM(int enable, unsigned short value, bool apply) override {
        return Row().jitter->enableFM(View(), enable, value, apply);
    }
    bool SetFMamplitude(unsigned short amplitude, bool) override {
        return SetJitter(JitterSetting::FmAmplitude, amplitude);
    }
    bool SetFMfrequency(unsigned long frequency, bool apply) override {
        return Row().jitter->setFMfrequency(View(), frequency, apply);
    }
    bool EnableFMRJ(int enable, bool) override { return Row().jitter->enableFMRJ(View(), enable); }
    bool SetFMRJamplitude(unsigned short amplitude, bool) override {
        return SetJitter(JitterSetting::FmRjAmplitude, amplitude);
    }
    bool SetFMShift(unsigned short shift, bool) override { return SetJitter(JitterSetting::FmShift, shift); }
    // The PM amplitude given in UI keeps channel, frequency and apply for the jitter group.
    bool SetPMAmplitudeUI(int channel, double frequency, double amplitudeUi, bool apply) override {
        return Row().jitter->setPMAmplitudeUI(View(), channel, frequency, amplitudeUi, apply);
    }
    // ---- Noise in millivolts and jitter in picoseconds through the noise and SJ calibration
    bool SetNoiseAmplitude_mV(int channel, int millivolts, bool apply) override {
        // These three setters in physical units share the physical-units group of the row's
        // calibration store.
        return Row().store->physicalUnits->setNoiseAmplitudeMv(View(), channel, millivolts, apply);
    }
    bool SetPMAmplitude_ps(int picoseconds, bool apply) override {
        return Row().store->physicalUnits->setPMAmplitudePs(View(), picoseconds, apply);
    }
    bool SetFMAmplitude_ps(int picoseconds, bool apply) override {
        return Row().store->physicalUnits->setFMAmplitudePs(View(), picoseconds, apply);
    }
    bool InitializeNoiseCalibrations(bool forceRead) override {
        return Row().store->physicalUnits->initializeNoiseCalibrations(View(), forceRead);
    }
    bool InitializeJitterCalibrations(bool forceRead) override {
        return Row().store->physicalUnits->initializeJitterCalibrations(View(), forceRead);
    }
    // This overload, without a channel, reads the physical-units frequency list; the channel form
    // further down reads the side tables instead.
    bool LoadFrequenciesofCalibration(std::vector<unsigned short>& frequencies, bool flag) override {
        return Row().store->physicalUnits->loadFrequencyList(View(), frequencies, flag);
    }
    // Not virtual; a free function of the view finds the index.
    int GetCalibrationFrequencyIndex(unsigned long frequency) { return CalibrationFrequencyIndex(View(), frequency); }
    // pm picks the PM source when true and FM when false; strict passes through unchanged.
    int GetDigitsFromPs(unsigned long frequency, int picoseconds, bool pm, bool strict) {
        return DigitsFromPs(View(), frequency, picoseconds, pm ? JitterSource::Pm : JitterSource::Fm, strict);
    }
    // Static and free of the view. The namespace qualifier is needed because the bare name inside
    // the class would find this member itself and recurse.
    static int ReturnAmplitudeDigits(double c0, double c1, double c2, double c3, double x) {
        return BertAcquisitionManager::ReturnAmplitudeDigits(c0, c1, c2, c3, x);
    }
    // ---- Calibration, amplitude and taps
    bool InitializeCalibrations(bool forceRead) override { return InitializeCalibrationsBody(View(), forceRead); }
    // The vector arrives by value and is handed on; the trailing flag is dropped, as it is in
    // SaveOptimalSettings.
    bool SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool) override {
        return SaveCalibrationValuesBody(View(), channel, mode, values);
    }
    bool SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool) override {
        return SaveOptimalSettingsBody(View(), channel, mode, settings);
    }
    // The load forms keep forceRead, unlike the saves.
    bool LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) override {
        return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
    }
    bool LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) override {
        return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
    }
    // The SJ and noise tables, the per-channel frequency list and the calibrated-value lookup all
    // come from the store's side tables.
    bool LoadSJCalibrationValues(int channel, std::vector<double>& values, bool secondTable, bool forceRead) override {
        return Row().store->sideTables->loadSJCalibrationValues(View(), channel, values, secondTable, forceRead);
    }
    bool LoadNoiseCalibrationValues(int channel, std::vector<double>& values, bool forceRead) override {
        return Row().store->sideTables->loadNoiseCalibrationValues(View(), channel, values, forceRead);
    }
    bool LoadFrequenciesofCalibration(int channel, std::vector<unsigned short>& frequencies, bool flag) override {
        return Row().store->sideTables->loadFrequenciesOfCalibration(View(), channel, frequencies, flag);
    }
    // Not virtual; value is a raw pointer handed on to the side tables.
    bool GetCalibratedValue(int frequency, double lineRate, int code, double* value, bool flag) {
        return Row().store->sideTables->getCalibratedValue(View(), frequency, lineRate, code, value, flag);
    }
    int32_t CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) override {
        return CalculateAmplitudeBody(View(), taps, channel, mode);
    }
    using IBert::CalculateFFETaps;
    // Not virtual. The using above keeps every base CalculateFFETaps overload visible, since
    // declaring this one would otherwise hide them.
    AdvancedAmplitude CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
        return CalculateFFETapsBody(View(), amplitude, channel, mode);
    }
    // The four-coefficient search, static and free of the view; AlderXF adds a seven-coefficient
    // form.
    static int ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                            double tolerance) {
        return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
    }
    bool SaveApproximateAmplitude(int channel, int amplitude) {
        return SaveApproximateAmplitudeBody(View(), channel, amplitude);
    }
    // All six tap and level setters share one body, told apart by the TapField; the apply flag is
    // dropped.
    bool SetMainTap(int channel, int value, bool) override {
        return SetTapFieldBody(View(), TapField::MainTap, channel, value);
    }
    bool SetPostEmphasis(int channel, int value, bool) override {
        return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
    }
    bool SetPreEmphasis(int channel, int value, bool) override {
        return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
    }
    bool SetInnerEyeLevel(int channel, int value, bool) override {
        return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
    }
    bool SetOutterEyeLevel(int channel, int value, bool) override {
        return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
    }
    bool SetScalingLevel(int channel, int value, bool) override {
        return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
    }
    // Not virtual; writes the taps record straight through WriteTapsRecord, while the override
    // below goes through its body and hands back amplitude.
    bool SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool apply) {
        return WriteTapsRecord(View(), channel, taps, apply);
    }
    bool SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) override {
        return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
    }
    bool SetAmplitude(int channel, int amplitude, bool apply) override {
        return SetAmplitudeBody(View(), channel, amplitude, apply);
    }
    // Only the pointer is passed; how many taps it holds is left to the body.
    bool SetTXOptimization(short* taps) override { return SetTXOptimizationBody(View(), taps); }
    // Both apply-to-all calls pass their settings by reference, along with apply.
    bool ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) override {
        return ApplyToAllTxChannelsBody(View(), settings, apply);
    }
    bool ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) override {
        return ApplyToAllRxChannelsBody(View(), settings, apply);
    }
    // ---- Read-back, whole-configuration apply, defaults and configuration files
    bool GetActiveConfig(ConfigurationSettings& config, bool read) override {
        // read goes on to the body together with the config to fill.
        return GetActiveConfigBody(View(), config, read);
    }
    // config is taken by value and the flag is dropped.
    bool SetActiveConfig(ConfigurationSettings config, bool) override { return SetActiveConfigBody(View(), config); }
    // Defaults and file loads come from the row's default-configuration and configuration-file
    // groups.
    bool ResetConfigToDefault(bool apply) override {
        return Row().defaultConfiguration->resetConfigToDefault(View(), apply);
    }
    // path is passed on as given, with no check in this layer.
    bool LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool apply) override {
        return Row().configurationFile->loadConfigurationFromFile(View(), path, config, apply);
    }
    // ---- Receiver pattern detection and the BER firmware hand-shake
    bool RXautodetect(int channel, bool apply) override {
        // All five hand-shake calls go to the row's BER hand-shake group.
        return Row().berHandshake->rxAutodetect(View(), channel, apply);
    }
    bool ReadBERPerChannel(bool apply) override { return Row().berHandshake->readBerPerChannel(View(), apply); }
    // ready is a raw pointer handed on without a check here.
    bool ReadyStartBer(bool* ready) override { return Row().berHandshake->readyStartBer(View(), ready); }
    bool GetEnabledChannels(unsigned short& channels) override {
        return Row().berHandshake->getEnabledChannels(View(), channels);
    }
    bool GetBerFwChannelsFinish(bool apply) override {
        return Row().berHandshake->getBerFwChannelsFinish(View(), apply);
    }

protected:
    // With a connection and without; they differ only in the rate threshold the row gives them.
    TableModel(ztconnection* connection, ModelId model);
    // explicit keeps a bare ModelId from converting into a model.
    explicit TableModel(ModelId model);

    // Looks the row up again on each call; nothing is stored but the model id.
    const ModelTraits& Row() const { return Traits(model_); }
    // A fresh ModelView of this object and its id, built by value on every call.
    ModelView View() { return ModelView(*this, model_); }

private:
    // A single-register jitter setting, where the model injects jitter at all.
    bool SetJitter(JitterSetting setting, uint64_t value) { return Row().jitter->setJitter(View(), setting, value); }

    // Set once in the constructor; because it is const, the implicit copy assignment is also
    // removed.
    const ModelId model_;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
