/*
 * Builds and tears down the generic instrument and holds the bodies that need no exchange with it.
 * Every constructor ends in FillConfigurationVocabulary; the copy constructor also takes the
 * connection, three flags and the calibration arrays, leaving every other member at its in-class
 * default. Refusing bodies go through Refuse, which sets status 8; the false-only bodies write
 * neither errorStatus nor their output parameters, so GetErrorStatus then still reports whatever
 * the previous operation left.
 */
#include "core/IBert.h"

#include "core/ConfigurationVocabulary.h"

// The generic instrument's bodies: construction, the operations it refuses, the few that only
// answer false, and the constant answers and accessors. The operations the generic instrument
// implements for every model live beside this file (capabilities, shared operations,
// calibration, acquisition).

namespace ZT {
namespace BertAcquisitionManager {

// Delegating keeps one construction path: a default instance differs only in holding a null
// connection.
IBert::IBert() : IBert(nullptr) {}

IBert::IBert(ztconnection* connection) : connection(connection) {
    // Called by every constructor, the copy constructor too, so the vocabulary is built afresh
    // rather than taken from another instance.
    FillConfigurationVocabulary();
}

// Members not named here or copied in the loops below keep their in-class defaults, e.g.
// errorStatus 1, fwOptionsValid false, numberOfChannels 4, an empty acquisition queue and empty SJ
// and noise caches; the mutex is a new one, since std::mutex cannot be copied.
IBert::IBert(IBert& other)
    : connection(other.connection),
      acquisitionRunning(other.acquisitionRunning),
      calibrationLoaded(other.calibrationLoaded),
      calibrationValid(other.calibrationValid) {
    FillConfigurationVocabulary();
    // Walks every channel and calibration mode, taking coefficient and optimal-setting rows per
    // mode and the 120 noise values per channel.
    for (int c = 0; c < kMaxChannels; ++c) {
        for (int m = 0; m < kCalibrationModes; ++m) {
            for (int i = 0; i < 6; ++i) {
                calibrationCoefficients[c][m][i] = other.calibrationCoefficients[c][m][i];
            }
            for (int i = 0; i < 12; ++i) {
                optimalSettings[c][m][i] = other.optimalSettings[c][m][i];
            }
        }
        for (int i = 0; i < 120; ++i) {
            noiseCalibration[c][i] = other.noiseCalibration[c][i];
        }
    }
    // The two SJ tables are shared by all channels, so they are copied outside the channel loop.
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 120; ++i) {
            sjCalibration[t][i] = other.sjCalibration[t][i];
        }
    }
}

// Talks to nobody and leaves the connection to its owner.
IBert::~IBert() {
    // Being qualified, the call reaches the base body, which refuses: it only sets errorStatus to
    // 8 and sends nothing.
    IBert::Disconnect();
}

// Sets the status only on failure: channel -1 or any index from kMaxChannels up gives status 4 and
// false, while a valid index leaves the previous status in place.
bool IBert::CheckChannel(int channel) {
    if (channel < 0 || channel >= kMaxChannels) {
        errorStatus = kStatusOutOfRange;
        return false;
    }
    return true;
}

// ---- Refused: status 8, false, nothing sent ------------------------------------------------

