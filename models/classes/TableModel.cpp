#include "models/classes/TableModel.h"

#include "core/ConfigurationFileReader.h"
#include "models/SetterConvention.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ApplyToAll.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/DefaultConfiguration.h"
#include "models/operations/ErrorInsertion.h"
#include "models/operations/FecModeSelection.h"
#include "models/operations/LineInterface.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/ModelQueries.h"
#include "models/operations/ModuleSideband.h"
#include "models/operations/NoiseGenerator.h"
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

bool TableModel::GetNimbusState() {
    if (!Offers(Offer::Readiness)) {
        return IBert::GetNimbusState();
    }
    return ReadReadiness(View());
}

bool TableModel::GetELNStatus() { return Row().elnAlways || IBert::GetELNStatus(); }

bool TableModel::SetMonitorClockChannel(int channel, bool apply) {
    if (!Offers(Offer::MonitorClockChannel)) {
        return IBert::SetMonitorClockChannel(channel, apply);
    }
    return WriteMonitorClockChannel(View(), channel);
}

bool TableModel::GetCDRLock(int channel, int& lock, bool flag) {
    if (!Offers(Offer::ChannelSettings) || CdrLockFormOf(model_) != CdrLockForm::Byte) {
        return IBert::GetCDRLock(channel, lock, flag);
    }
    return ReadCdrLock(View(), channel, lock); }

bool TableModel::GetCDRLock(int channel, bool& locked, bool flag) {
    if (!Offers(Offer::ChannelSettings) || CdrLockFormOf(model_) == CdrLockForm::Byte) {
        return IBert::GetCDRLock(channel, locked, flag);
    }
    return ReadCdrLockFlag(View(), channel, locked);
}

bool TableModel::ReadHistogramData(int channel, unsigned int* bins) {
    if (!Offers(Offer::ChannelSettings) || !HasOwnHistogram(model_)) {
        return IBert::ReadHistogramData(channel, bins);
    }
    return ReadHistogramBody(View(), channel, bins);
}

bool TableModel::GetVGAgain(int channel, int& gain, bool flag) {
    if (!Offers(Offer::VgaGain)) {
        return IBert::GetVGAgain(channel, gain, flag);
    }
    return ReadVgaGain(View(), channel, gain);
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

// ---- Module sideband, daughter card and line interface (the apply flags change nothing)

bool TableModel::SetCMISMode(int mode, bool apply) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::SetCMISMode(mode, apply);
    }
    return WriteCmisMode(View(), mode);
}

bool TableModel::ReadLPModeandResetL(bool& lpMode, bool& resetL, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::ReadLPModeandResetL(lpMode, resetL, flag);
    }
    return ReadOsfpPins(View(), lpMode, resetL);
}

bool TableModel::ReadLPModeandResetandModSelLQDD(bool& lpMode, bool& resetL, bool& modSelL, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::ReadLPModeandResetandModSelLQDD(lpMode, resetL, modSelL, flag);
    }
    return ReadQsfpDdPins(View(), lpMode, resetL, modSelL);
}

bool TableModel::GetInsertionCounter(int& counter, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::GetInsertionCounter(counter, flag);
    }
    return ReadInsertionCounter(View(), counter);
}

bool TableModel::SetVGAgain(int channel, int enable, int gain, int keepMode, bool apply) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::SetVGAgain(channel, enable, gain, keepMode, apply);
    }
    return WriteVgaGain(View(), channel, enable, gain, keepMode);
}

bool TableModel::SetALBPowerSpot(int spot, int value, bool apply) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::SetALBPowerSpot(spot, value, apply);
    }
    return WriteAlbSpot(View(), spot, value);
}

bool TableModel::ReadALBPowerSpot(int spot, int& value, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::ReadALBPowerSpot(spot, value, flag);
    }
    return ReadAlbSpot(View(), spot, value);
}

bool TableModel::ReadEPPS(int& first, int& second, int& third, int& fourth, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::ReadEPPS(first, second, third, fourth, flag);
    }
    return ReadEppsBlock(View(), first, second, third, fourth);
}

