#include "models/classes/AlderD.h"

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
#include "models/operations/PatternCodes.h"
#include "models/operations/ReApplyWriter.h"
#include "models/operations/ReadBackDecoder.h"
#include "models/operations/SignallingModes.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderD::AlderD(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderD, true); }
AlderD::AlderD() : IBert() { ModelView::Construct(*this, ModelId::AlderD, false); }
AlderD::~AlderD() = default;

// ---- Identity and small operations

bool AlderD::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderD::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool AlderD::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderD::UseRequestAck() { return AnswerUseRequestAck(View()); }

unsigned short AlderD::GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) {
    return FamilyOneDPatternCode(pattern, generator);
}

IBERT_PATTERNTYPE AlderD::GetPatternType(unsigned short code, bool generator) {
    return FamilyOneDPatternType(code, generator);
}

uint64_t AlderD::GetDefaultPAM4Availability() { return View().traits.defaultPam4Availability; }

// ---- Line rate, clocking and re-apply

bool AlderD::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool AlderD::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool AlderD::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool AlderD::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool AlderD::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool AlderD::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

// ---- Signalling, coding and FEC

bool AlderD::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) { return SetEyeModeBody(View(), mode, apply); }

bool AlderD::SetGrayCoding(bool enable, bool apply) { return SetGrayCodingBody(View(), enable, apply); }

bool AlderD::GetGrayCoding(bool* enabled) { return GetGrayCodingBody(View(), enabled); }

bool AlderD::SetTapsMode(IBERT_TAPSMODE mode, bool apply) { return SetTapsModeBody(View(), mode, apply); }

bool AlderD::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }

bool AlderD::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    return SetFECModeBody(View(), mode, pattern, apply);
}

bool AlderD::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    return SetDSPmodeBody(View(), channel, mode, apply);
}

// ---- Patterns, enables and error insertion

bool AlderD::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool AlderD::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool AlderD::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool AlderD::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool AlderD::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool AlderD::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool AlderD::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

bool AlderD::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool AlderD::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool AlderD::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Calibration, amplitude and taps

bool AlderD::InitializeCalibrations(bool forceRead) { return InitializeCalibrationsBody(View(), forceRead); }

bool AlderD::SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool) {
    return SaveCalibrationValuesBody(View(), channel, mode, values);
}

bool AlderD::SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool) {
    return SaveOptimalSettingsBody(View(), channel, mode, settings);
}

bool AlderD::LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) {
    return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
}

bool AlderD::LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) {
    return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
}

int32_t AlderD::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateAmplitudeBody(View(), taps, channel, mode);
}

AdvancedAmplitude AlderD::CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateFFETapsBody(View(), amplitude, channel, mode);
}

int AlderD::ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                    double tolerance) {
    return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
}

bool AlderD::SaveApproximateAmplitude(int channel, int amplitude) {
    return SaveApproximateAmplitudeBody(View(), channel, amplitude);
}

bool AlderD::SetMainTap(int channel, int value, bool) { return SetTapFieldBody(View(), TapField::MainTap, channel, value); }

bool AlderD::SetPostEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
}

bool AlderD::SetPreEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
}

bool AlderD::SetInnerEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
}

bool AlderD::SetOutterEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
}

bool AlderD::SetScalingLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
}

bool AlderD::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool) {
    return WriteTapsRecord(View(), channel, taps);
}

bool AlderD::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}

bool AlderD::SetAmplitude(int channel, int amplitude, bool apply) { return SetAmplitudeBody(View(), channel, amplitude, apply); }

bool AlderD::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) {
    return ApplyToAllTxChannelsBody(View(), settings, apply);
}

bool AlderD::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) {
    return ApplyToAllRxChannelsBody(View(), settings, apply);
}

// ---- Read-back, whole-configuration apply and defaults

bool AlderD::GetActiveConfig(ConfigurationSettings& config, bool read) {
    return GetActiveConfigBody(View(), config, read);
}

bool AlderD::SetActiveConfig(ConfigurationSettings config, bool) { return SetActiveConfigBody(View(), config); }

} // namespace BertAcquisitionManager
} // namespace ZT