bool IBert::Connect(char) { return Refuse(); }
// The destructor calls this body, so it has to stay free of any exchange with the instrument.
bool IBert::Disconnect() { return Refuse(); }
bool IBert::GetClockOut(double&, bool) { return Refuse(); }
bool IBert::GetActiveConfig(ConfigurationSettings&, bool) { return Refuse(); }
bool IBert::SetLinerate(double*, bool) { return Refuse(); }
bool IBert::SetTxPattern(int, PatternConfig, bool) { return Refuse(); }
bool IBert::SetRxPattern(int, PatternConfig, bool) { return Refuse(); }
bool IBert::SetEyeMode(IBERT_EYEMODE_POPLAR, bool) { return Refuse(); }
bool IBert::SetClockSource(IBERT_CLOCKSOURCE, bool, double) { return Refuse(); }
bool IBert::CommitConfig() { return Refuse(); }
bool IBert::LoadNoiseCalibrationValues(int, std::vector<double>&, bool) { return Refuse(); }
bool IBert::SetDivider(int, bool) { return Refuse(); }
bool IBert::SetAmplitude(int, int, bool) { return Refuse(); }
bool IBert::SetMainTap(int, int, bool) { return Refuse(); }
bool IBert::SetPostEmphasis(int, int, bool) { return Refuse(); }
bool IBert::SetPreEmphasis(int, int, bool) { return Refuse(); }
bool IBert::SetInnerEyeLevel(int, int, bool) { return Refuse(); }
bool IBert::SetOutterEyeLevel(int, int, bool) { return Refuse(); }
bool IBert::SetScalingLevel(int, int, bool) { return Refuse(); }
bool IBert::SetAdvancedAmplitude(int, AdvancedAmplitude, int&, bool) { return Refuse(); }
bool IBert::SetFECMode(IBERT_FECMODE, IBERT_FECPATTERN, bool) { return Refuse(); }
bool IBert::SetGrayCoding(bool, bool) { return Refuse(); }
bool IBert::GetGrayCoding(bool*) { return Refuse(); }
bool IBert::RxEnable(int, bool) { return Refuse(); }
bool IBert::TxEnable(int, bool) { return Refuse(); }
bool IBert::GetTxStatus(int, bool*) { return Refuse(); }
bool IBert::GetRxStatus(int, bool*) { return Refuse(); }
bool IBert::SetErrorRate(int, double, double&, bool) { return Refuse(); }
bool IBert::SetErrorInsertion(int, ErrorStruct, bool) { return Refuse(); }
bool IBert::StopErrorInsertion(int, bool) { return Refuse(); }
bool IBert::SaveOptimalSettings(int, int, std::vector<int>, bool) { return Refuse(); }
bool IBert::SaveCalibrationValues(int, int, std::vector<double>, bool) { return Refuse(); }
bool IBert::LoadOptimalSettings(int, int, std::vector<int>&, bool) { return Refuse(); }
bool IBert::LoadCalibrationValues(int, int, std::vector<double>&, bool) { return Refuse(); }
bool IBert::SetTapsMode(IBERT_TAPSMODE, bool) { return Refuse(); }
bool IBert::InitializeNoiseCalibrations(bool) { return Refuse(); }
bool IBert::InitializeJitterCalibrations(bool) { return Refuse(); }
bool IBert::WriteAddress(int, unsigned short*, int) { return Refuse(); }
bool IBert::SetDSPmode(int, IBERT_DSPMODE, bool) { return Refuse(); }
bool IBert::SetActiveConfig(ConfigurationSettings, bool) { return Refuse(); }
bool IBert::SetNoiseLinerate(double*, bool) { return Refuse(); }
bool IBert::EnableNoise(int, bool, bool) { return Refuse(); }
bool IBert::SetNoiseLevel(int, int, bool) { return Refuse(); }
bool IBert::SetNoiseTxPattern(int, PatternConfig, bool) { return Refuse(); }
bool IBert::SetNoiseEyeMode(IBERT_EYEMODE_POPLAR, bool) { return Refuse(); }
bool IBert::SetShallowLoopback(bool, bool) { return Refuse(); }
bool IBert::SetNoiseStatus(bool, bool) { return Refuse(); }
bool IBert::SetNoiseBurstRate(int, double, double&, bool) { return Refuse(); }
bool IBert::SetUserDefinedPattern(int, UserDefinedPatternDefinition, bool) { return Refuse(); }
bool IBert::ReApplyConfiguration(unsigned short) { return Refuse(); }
bool IBert::SetAFETrim(IBERT_AFETRIM_OPT, bool) { return Refuse(); }
bool IBert::SetCDRChannelSource(int) { return Refuse(); }
bool IBert::SetCDRdivider(int) { return Refuse(); }
bool IBert::SetCTLE(int, int, bool) { return Refuse(); }
bool IBert::EnablePM(int, unsigned short, bool) { return Refuse(); }
bool IBert::SetPMamplitude(unsigned short, bool) { return Refuse(); }
bool IBert::SetPMfrequency(unsigned long, bool) { return Refuse(); }
bool IBert::EnablePMRJ(int, bool) { return Refuse(); }
bool IBert::SetPMRJamplitude(unsigned short, bool) { return Refuse(); }
bool IBert::SetPMPhaseShift(unsigned short, bool) { return Refuse(); }
bool IBert::SetPMPRBBSamplitude(unsigned short, bool) { return Refuse(); }
bool IBert::SetPMdataSwing(unsigned short, bool) { return Refuse(); }
bool IBert::SetPMdataPattern(unsigned short, bool) { return Refuse(); }
bool IBert::EnableFM(int, unsigned short, bool) { return Refuse(); }
bool IBert::SetFMamplitude(unsigned short, bool) { return Refuse(); }
bool IBert::SetFMfrequency(unsigned long, bool) { return Refuse(); }
bool IBert::EnableFMRJ(int, bool) { return Refuse(); }
bool IBert::SetFMRJamplitude(unsigned short, bool) { return Refuse(); }
bool IBert::SetFMShift(unsigned short, bool) { return Refuse(); }
bool IBert::GetNimbusState() { return Refuse(); }
// Both GetCDRLock overloads refuse here; overriding one of them leaves the other refusing.
bool IBert::GetCDRLock(int, int&, bool) { return Refuse(); }
bool IBert::GetVGAgain(int, int&, bool) { return Refuse(); }
bool IBert::ReadALBPowerSpot(int, int&, bool) { return Refuse(); }
bool IBert::SetNoiseAmplitude_mV(int, int, bool) { return Refuse(); }
bool IBert::SetFMAmplitude_ps(int, bool) { return Refuse(); }
bool IBert::SetPMAmplitude_ps(int, bool) { return Refuse(); }
bool IBert::GetCDRLock(int, bool&, bool) { return Refuse(); }
// This overload refuses with status 8, while the one that also takes a channel only returns false
// and leaves the status alone.
bool IBert::LoadFrequenciesofCalibration(std::vector<unsigned short>&, bool) { return Refuse(); }
bool IBert::ResetConfigToDefault(bool) { return Refuse(); }
bool IBert::ReadEPPS(int&, int&, int&, int&, bool) { return Refuse(); }
bool IBert::EnableCNAloopback(int, bool) { return Refuse(); }
bool IBert::ReadCurrent(int&, bool) { return Refuse(); }