// The monitor is switched on whatever `on` says.
bool TableModel::EnableEPPSMonitor(int on, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::EnableEPPSMonitor(on, flag);
    }
    return SwitchEppsMonitorOn(View());
}

bool TableModel::EnableCNAloopback(int on, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::EnableCNAloopback(on, flag);
    }
    return WriteCnaLoopback(View(), on);
}

bool TableModel::ReadCurrent(int& current, bool flag) {
    if (!Offers(Offer::ModuleSideband)) {
        return IBert::ReadCurrent(current, flag);
    }
    return ReadCurrentWord(View(), current);
}

bool TableModel::SetDaughterCardType(IBERT_DAUGHTERCARD_TYPE type, bool apply) {
    if (!Offers(Offer::DaughterCardType)) {
        return IBert::SetDaughterCardType(type, apply);
    }
    return WriteDaughterCardType(View(), type);
}

bool TableModel::RXPreCoder(int channel, bool enable, bool apply) {
    if (!Offers(Offer::LineInterface)) {
        return IBert::RXPreCoder(channel, enable, apply);
    }
    return SetLineSwitch(View(), LineSwitch::RxPrecoder, channel, enable);
}

bool TableModel::RXExtendedReach(int channel, bool enable, bool apply) {
    if (!Offers(Offer::LineInterface)) {
        return IBert::RXExtendedReach(channel, enable, apply);
    }
    return SetLineSwitch(View(), LineSwitch::RxExtendedReach, channel, enable);
}

bool TableModel::TXPreCoder(int channel, bool enable, bool apply) {
    if (!Offers(Offer::LineInterface)) {
        return IBert::TXPreCoder(channel, enable, apply);
    }
    return SetLineSwitch(View(), LineSwitch::TxPrecoder, channel, enable);
}

bool TableModel::SetLinkTraining(int channel, int* results, LINK_TRAINING_STATUS& status, bool apply) {
    if (!Offers(Offer::LineInterface)) {
        return IBert::SetLinkTraining(channel, results, status, apply);
    }
    return RunLinkTraining(View(), channel, results, status);
}

bool TableModel::SetLineMode(int mode, bool apply) {
    if (!Offers(Offer::LineInterface)) {
        return IBert::SetLineMode(mode, apply);
    }
    return WriteLineMode(View(), mode);
}

// ---- Line rate, clocking and re-apply

bool TableModel::GetClockOut(double& frequency) {
    const LineRateRow* row = LineRateRowFor(model_);
    if (!Offers(Offer::LineRate) || row == nullptr || row->clockOut != ClockOutForm::Bands) {
        return IBert::GetClockOut(frequency, false);
    }
    return GetClockOutBody(View(), frequency);
}

bool TableModel::GetClockOut(double& frequency, bool synthesizer) {
    const LineRateRow* row = LineRateRowFor(model_);
    if (!Offers(Offer::LineRate) || row == nullptr || row->clockOut != ClockOutForm::Query) {
        return IBert::GetClockOut(frequency, synthesizer);
    }
    return GetClockOutQueryBody(View(), frequency, synthesizer);
}

bool TableModel::SetLinerate(double* rate, bool apply) {
    if (!Offers(Offer::LineRate)) {
        return IBert::SetLinerate(rate, apply);
    }
    return SetLinerateBody(View(), rate, apply);
}

// The apply flag changes nothing.
bool TableModel::SetInputFrequency(double frequency, double rate, bool) {
    if (!Offers(Offer::LineRate)) {
        return false;
    }
    return SetInputFrequencyBody(View(), frequency, rate);
}

bool TableModel::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double frequency) {
    if (!Offers(Offer::ModeSetters)) {
        return IBert::SetClockSource(source, apply, frequency);
    }
    return SetClockSourceBody(View(), source, apply, frequency);
}

bool TableModel::SetClockMode(IBERT_CLOCKMODE mode, bool apply) {
    if (!Offers(Offer::ModeSetters)) {
        return IBert::SetClockMode(mode, apply);
    }
    return SetClockModeBody(View(), mode); }

