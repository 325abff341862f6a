#include "models/classes/TableModel.h"

#include "models/SetterConvention.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ApplyToAll.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/ErrorInsertion.h"
#include "models/operations/FecModeSelection.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/ModelQueries.h"
#include "models/operations/PhysicalAmplitudes.h"
#include "models/operations/PatternInsertionTable.h"
#include "models/operations/PatternCodes.h"
#include "models/operations/ReApplyWriter.h"
#include "models/operations/ReadBackDecoder.h"
#include "models/operations/SignallingModes.h"

namespace ZT {
namespace BertAcquisitionManager {

TableModel::TableModel(ztconnection* connection, ModelId model) : IBert(connection), model_(model) {
    SetRowConstants(true);
}

TableModel::TableModel(ModelId model) : IBert(), model_(model) { SetRowConstants(false); }

TableModel::~TableModel() = default;

void TableModel::SetRowConstants(bool connected) {
    const ModelTraits& row = Row();
    numberOfChannels = row.channels;
    numberOfFECLinks = row.fecLinks;
    maxErrorInsertionIndex = row.errorInsertionLimit;
    rateThreshold = connected ? row.rateThreshold : row.defaultRateThreshold;
    nimbusFitted = row.nimbusFlag;
    elnVariant = row.elnFlag;
}

// ---- Identity and small operations

bool TableModel::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }
bool TableModel::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}
bool TableModel::GetNimbusState() { return Row().readiness->getNimbusState(View()); }
bool TableModel::GetELNStatus() { return Row().elnAlways || IBert::GetELNStatus(); }
bool TableModel::SetMonitorClockChannel(int channel, bool apply) {
    return Row().monitorClock->setMonitorClockChannel(View(), channel, apply);
}

bool TableModel::GetCDRLock(int channel, int& lock, bool flag) {
    return Row().receiverQueries->getCdrLockByte(View(), channel, lock, flag);
}
bool TableModel::GetCDRLock(int channel, bool& locked, bool flag) {
    return Row().receiverQueries->getCdrLockFlag(View(), channel, locked, flag);
}
bool TableModel::ReadHistogramData(int channel, unsigned int* bins) {
    return Row().receiverQueries->readHistogramData(View(), channel, bins);
}
bool TableModel::GetVGAgain(int channel, int& gain, bool flag) {
    return Row().vgaGain->getVgaGain(View(), channel, gain, flag);
}
bool TableModel::UseCheckSum() { return AnswerUseCheckSum(View()); }
bool TableModel::UseRequestAck() { return AnswerUseRequestAck(View()); }
int32_t TableModel::GetFECTypeBytes() { return AnswerFECTypeBytes(View()); }
uint64_t TableModel::GetDefaultPAM4Availability() { return Row().defaultPam4Availability; }

unsigned short TableModel::GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) {
    if (Row().patterns == PatternMap::FamilyOneD) {
        return FamilyOneDPatternCode(pattern, generator);
    }
    return IBert::GetPatternData(pattern, generator);
}

IBERT_PATTERNTYPE TableModel::GetPatternType(unsigned short code, bool generator) {
    if (Row().patterns == PatternMap::FamilyOneD) {
        return FamilyOneDPatternType(code, generator);
    }
    return IBert::GetPatternType(code, generator);
}

// ---- Module sideband, daughter card and line interface

