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
#include "models/operations/LineRatePlan.h"
#include "models/operations/ModelQueries.h"
#include "models/operations/NoiseGenerator.h"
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
}

// ---- Identity and small operations

bool TableModel::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool TableModel::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool TableModel::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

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

// ---- Line rate, clocking and re-apply

bool TableModel::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool TableModel::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool TableModel::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool TableModel::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool TableModel::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool TableModel::ReApplyConfiguration(unsigned short mask) {
    // A model that re-applies by a form of its own keeps the generic, refusing virtual one.
    if (Row().reApply == ReApplyRoute::Direct) {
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

bool TableModel::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) { return SetEyeModeBody(View(), mode, apply); }

bool TableModel::SetGrayCoding(bool enable, bool apply) { return SetGrayCodingBody(View(), enable, apply); }

bool TableModel::GetGrayCoding(bool* enabled) { return GetGrayCodingBody(View(), enabled); }

bool TableModel::SetTapsMode(IBERT_TAPSMODE mode, bool apply) { return SetTapsModeBody(View(), mode, apply); }

bool TableModel::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }

bool TableModel::SetShallowLoopback(bool enable, bool apply) {
    if (!Offers(Offer::ShallowLoopback)) {
        return IBert::SetShallowLoopback(enable, apply);
    }
    return SetShallowLoopbackBody(View(), enable, apply);
}

bool TableModel::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    return SetFECModeBody(View(), mode, pattern, apply);
}

bool TableModel::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    return SetDSPmodeBody(View(), channel, mode, apply);
}

bool TableModel::SetCTLE(int channel, int value, bool apply) {
    if (!Offers(Offer::Ctle)) {
        return IBert::SetCTLE(channel, value, apply);
    }
    return SetCTLEBody(View(), channel, value);
}

// ---- Patterns, enables and error insertion

bool TableModel::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool TableModel::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool TableModel::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool TableModel::TxEnable(int channel, bool enable) {
    return EnableBody(View(), ChannelSide::Generator, channel, enable);
}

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

bool TableModel::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool) {
    return WriteTapsRecord(View(), channel, taps);
}

bool TableModel::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}

bool TableModel::SetAmplitude(int channel, int amplitude, bool apply) {
    return SetAmplitudeBody(View(), channel, amplitude, apply);
}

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
    if (!Offers(Offer::DefaultConfiguration)) {
        return IBert::ResetConfigToDefault(apply);
    }
    return ResetConfigToDefaultBody(View());
}

bool TableModel::LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool apply) {
    if (!Offers(Offer::ConfigurationFile)) {
        return IBert::LoadConfigurationFromFile(path, config, apply);
    }
    return LoadConfigurationFile(*this, path, config);
}

} // namespace BertAcquisitionManager
} // namespace ZT