bool TableModel::SetDivider(int divider, bool apply) {
    if (!Offers(Offer::LineRate)) {
        return IBert::SetDivider(divider, apply);
    }
    return SetDividerBody(View(), divider, apply);
}

bool TableModel::ReApplyConfiguration(unsigned short mask) {
    // A model that re-applies by a form of its own keeps the generic, refusing virtual one.
    if (!(Offers(Offer::Configuration) || Offers(Offer::ReApply)) || Row().reApply == ReApplyRoute::Direct) {
        return IBert::ReApplyConfiguration(mask);
    }
    return ReApplyActiveConfiguration(View(), mask, 0);
}

bool TableModel::SetCDRChannelSource(int channel) {
    if (!Offers(Offer::CdrClock)) {
        return IBert::SetCDRChannelSource(channel);
    }
    return SetCdrChannelSourceBody(View(), channel);
}

bool TableModel::SetCDRdivider(int divider) {
    if (!Offers(Offer::CdrClock)) {
        return IBert::SetCDRdivider(divider);
    }
    return SetCdrDividerBody(View(), divider);
}

// ---- Signalling, coding and FEC

bool TableModel::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) {
    if (!Offers(Offer::ModeSetters)) {
        return IBert::SetEyeMode(mode, apply);
    }
    return SetEyeModeBody(View(), mode, apply); }

bool TableModel::SetGrayCoding(bool enable, bool apply) {
    if (!Offers(Offer::ModeSetters)) {
        return IBert::SetGrayCoding(enable, apply);
    }
    return SetGrayCodingBody(View(), enable, apply); }

bool TableModel::GetGrayCoding(bool* enabled) {
    if (!Offers(Offer::ModeSetters)) {
        return IBert::GetGrayCoding(enabled);
    }
    return GetGrayCodingBody(View(), enabled); }

bool TableModel::SetTapsMode(IBERT_TAPSMODE mode, bool apply) {
    if (!Offers(Offer::ModeSetters)) {
        return IBert::SetTapsMode(mode, apply);
    }
    return SetTapsModeBody(View(), mode, apply); }

bool TableModel::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }

bool TableModel::SetShallowLoopback(bool enable, bool apply) {
    if (!Offers(Offer::ShallowLoopback)) {
        return IBert::SetShallowLoopback(enable, apply);
    }
    return SetShallowLoopbackBody(View(), enable, apply);
}

bool TableModel::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    if (!Offers(Offer::ModeSetters)) {
        return IBert::SetFECMode(mode, pattern, apply);
    }
    return SetFECModeBody(View(), mode, pattern, apply);
}

bool TableModel::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::SetDSPmode(channel, mode, apply);
    }
    return SetDSPmodeBody(View(), channel, mode, apply);
}

bool TableModel::SetCTLE(int channel, int value, bool apply) {
    if (!Offers(Offer::Ctle)) {
        return IBert::SetCTLE(channel, value, apply);
    }
    return SetCTLEBody(View(), channel, value);
}

// ---- Patterns, enables and error insertion

bool TableModel::SetTxPattern(int channel, PatternConfig pattern, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::SetTxPattern(channel, pattern, apply);
    }
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool TableModel::SetRxPattern(int channel, PatternConfig pattern, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::SetRxPattern(channel, pattern, apply);
    }
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool TableModel::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool apply) {
    if (!Offers(Offer::ChannelSettings) || PatternInsertion(model_).store == UserPatternStore::DoubleLength) {
        return IBert::SetUserDefinedPattern(channel, pattern, apply);
    }
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool TableModel::TxEnable(int channel, bool enable) {
    if (!Offers(Offer::ChannelSettings) && !Offers(Offer::TransmitterEnable)) {
        return IBert::TxEnable(channel, enable);
    }
    return EnableBody(View(), ChannelSide::Generator, channel, enable);
}

bool TableModel::RxEnable(int channel, bool enable) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::RxEnable(channel, enable);
    }
    return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool TableModel::GetTxStatus(int channel, bool* enabled) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::GetTxStatus(channel, enabled);
    }
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool TableModel::GetRxStatus(int channel, bool* enabled) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::GetRxStatus(channel, enabled);
    }
    return GetEnableBody(View(), ChannelSide::Checker, channel, enabled);
}