bool TableModel::SetCMISMode(int mode, bool apply) { return Row().moduleSideband->setCmisMode(View(), mode, apply); }
bool TableModel::ReadLPModeandResetL(bool& lpMode, bool& resetL, bool flag) {
    return Row().moduleSideband->readLpModeAndResetL(View(), lpMode, resetL, flag);
}
bool TableModel::ReadLPModeandResetandModSelLQDD(bool& lpMode, bool& resetL, bool& modSelL, bool flag) {
    return Row().moduleSideband->readQsfpDdPins(View(), lpMode, resetL, modSelL, flag);
}
bool TableModel::GetInsertionCounter(int& counter, bool flag) {
    return Row().moduleSideband->getInsertionCounter(View(), counter, flag);
}
bool TableModel::SetVGAgain(int channel, int enable, int gain, int keepMode, bool apply) {
    return Row().moduleSideband->setVgaGain(View(), channel, enable, gain, keepMode, apply);
}
bool TableModel::SetALBPowerSpot(int spot, int value, bool apply) {
    return Row().moduleSideband->setAlbPowerSpot(View(), spot, value, apply);
}
bool TableModel::ReadALBPowerSpot(int spot, int& value, bool flag) {
    return Row().moduleSideband->readAlbPowerSpot(View(), spot, value, flag);
}
bool TableModel::ReadEPPS(int& first, int& second, int& third, int& fourth, bool flag) {
    return Row().moduleSideband->readEpps(View(), first, second, third, fourth, flag);
}
bool TableModel::EnableEPPSMonitor(int on, bool flag) { return Row().moduleSideband->enableEppsMonitor(View(), on, flag); }
bool TableModel::EnableCNAloopback(int on, bool flag) { return Row().moduleSideband->enableCnaLoopback(View(), on, flag); }
bool TableModel::ReadCurrent(int& current, bool flag) { return Row().moduleSideband->readCurrent(View(), current, flag); }
bool TableModel::SetDaughterCardType(IBERT_DAUGHTERCARD_TYPE type, bool apply) {
    return Row().daughterCard->setDaughterCardType(View(), type, apply);
}
bool TableModel::RXPreCoder(int channel, bool enable, bool apply) {
    return Row().lineInterface->rxPreCoder(View(), channel, enable, apply);
}
bool TableModel::RXExtendedReach(int channel, bool enable, bool apply) {
    return Row().lineInterface->rxExtendedReach(View(), channel, enable, apply);
}
bool TableModel::TXPreCoder(int channel, bool enable, bool apply) {
    return Row().lineInterface->txPreCoder(View(), channel, enable, apply);
}
bool TableModel::SetLinkTraining(int channel, int* results, LINK_TRAINING_STATUS& status, bool apply) {
    return Row().lineInterface->setLinkTraining(View(), channel, results, status, apply);
}
bool TableModel::SetLineMode(int mode, bool apply) { return Row().lineInterface->setLineMode(View(), mode, apply); }

// ---- Line rate, clocking and re-apply

bool TableModel::GetClockOut(double& frequency) {
    const LineRateRow* row = LineRateRowFor(model_);
    if (row == nullptr || row->clockOut != ClockOutForm::Bands) {
        return IBert::GetClockOut(frequency, false);
    }
    return GetClockOutBody(View(), frequency);
}

bool TableModel::GetClockOut(double& frequency, bool synthesizer) {
    const LineRateRow* row = LineRateRowFor(model_);
    if (row == nullptr || row->clockOut != ClockOutForm::Query) {
        return IBert::GetClockOut(frequency, synthesizer);
    }
    return GetClockOutQueryBody(View(), frequency, synthesizer);
}

bool TableModel::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }
// The apply flag changes nothing.
bool TableModel::SetInputFrequency(double frequency, double rate, bool) {
    return SetInputFrequencyBody(View(), frequency, rate);
}
bool TableModel::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double frequency) {
    return SetClockSourceBody(View(), source, apply, frequency);
}
bool TableModel::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }
bool TableModel::SetDivider(int divider, bool apply) { return SetDividerBody(View(), divider, apply); }

bool TableModel::ReApplyConfiguration(unsigned short mask) {
    // A model that re-applies by a form of its own keeps the generic, refusing virtual one.
    if (Row().reApply == ReApplyRoute::Direct) {
        return IBert::ReApplyConfiguration(mask);
    }
    return ReApplyActiveConfiguration(View(), mask, 0);
}

bool TableModel::SetCDRChannelSource(int channel) { return Row().cdrClock->setCdrChannelSource(View(), channel); }
bool TableModel::SetCDRdivider(int divider) { return Row().cdrClock->setCdrDivider(View(), divider); }

// ---- Signalling, coding and FEC

