#include "models/classes/AlderE.h"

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

AlderE::AlderE(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderE, true); }
AlderE::AlderE() : IBert() { ModelView::Construct(*this, ModelId::AlderE, false); }
AlderE::~AlderE() = default;

// ---- Identity and small operations

bool AlderE::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderE::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool AlderE::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderE::UseCheckSum() { return AnswerUseCheckSum(View()); }

int32_t AlderE::GetFECTypeBytes() { return AnswerFECTypeBytes(View()); }

bool AlderE::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

bool AlderE::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool AlderE::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool AlderE::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool AlderE::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool AlderE::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool AlderE::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

// ---- Signalling, coding and FEC

bool AlderE::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) { return SetEyeModeBody(View(), mode, apply); }

bool AlderE::SetGrayCoding(bool enable, bool apply) { return SetGrayCodingBody(View(), enable, apply); }

bool AlderE::GetGrayCoding(bool* enabled) { return GetGrayCodingBody(View(), enabled); }

bool AlderE::SetTapsMode(IBERT_TAPSMODE mode, bool apply) { return SetTapsModeBody(View(), mode, apply); }

bool AlderE::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }

bool AlderE::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    return SetFECModeBody(View(), mode, pattern, apply);
}

bool AlderE::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    return SetDSPmodeBody(View(), channel, mode, apply);
}

// ---- Patterns, enables and error insertion

bool AlderE::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool AlderE::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool AlderE::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool AlderE::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool AlderE::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool AlderE::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool AlderE::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

bool AlderE::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool AlderE::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool AlderE::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Calibration, amplitude and taps

bool AlderE::InitializeCalibrations(bool forceRead) { return InitializeCalibrationsBody(View(), forceRead); }

bool AlderE::SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool) {
    return SaveCalibrationValuesBody(View(), channel, mode, values);
}

bool AlderE::SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool) {
    return SaveOptimalSettingsBody(View(), channel, mode, settings);
}

bool AlderE::LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) {
    return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
}

bool AlderE::LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) {
    return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
}

int32_t AlderE::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateAmplitudeBody(View(), taps, channel, mode);
}

AdvancedAmplitude AlderE::CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateFFETapsBody(View(), amplitude, channel, mode);
}

int AlderE::ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                    double tolerance) {
    return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
}

bool AlderE::SaveApproximateAmplitude(int channel, int amplitude) {
    return SaveApproximateAmplitudeBody(View(), channel, amplitude);
}

bool AlderE::SetMainTap(int channel, int value, bool) { return SetTapFieldBody(View(), TapField::MainTap, channel, value); }

bool AlderE::SetPostEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
}

bool AlderE::SetPreEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
}

bool AlderE::SetInnerEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
}

bool AlderE::SetOutterEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
}

bool AlderE::SetScalingLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
}

bool AlderE::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool) {
    return WriteTapsRecord(View(), channel, taps);
}

bool AlderE::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}

bool AlderE::SetAmplitude(int channel, int amplitude, bool apply) { return SetAmplitudeBody(View(), channel, amplitude, apply); }

bool AlderE::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) {
    return ApplyToAllTxChannelsBody(View(), settings, apply);
}

bool AlderE::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) {
    return ApplyToAllRxChannelsBody(View(), settings, apply);
}

int InversePolynomial(double* coefficients, double y) { return InverseCubic(coefficients, y); }

// ---- Read-back, whole-configuration apply and defaults

bool AlderE::GetActiveConfig(ConfigurationSettings& config, bool read) {
    return GetActiveConfigBody(View(), config, read);
}

bool AlderE::SetActiveConfig(ConfigurationSettings config, bool) { return SetActiveConfigBody(View(), config); }

} // namespace BertAcquisitionManager
} // namespace ZT