bool TableModel::StopErrorInsertion(int channel, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::StopErrorInsertion(channel, apply);
    }
    return StopErrorInsertionBody(View(), channel); }

bool TableModel::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::SetErrorInsertion(channel, setting, apply);
    }
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool TableModel::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::SetErrorRate(channel, rate, obtained, apply);
    }
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Noise generator: the apply flags change nothing on the wire

bool TableModel::SetNoiseLinerate(double* rate, bool apply) {
    if (!Offers(Offer::NoiseGenerator)) {
        return IBert::SetNoiseLinerate(rate, apply);
    }
    return SetNoiseLinerateBody(View(), rate);
}

bool TableModel::EnableNoise(int channel, bool enable, bool apply) {
    if (!Offers(Offer::NoiseGenerator)) {
        return IBert::EnableNoise(channel, enable, apply);
    }
    return EnableNoiseBody(View(), channel, enable);
}

bool TableModel::SetNoiseLevel(int channel, int level, bool apply) {
    if (!Offers(Offer::NoiseGenerator)) {
        return IBert::SetNoiseLevel(channel, level, apply);
    }
    return SetNoiseLevelBody(View(), channel, level);
}

bool TableModel::SetNoiseTxPattern(int channel, PatternConfig pattern, bool apply) {
    if (!Offers(Offer::NoiseGenerator)) {
        return IBert::SetNoiseTxPattern(channel, pattern, apply);
    }
    return SetNoiseTxPatternBody(View(), channel, pattern);
}

bool TableModel::SetNoiseEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) {
    if (!Offers(Offer::NoiseGenerator)) {
        return IBert::SetNoiseEyeMode(mode, apply);
    }
    return SetNoiseEyeModeBody(View(), mode);
}

bool TableModel::SetNoiseStatus(bool enable, bool apply) {
    if (!Offers(Offer::NoiseGenerator)) {
        return IBert::SetNoiseStatus(enable, apply);
    }
    return SetNoiseStatusBody(View(), enable);
}

bool TableModel::SetNoiseBurstRate(int channel, double rate, double& obtained, bool apply) {
    if (!Offers(Offer::NoiseGenerator)) {
        return IBert::SetNoiseBurstRate(channel, rate, obtained, apply);
    }
    return SetNoiseBurstRateBody(View(), channel, rate, obtained);
}

// ---- PM and FM jitter injection: the apply flags change nothing

const JitterEnableRow* TableModel::JitterEnable(JitterSource source, EnableForm form) const {
    const bool offered = Offers(Offer::Jitter) || Offers(Offer::JitterEnables);
    return offered ? JitterEnableRowFor(model_, source, form) : nullptr;
}

bool TableModel::EnableJitter(JitterSource source, int enable, uint16_t value, EnableForm form) {
    const JitterEnableRow* row = JitterEnable(source, form);
    return row != nullptr && EnableJitterBody(View(), *row, enable, value);
}

bool TableModel::SetJitter(JitterSetting setting, uint64_t value) {
    if (!Offers(Offer::Jitter)) {
        return Refuse();
    }
    return SetJitterBody(View(), setting, value);
}

bool TableModel::SetJitterFrequency(JitterSource source, JitterSetting setting, unsigned long frequency, bool apply) {
    if (Offers(Offer::Jitter) && ListsJitterFrequency(model_, source)) {
        return SetListedJitterFrequencyBody(View(), source, frequency, apply);
    }
    return SetJitter(setting, frequency);
}

bool TableModel::EnableRandomJitter(JitterSource source, JitterSetting setting, int enable) {
    if (JitterEnable(source, EnableForm::Virtual) != nullptr) {
        return EnableJitter(source, enable, 0, EnableForm::Virtual);
    }
    return SetJitter(setting, enable != 0);
}