bool TableModel::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) { return SetEyeModeBody(View(), mode, apply); }
bool TableModel::SetGrayCoding(bool enable, bool apply) { return SetGrayCodingBody(View(), enable, apply); }
bool TableModel::GetGrayCoding(bool* enabled) { return GetGrayCodingBody(View(), enabled); }
bool TableModel::SetTapsMode(IBERT_TAPSMODE mode, bool apply) { return SetTapsModeBody(View(), mode, apply); }
bool TableModel::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }
bool TableModel::SetShallowLoopback(bool enable, bool apply) {
    return Row().shallowLoopback->setShallowLoopback(View(), enable, apply);
}
bool TableModel::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    return SetFECModeBody(View(), mode, pattern, apply);
}
bool TableModel::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    return SetDSPmodeBody(View(), channel, mode, apply);
}
bool TableModel::SetCTLE(int channel, int value, bool apply) { return Row().ctle->setCtle(View(), channel, value, apply); }

// ---- Patterns, enables and error insertion

bool TableModel::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}
bool TableModel::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool TableModel::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool apply) {
    if (PatternInsertion(model_).store == UserPatternStore::DoubleLength) {
        return IBert::SetUserDefinedPattern(channel, pattern, apply);
    }
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool TableModel::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }
bool TableModel::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }
bool TableModel::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}
bool TableModel::GetRxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Checker, channel, enabled);
}
bool TableModel::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }
bool TableModel::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}
bool TableModel::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Noise generator

bool TableModel::SetNoiseLinerate(double* rate, bool apply) {
    return Row().noiseGenerator->setNoiseLinerate(View(), rate, apply);
}
bool TableModel::EnableNoise(int channel, bool enable, bool apply) {
    return Row().noiseGenerator->enableNoise(View(), channel, enable, apply);
}
bool TableModel::SetNoiseLevel(int channel, int level, bool apply) {
    return Row().noiseGenerator->setNoiseLevel(View(), channel, level, apply);
}
bool TableModel::SetNoiseTxPattern(int channel, PatternConfig pattern, bool apply) {
    return Row().noiseGenerator->setNoiseTxPattern(View(), channel, pattern, apply);
}
bool TableModel::SetNoiseEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) {
    return Row().noiseGenerator->setNoiseEyeMode(View(), mode, apply);
}
bool TableModel::SetNoiseStatus(bool enable, bool apply) {
    return Row().noiseGenerator->setNoiseStatus(View(), enable, apply);
}
bool TableModel::SetNoiseBurstRate(int channel, double rate, double& obtained, bool apply) {
    return Row().noiseGenerator->setNoiseBurstRate(View(), channel, rate, obtained, apply);
}

// ---- PM and FM jitter injection: the apply flags change nothing

bool TableModel::EnableJitter(JitterSource source, int enable, uint16_t value, EnableForm form) {
    const JitterEnableRow* row = JitterEnableRowFor(model_, source, form);
    return row != nullptr && EnableJitterBody(View(), *row, enable, value);
}

bool TableModel::SetJitter(JitterSetting setting, uint64_t value) { return Row().jitter->setJitter(View(), setting, value); }

bool TableModel::SetJitterFrequency(JitterSource source, JitterSetting setting, unsigned long frequency, bool apply) {
    if (ListsJitterFrequency(model_, source)) {
        return SetListedJitterFrequencyBody(View(), source, frequency, apply);
    }
    return SetJitter(setting, frequency);
}

bool TableModel::EnableRandomJitter(JitterSource source, JitterSetting setting, int enable) {
    if (JitterEnableRowFor(model_, source, EnableForm::Virtual) != nullptr) {
        return EnableJitter(source, enable, 0, EnableForm::Virtual);
    }
    return SetJitter(setting, enable != 0);
}

bool TableModel::EnablePM(int enable, unsigned short value, bool apply) {
    if (JitterEnableRowFor(model_, JitterSource::Pm, EnableForm::Virtual) == nullptr) {
        return IBert::EnablePM(enable, value, apply);
    }
    return EnableJitter(JitterSource::Pm, enable, value, EnableForm::Virtual);
}