// ---- Only false: the status of the previous operation stays ---------------------------------

bool IBert::SetClockMode(IBERT_CLOCKMODE, bool) { return false; }
// Leaves both errorStatus and `values` untouched, so neither can be read as this call's result.
bool IBert::LoadSJCalibrationValues(int, std::vector<double>&, bool, bool) { return false; }
// Unlike InitializeNoiseCalibrations and InitializeJitterCalibrations, which refuse with status 8,
// this reports false with no status of its own.
bool IBert::InitializeCalibrations(bool) { return false; }
bool IBert::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert&, bool) { return false; }
bool IBert::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert&, bool) { return false; }
bool IBert::SetCMISMode(int, bool) { return false; }
// None of these bodies writes its output references or pointers, such as `lpMode`, `counter` or
// the link-training `status`; they keep what the caller passed in.
bool IBert::ReadLPModeandResetL(bool&, bool&, bool) { return false; }
bool IBert::GetInsertionCounter(int&, bool) { return false; }
bool IBert::SetPMAmplitudeUI(int, double, double, bool) { return false; }
bool IBert::ReadLPModeandResetandModSelLQDD(bool&, bool&, bool&, bool) { return false; }
bool IBert::SetALBPowerSpot(int, int, bool) { return false; }
bool IBert::LoadFrequenciesofCalibration(int, std::vector<unsigned short>&, bool) { return false; }
bool IBert::SetMonitorClockChannel(int, bool) { return false; }
bool IBert::EnableEPPSMonitor(int, bool) { return false; }
bool IBert::SetDaughterCardType(IBERT_DAUGHTERCARD_TYPE, bool) { return false; }
bool IBert::RXautodetect(int, bool) { return false; }
bool IBert::RXPreCoder(int, bool, bool) { return false; }
bool IBert::RXExtendedReach(int, bool, bool) { return false; }
bool IBert::TXPreCoder(int, bool, bool) { return false; }
bool IBert::ReadBERPerChannel(bool) { return false; }
bool IBert::SetLinkTraining(int, int*, LINK_TRAINING_STATUS&, bool) { return false; }
bool IBert::SetLineMode(int, bool) { return false; }
bool IBert::ReadBERAllChannels(bool) { return false; }
// The pointer is not dereferenced here, so `*ready` keeps whatever the caller stored.
bool IBert::ReadyStartBer(bool*) { return false; }
bool IBert::GetEnabledChannels(unsigned short&) { return false; }
bool IBert::GetBerFwChannelsFinish(bool) { return false; }
// The configuration-file reader is the models' (they override this and call it).
bool IBert::LoadConfigurationFromFile(const char*, ConfigurationSettings&, bool) { return false; }

// ---- Constant answers -----------------------------------------------------------------------

// Models without a rate-deviation control accept the request and do nothing.
bool IBert::SetRateDeviation(int, int, bool) { return true; }

bool IBert::SetVGAgain(int, int, int, int, bool) {
    errorStatus = kStatusFailed;
    return true;
}

// These constants need no connection and touch no status; being virtual, each is the default a
// model keeps unless it overrides it.
bool IBert::UseCheckSum() { return true; }
bool IBert::UseRequestAck() { return true; }
int32_t IBert::GetFECTypeBytes() { return 2; }
uint64_t IBert::GetDefaultPAM4Availability() { return 3; }

// ---- Accessors ------------------------------------------------------------------------------

bool IBert::GetInitializationStatus() { return initializationStatus; }
// errorStatus starts at kStatusFailed (1), so before any operation has set it this reports
// failure, and after a false-only body it still reports the previous operation's reason.
int32_t IBert::GetErrorStatus() { return errorStatus; }
// Four until a model constructor sets its own limit.
int32_t IBert::GetNumberOfChannels() { return numberOfChannels; }
bool IBert::GetELNStatus() { return elnVariant; }
bool IBert::GetCalIsValid() { return calibrationValid; }
// Reads the same field as GetCalIsValid; both are virtual, so overriding one does not change the
// other's answer.
bool IBert::get_calIsValid() { return calibrationValid; }
// The copy constructor copies neither the noise nor the jitter valid flag, so right after copying
// both report false, whatever the source held.
bool IBert::GetNoiseCalIsValid() { return noiseCalibrationValid; }
bool IBert::GetJitterCalIsValid() { return jitterCalibrationValid; }
// Returns a copy; calibrationDate is value-initialised, all fields zero, until something assigns
// it.
std::tm IBert::GetCalibrationDate() { return calibrationDate; }
// Zero until assigned, and not taken over by the copy constructor.
int32_t IBert::GetCalibrationVersion() { return calibrationVersion; }

} // namespace BertAcquisitionManager
} // namespace ZT