bool TableModel::EnablePM(int enable, unsigned short value, bool apply) {
    if (JitterEnable(JitterSource::Pm, EnableForm::Virtual) == nullptr) {
        return IBert::EnablePM(enable, value, apply);
    }
    return EnableJitter(JitterSource::Pm, enable, value, EnableForm::Virtual);
}

bool TableModel::EnableFM(int enable, unsigned short value, bool apply) {
    if (JitterEnable(JitterSource::Fm, EnableForm::Virtual) == nullptr) {
        return IBert::EnableFM(enable, value, apply);
    }
    return EnableJitter(JitterSource::Fm, enable, value, EnableForm::Virtual);
}

bool TableModel::SetPMamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::PmAmplitude, amplitude);
}

bool TableModel::SetPMfrequency(unsigned long frequency, bool apply) {
    return SetJitterFrequency(JitterSource::Pm, JitterSetting::PmFrequency, frequency, apply);
}

bool TableModel::EnablePMRJ(int enable, bool) {
    return EnableRandomJitter(JitterSource::PmRj, JitterSetting::PmRjEnable, enable);
}

bool TableModel::SetPMRJamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::PmRjAmplitude, amplitude);
}

bool TableModel::SetPMPhaseShift(unsigned short shift, bool) {
    return SetJitter(JitterSetting::PmPhaseShift, shift);
}

bool TableModel::SetPMPRBBSamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::PmPrbsAmplitude, amplitude);
}

bool TableModel::SetPMdataSwing(unsigned short swing, bool) {
    return SetJitter(JitterSetting::PmDataSwing, swing);
}

bool TableModel::SetPMdataPattern(unsigned short pattern, bool) {
    return SetJitter(JitterSetting::PmDataPattern, pattern);
}

bool TableModel::SetFMamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::FmAmplitude, amplitude);
}

bool TableModel::SetFMfrequency(unsigned long frequency, bool apply) {
    return SetJitterFrequency(JitterSource::Fm, JitterSetting::FmFrequency, frequency, apply);
}

bool TableModel::EnableFMRJ(int enable, bool) {
    return EnableRandomJitter(JitterSource::FmRj, JitterSetting::FmRjEnable, enable);
}

bool TableModel::SetFMRJamplitude(unsigned short amplitude, bool) {
    return SetJitter(JitterSetting::FmRjAmplitude, amplitude);
}

bool TableModel::SetFMShift(unsigned short shift, bool) {
    return SetJitter(JitterSetting::FmShift, shift);
}

bool TableModel::SetPMAmplitudeUI(int channel, double frequency, double amplitudeUi, bool apply) {
    if (!Offers(Offer::Jitter)) {
        return IBert::SetPMAmplitudeUI(channel, frequency, amplitudeUi, apply);
    }
    return SetPMAmplitudeUIBody(View(), frequency, amplitudeUi);
}

// ---- Noise in millivolts and jitter in picoseconds

bool TableModel::OffersPhysicalUnits() const {
    return Offers(Offer::Calibration) && StoreRowOf(model_).physicalCalibration;
}

bool TableModel::SetNoiseAmplitude_mV(int channel, int millivolts, bool apply) {
    if (!OffersPhysicalUnits() || !Offers(Offer::NoiseGenerator)) {
        return IBert::SetNoiseAmplitude_mV(channel, millivolts, apply);
    }
    return SetNoiseAmplitudeMvBody(View(), channel, millivolts, apply);
}

bool TableModel::SetPMAmplitude_ps(int picoseconds, bool apply) {
    if (!OffersPhysicalUnits() || !Offers(Offer::Jitter)) {
        return IBert::SetPMAmplitude_ps(picoseconds, apply);
    }
    return SetJitterAmplitudePsBody(View(), JitterSource::Pm, picoseconds, apply);
}

bool TableModel::SetFMAmplitude_ps(int picoseconds, bool apply) {
    if (!OffersPhysicalUnits() || !Offers(Offer::Jitter)) {
        return IBert::SetFMAmplitude_ps(picoseconds, apply);
    }
    return SetJitterAmplitudePsBody(View(), JitterSource::Fm, picoseconds, apply);
}