bool TableModel::EnableFM(int enable, unsigned short value, bool apply) {
    if (JitterEnableRowFor(model_, JitterSource::Fm, EnableForm::Virtual) == nullptr) {
        return IBert::EnableFM(enable, value, apply);
    }
    return EnableJitter(JitterSource::Fm, enable, value, EnableForm::Virtual);
}

bool TableModel::SetPMamplitude(unsigned short amplitude, bool) { return SetJitter(JitterSetting::PmAmplitude, amplitude); }
bool TableModel::SetPMfrequency(unsigned long frequency, bool apply) {
    return SetJitterFrequency(JitterSource::Pm, JitterSetting::PmFrequency, frequency, apply);
}
bool TableModel::EnablePMRJ(int enable, bool) {
    return EnableRandomJitter(JitterSource::PmRj, JitterSetting::PmRjEnable, enable);
}
bool TableModel::SetPMRJamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::PmRjAmplitude, amplitude);
}
bool TableModel::SetPMPhaseShift(unsigned short shift, bool) { return SetJitter(JitterSetting::PmPhaseShift, shift); }
bool TableModel::SetPMPRBBSamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::PmPrbsAmplitude, amplitude);
}
bool TableModel::SetPMdataSwing(unsigned short swing, bool) { return SetJitter(JitterSetting::PmDataSwing, swing); }
bool TableModel::SetPMdataPattern(unsigned short pattern, bool) {
    return SetJitter(JitterSetting::PmDataPattern, pattern);
}
bool TableModel::SetFMamplitude(unsigned short amplitude, bool) { return SetJitter(JitterSetting::FmAmplitude, amplitude); }
bool TableModel::SetFMfrequency(unsigned long frequency, bool apply) {
    return SetJitterFrequency(JitterSource::Fm, JitterSetting::FmFrequency, frequency, apply);
}
bool TableModel::EnableFMRJ(int enable, bool) {
    return EnableRandomJitter(JitterSource::FmRj, JitterSetting::FmRjEnable, enable);
}
bool TableModel::SetFMRJamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::FmRjAmplitude, amplitude);
}
bool TableModel::SetFMShift(unsigned short shift, bool) { return SetJitter(JitterSetting::FmShift, shift); }
bool TableModel::SetPMAmplitudeUI(int channel, double frequency, double amplitudeUi, bool apply) {
    return Row().jitter->setPMAmplitudeUI(View(), channel, frequency, amplitudeUi, apply);
}

// ---- Noise in millivolts and jitter in picoseconds

bool TableModel::SetNoiseAmplitude_mV(int channel, int millivolts, bool apply) {
    return Row().store->physicalUnits->setNoiseAmplitudeMv(View(), channel, millivolts, apply);
}
bool TableModel::SetPMAmplitude_ps(int picoseconds, bool apply) {
    return Row().store->physicalUnits->setPMAmplitudePs(View(), picoseconds, apply);
}
bool TableModel::SetFMAmplitude_ps(int picoseconds, bool apply) {
    return Row().store->physicalUnits->setFMAmplitudePs(View(), picoseconds, apply);
}
bool TableModel::InitializeNoiseCalibrations(bool forceRead) {
    return Row().store->physicalUnits->initializeNoiseCalibrations(View(), forceRead);
}
bool TableModel::InitializeJitterCalibrations(bool forceRead) {
    return Row().store->physicalUnits->initializeJitterCalibrations(View(), forceRead);
}
bool TableModel::LoadFrequenciesofCalibration(std::vector<unsigned short>& frequencies, bool flag) {
    return Row().store->physicalUnits->loadFrequencyList(View(), frequencies, flag);
}
int TableModel::GetCalibrationFrequencyIndex(unsigned long frequency) {
    return CalibrationFrequencyIndex(View(), frequency);
}
int TableModel::GetDigitsFromPs(unsigned long frequency, int picoseconds, bool pm, bool strict) {
    return DigitsFromPs(View(), frequency, picoseconds, pm ? JitterSource::Pm : JitterSource::Fm, strict);
}
int TableModel::ReturnAmplitudeDigits(double c0, double c1, double c2, double c3, double x) {
    return BertAcquisitionManager::ReturnAmplitudeDigits(c0, c1, c2, c3, x);
}