bool TableModel::InitializeNoiseCalibrations(bool forceRead) {
    if (!OffersPhysicalUnits()) {
        return IBert::InitializeNoiseCalibrations(forceRead);
    }
    return InitializeNoiseCalibrationsBody(View(), forceRead);
}

bool TableModel::InitializeJitterCalibrations(bool forceRead) {
    if (!OffersPhysicalUnits()) {
        return IBert::InitializeJitterCalibrations(forceRead);
    }
    return InitializeJitterCalibrationsBody(View(), forceRead);
}

bool TableModel::LoadFrequenciesofCalibration(std::vector<unsigned short>& frequencies, bool flag) {
    if (!OffersPhysicalUnits()) {
        return IBert::LoadFrequenciesofCalibration(frequencies, flag);
    }
    return LoadFrequencyListBody(View(), frequencies);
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

bool TableModel::InitializeCalibrations(bool forceRead) {
    if (!Offers(Offer::Calibration)) {
        return IBert::InitializeCalibrations(forceRead);
    }
    return InitializeCalibrationsBody(View(), forceRead); }

bool TableModel::SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SaveCalibrationValues(channel, mode, values, apply);
    }
    return SaveCalibrationValuesBody(View(), channel, mode, values);
}

bool TableModel::SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SaveOptimalSettings(channel, mode, settings, apply);
    }
    return SaveOptimalSettingsBody(View(), channel, mode, settings);
}

bool TableModel::LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) {
    if (!Offers(Offer::Calibration)) {
        return IBert::LoadCalibrationValues(channel, mode, values, forceRead);
    }
    return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
}

bool TableModel::LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) {
    if (!Offers(Offer::Calibration)) {
        return IBert::LoadOptimalSettings(channel, mode, settings, forceRead);
    }
    return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
}

bool TableModel::OffersSideTables() const { return Offers(Offer::Calibration) && StoreRowOf(model_).sideTables; }

bool TableModel::LoadSJCalibrationValues(int channel, std::vector<double>& values, bool secondTable, bool forceRead) {
    if (!OffersSideTables()) {
        return IBert::LoadSJCalibrationValues(channel, values, secondTable, forceRead);
    }
    return LoadSJCalibrationValuesBody(View(), channel, values, secondTable, forceRead);
}

bool TableModel::LoadNoiseCalibrationValues(int channel, std::vector<double>& values, bool forceRead) {
    if (!OffersSideTables()) {
        return IBert::LoadNoiseCalibrationValues(channel, values, forceRead);
    }
    return LoadNoiseCalibrationValuesBody(View(), channel, values, forceRead);
}

bool TableModel::LoadFrequenciesofCalibration(int channel, std::vector<unsigned short>& frequencies, bool flag) {
    if (!OffersSideTables() || StoreRowOf(model_).frequencyList == FrequencyListSource::None) {
        return IBert::LoadFrequenciesofCalibration(channel, frequencies, flag);
    }
    return LoadFrequenciesOfCalibrationBody(View(), channel, frequencies);
}

bool TableModel::GetCalibratedValue(int frequency, double lineRate, int code, double* value, bool) {
    if (!OffersSideTables()) {
        return false;
    }
    return GetCalibratedValueBody(View(), frequency, lineRate, code, value);
}

int32_t TableModel::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    if (!Offers(Offer::Calibration)) {
        return IBert::CalculateAmplitude(taps, channel, mode);
    }
    return CalculateAmplitudeBody(View(), taps, channel, mode);
}

AdvancedAmplitude TableModel::CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    if (!Offers(Offer::Calibration)) {
        return AdvancedAmplitude{};
    }
    return CalculateFFETapsBody(View(), amplitude, channel, mode);
}

int TableModel::ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                             double tolerance) {
    return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
}

bool TableModel::SaveApproximateAmplitude(int channel, int amplitude) {
    if (!Offers(Offer::Calibration)) {
        return false;
    }
    return SaveApproximateAmplitudeBody(View(), channel, amplitude);
}

bool TableModel::SetMainTap(int channel, int value, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetMainTap(channel, value, apply);
    }
    return SetTapFieldBody(View(), TapField::MainTap, channel, value);
}

bool TableModel::SetPostEmphasis(int channel, int value, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetPostEmphasis(channel, value, apply);
    }
    return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
}

bool TableModel::SetPreEmphasis(int channel, int value, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetPreEmphasis(channel, value, apply);
    }
    return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
}

bool TableModel::SetInnerEyeLevel(int channel, int value, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetInnerEyeLevel(channel, value, apply);
    }
    return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
}

bool TableModel::SetOutterEyeLevel(int channel, int value, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetOutterEyeLevel(channel, value, apply);
    }
    return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
}

bool TableModel::SetScalingLevel(int channel, int value, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetScalingLevel(channel, value, apply);
    }
    return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
}

bool TableModel::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return false;
    }
    return WriteTapsRecord(View(), channel, taps, apply);
}

bool TableModel::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetAdvancedAmplitude(channel, taps, amplitude, apply);
    }
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}

bool TableModel::SetAmplitude(int channel, int amplitude, bool apply) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetAmplitude(channel, amplitude, apply);
    }
    return SetAmplitudeBody(View(), channel, amplitude, apply);
}

bool TableModel::SetTXOptimization(short* taps) {
    if (!Offers(Offer::Calibration)) {
        return IBert::SetTXOptimization(taps);
    }
    return SetTXOptimizationBody(View(), taps);
}

bool TableModel::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::ApplyToAllTxChannels(settings, apply);
    }
    return ApplyToAllTxChannelsBody(View(), settings, apply);
}

bool TableModel::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) {
    if (!Offers(Offer::ChannelSettings)) {
        return IBert::ApplyToAllRxChannels(settings, apply);
    }
    return ApplyToAllRxChannelsBody(View(), settings, apply);
}

// ---- Read-back, whole-configuration apply, defaults and configuration files

bool TableModel::GetActiveConfig(ConfigurationSettings& config, bool read) {
    if (!Offers(Offer::Configuration)) {
        return IBert::GetActiveConfig(config, read);
    }
    return GetActiveConfigBody(View(), config, read);
}

bool TableModel::SetActiveConfig(ConfigurationSettings config, bool apply) {
    if (!Offers(Offer::Configuration)) {
        return IBert::SetActiveConfig(config, apply);
    }
    return SetActiveConfigBody(View(), config); }

bool TableModel::ResetConfigToDefault(bool apply) {
    if (!Offers(Offer::DefaultConfiguration)) {
        return IBert::ResetConfigToDefault(apply);
    }
    return ResetConfigToDefaultBody(View(), apply);
}

bool TableModel::LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool apply) {
    if (!Offers(Offer::ConfigurationFile)) {
        return IBert::LoadConfigurationFromFile(path, config, apply);
    }
    return LoadConfigurationFile(*this, path, config, errorStatus);
}

// ---- Receiver pattern detection and the BER firmware hand-shake

bool TableModel::RXautodetect(int channel, bool apply) {
    if (!Offers(Offer::BerHandshake)) {
        return IBert::RXautodetect(channel, apply);
    }
    return StartRxAutodetect(View(), channel);
}

bool TableModel::ReadBERPerChannel(bool apply) {
    if (!Offers(Offer::BerHandshake)) {
        return IBert::ReadBERPerChannel(apply);
    }
    return SelectBerPerChannel(View());
}

bool TableModel::ReadyStartBer(bool* ready) {
    if (!Offers(Offer::BerHandshake)) {
        return IBert::ReadyStartBer(ready);
    }
    return ReadBerReady(View(), ready);
}

bool TableModel::GetEnabledChannels(unsigned short& channels) {
    if (!Offers(Offer::BerHandshake)) {
        return IBert::GetEnabledChannels(channels);
    }
    return ReadEnabledChannels(View(), channels);
}

bool TableModel::GetBerFwChannelsFinish(bool apply) {
    if (!Offers(Offer::BerHandshake)) {
        return IBert::GetBerFwChannelsFinish(apply);
    }
    return ReadBerSetupFinished(View());
}

} // namespace BertAcquisitionManager
} // namespace ZT