// ---- Calibration, amplitude and taps

bool TableModel::InitializeCalibrations(bool forceRead) { return InitializeCalibrationsBody(View(), forceRead); }
bool TableModel::SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool) {
    return SaveCalibrationValuesBody(View(), channel, mode, values);
}
bool TableModel::SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool) {
    return SaveOptimalSettingsBody(View(), channel, mode, settings);
}
bool TableModel::LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) {
    return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
}
bool TableModel::LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) {
    return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
}
bool TableModel::LoadSJCalibrationValues(int channel, std::vector<double>& values, bool secondTable, bool forceRead) {
    return Row().store->sideTables->loadSJCalibrationValues(View(), channel, values, secondTable, forceRead);
}
bool TableModel::LoadNoiseCalibrationValues(int channel, std::vector<double>& values, bool forceRead) {
    return Row().store->sideTables->loadNoiseCalibrationValues(View(), channel, values, forceRead);
}
bool TableModel::LoadFrequenciesofCalibration(int channel, std::vector<unsigned short>& frequencies, bool flag) {
    return Row().store->sideTables->loadFrequenciesOfCalibration(View(), channel, frequencies, flag);
}
bool TableModel::GetCalibratedValue(int frequency, double lineRate, int code, double* value, bool flag) {
    return Row().store->sideTables->getCalibratedValue(View(), frequency, lineRate, code, value, flag);
}
int32_t TableModel::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateAmplitudeBody(View(), taps, channel, mode);
}
AdvancedAmplitude TableModel::CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateFFETapsBody(View(), amplitude, channel, mode);
}
int TableModel::ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                             double tolerance) {
    return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
}
bool TableModel::SaveApproximateAmplitude(int channel, int amplitude) {
    return SaveApproximateAmplitudeBody(View(), channel, amplitude);
}
bool TableModel::SetMainTap(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::MainTap, channel, value);
}
bool TableModel::SetPostEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
}
bool TableModel::SetPreEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
}
bool TableModel::SetInnerEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
}
bool TableModel::SetOutterEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
}
bool TableModel::SetScalingLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
}
bool TableModel::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool apply) {
    return WriteTapsRecord(View(), channel, taps, apply);
}
bool TableModel::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}
bool TableModel::SetAmplitude(int channel, int amplitude, bool apply) {
    return SetAmplitudeBody(View(), channel, amplitude, apply);
}
bool TableModel::SetTXOptimization(short* taps) { return SetTXOptimizationBody(View(), taps); }
bool TableModel::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) {
    return ApplyToAllTxChannelsBody(View(), settings, apply);
}
bool TableModel::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) {
    return ApplyToAllRxChannelsBody(View(), settings, apply);
}

// ---- Read-back, whole-configuration apply, defaults and configuration files

bool TableModel::GetActiveConfig(ConfigurationSettings& config, bool read) {
    return GetActiveConfigBody(View(), config, read);
}
bool TableModel::SetActiveConfig(ConfigurationSettings config, bool) { return SetActiveConfigBody(View(), config); }
bool TableModel::ResetConfigToDefault(bool apply) {
    return Row().defaultConfiguration->resetConfigToDefault(View(), apply);
}
bool TableModel::LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool apply) {
    return Row().configurationFile->loadConfigurationFromFile(View(), path, config, apply);
}

// ---- Receiver pattern detection and the BER firmware hand-shake

bool TableModel::RXautodetect(int channel, bool apply) { return Row().berHandshake->rxAutodetect(View(), channel, apply); }
bool TableModel::ReadBERPerChannel(bool apply) { return Row().berHandshake->readBerPerChannel(View(), apply); }
bool TableModel::ReadyStartBer(bool* ready) { return Row().berHandshake->readyStartBer(View(), ready); }
bool TableModel::GetEnabledChannels(unsigned short& channels) {
    return Row().berHandshake->getEnabledChannels(View(), channels);
}
bool TableModel::GetBerFwChannelsFinish(bool apply) { return Row().berHandshake->getBerFwChannelsFinish(View(), apply); }

} // namespace BertAcquisitionManager
} // namespace ZT
