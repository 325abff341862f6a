#ifndef ZT_CORE_IBERT_H
#define ZT_CORE_IBERT_H

#include "BertAcquisitionManagerLib.h"
#include "core/ConfigurationSettings.h"
#include "core/IPacketFramesParsing.h"
#include "core/MeasurementsData.h"
#include "link/BoardInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

constexpr int kFWOptionWordCount = 65;
using FWOptionWords = std::array<uint64_t, kFWOptionWordCount>;

// How the FEC links of a mode lie over the channels.
struct FECLinkSettings {
    int32_t linkCount = 0;
    int32_t lanesPerLink = 0; // 1, 2 or 4; 0 for a mode without links
    uint16_t laneMask = 0;    // bit c for each channel c in a link
};

// Error status values an operation leaves behind (the exported status codes).
enum ErrorStatusValue : int32_t {
    kStatusFailed = 1,
    kStatusOutOfRange = 4,
    kStatusInvalidCalibration = 6,
    kStatusNotEnabled = 7,
    kStatusNotSupported = 8,
    kStatusClockFailed = 9,
};
// The call frame hands these on as they are: each must stay the exported code of the same name.
static_assert(static_cast<int32_t>(kStatusFailed) == static_cast<int32_t>(BERTMGR_FAILED), "failed");
static_assert(static_cast<int32_t>(kStatusOutOfRange) == static_cast<int32_t>(BERTMGR_OUT_OF_RANGE), "out of range");
static_assert(static_cast<int32_t>(kStatusInvalidCalibration) == static_cast<int32_t>(BERTMGR_INVALID_CALIBRATION),
              "invalid calibration");
static_assert(static_cast<int32_t>(kStatusNotEnabled) == static_cast<int32_t>(BERTMGR_NOT_ENABLED), "not enabled");
static_assert(static_cast<int32_t>(kStatusNotSupported) == static_cast<int32_t>(BERTMGR_NOT_SUPPORTED),
              "not supported");
static_assert(static_cast<int32_t>(kStatusClockFailed) == static_cast<int32_t>(BERTMGR_CLOCK_FAILED), "clock failed");

// The instrument object: everything the library knows about one connected instrument, and
// every instrument operation as a virtual member. The base class is the generic instrument:
// it implements what is the same for every model and refuses the rest. Model classes derive
// from it, set their limits in their constructors and override what their hardware supports.
//
// Conventions: operations return true on success; after false the reason is in
// GetErrorStatus(). "Refusing" bodies set status 8; a few bodies only return false and leave
// the status of the previous operation.
class IBert {
public:
    IBert();
    explicit IBert(ztconnection* connection);
    // Takes the connection, the acquisition flag and the calibration caches; the board
    // information and capability caches start empty, so no copied flag vouches for them.
    IBert(IBert& other);
    IBert& operator=(const IBert&) = delete;

    // ---- The 152 virtual operations, in declaration order (1 and 2 are the destructor). ----
    virtual ~IBert();
    virtual bool Connect(char);
    virtual bool Disconnect();
    virtual bool GetClockOut(double& frequency, bool);
    virtual bool GetInitializationStatus();
    virtual BoardInfo GetBoardInformation();
    virtual bool GetActiveConfig(ConfigurationSettings& config, bool reRead);
    virtual bool ApplyConfiguration();
    virtual bool SetLinerate(double* rate, bool apply);
    virtual int32_t GetQueueSize();
    virtual bool SetTxPattern(int channel, PatternConfig pattern, bool apply);
    virtual bool SetRxPattern(int channel, PatternConfig pattern, bool apply);
    virtual bool SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply);
    virtual bool SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double frequency);
    virtual bool CommitConfig();
    virtual bool SetClockMode(IBERT_CLOCKMODE mode, bool apply);
    virtual bool LoadSJCalibrationValues(int channel, std::vector<double>& values, bool secondTable, bool forceRead);
    virtual bool SetRateDeviation(int, int, bool);
    virtual bool LoadNoiseCalibrationValues(int channel, std::vector<double>& values, bool forceRead);
    virtual bool SetDivider(int divider, bool apply);
    virtual int32_t CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode);
    virtual FFETapSet CalculateFFETaps(int amplitude);
    virtual bool SetAmplitude(int channel, int amplitude, bool apply);
    virtual bool SetMainTap(int channel, int value, bool apply);
    virtual bool SetPostEmphasis(int channel, int value, bool apply);
    virtual bool SetPreEmphasis(int channel, int value, bool apply);
    virtual bool SetInnerEyeLevel(int channel, int value, bool apply);
    virtual bool SetOutterEyeLevel(int channel, int value, bool apply);
    virtual bool SetScalingLevel(int channel, int value, bool apply);
    virtual bool SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply);
    virtual bool SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply);
    virtual PacketContent GetBERPacket();
    virtual bool ConfigureBERChannels(unsigned short mask);
    virtual bool StartBERCapture();
    virtual bool CaptureBERData(std::vector<MeasurementsData>& data);
    virtual bool StopBER();
    virtual bool getDataAcquireStatus();
    virtual int32_t QueueAcquisitionData(std::vector<MeasurementsData> data);
    virtual std::vector<MeasurementsData> PopAcquisitionData(int count);
    // The same snapshots as PopAcquisitionData, in the batches they were queued in (the last one
    // cut where the count ends inside it): whole batches leave in their own storage, so the host's
    // hand-off copies a snapshot only into the host's record.
    std::vector<std::vector<MeasurementsData>> PopAcquisitionBatches(int count);
    virtual bool SetGrayCoding(bool enable, bool apply);
    virtual bool GetGrayCoding(bool* enabled);
    virtual bool RxEnable(int channel, bool enable);
    virtual bool TxEnable(int channel, bool enable);
    virtual bool GetTxStatus(int channel, bool* enabled);
    virtual bool GetRxStatus(int channel, bool* enabled);
    virtual bool SetErrorRate(int channel, double rate, double& obtained, bool apply);
    virtual bool SetErrorInsertion(int channel, ErrorStruct error, bool apply);
    virtual bool StopErrorInsertion(int channel, bool apply);
    virtual bool GetTapsFromLossAtNyquist(int* taps, double loss);
    virtual bool GetTapsFromSParams(int* taps, char* path);
    virtual bool SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool apply);
    virtual bool GetCalIsValid();
    virtual bool GetNoiseCalIsValid();
    virtual bool GetJitterCalIsValid();
    virtual std::tm GetCalibrationDate();
    virtual int32_t GetCalibrationVersion();
    virtual bool LoadCalibrationDate();
    virtual bool SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool apply);
    virtual bool LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead);
    virtual bool LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead);
    virtual bool SetTapsMode(IBERT_TAPSMODE mode, bool apply);
    virtual bool InitializeCalibrations(bool forceRead);
    virtual bool InitializeNoiseCalibrations(bool forceRead);
    virtual bool InitializeJitterCalibrations(bool forceRead);
    virtual bool WriteAddress(int address, unsigned short* words, int count);
    virtual bool SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply);
    virtual bool ReadHistogramData(int channel, unsigned int* bins);
    virtual bool CaptureHistogramSnapshot(unsigned short mask, unsigned short& captured);
    virtual bool get_calIsValid();
    virtual bool SetActiveConfig(ConfigurationSettings config, bool apply);
    virtual bool ReadFWOptions(unsigned long* words, bool force);
    virtual bool SetNoiseLinerate(double* rate, bool apply);
    virtual bool EnableNoise(int channel, bool enable, bool apply);
    virtual bool SetNoiseLevel(int channel, int level, bool apply);
    virtual bool SetNoiseTxPattern(int channel, PatternConfig pattern, bool apply);
    virtual bool SetNoiseEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply);
    virtual bool SetShallowLoopback(bool enable, bool apply);
    virtual bool SetNoiseStatus(bool enable, bool apply);
    virtual bool SetNoiseBurstRate(int channel, double rate, double& obtained, bool apply);
    virtual bool ConfigureFECLinks(unsigned short mask, bool enable, bool apply);
    virtual bool SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool apply);
    virtual bool ReApplyConfiguration(unsigned short mask);
    virtual AmplitudeRange GetAmplitudeRange(IBERT_CALIBRATION_MODES mode, int channel);
    virtual bool SetAFETrim(IBERT_AFETRIM_OPT option, bool apply);
    virtual bool SetTXOptimization(short* taps);
    virtual int32_t GetFECModeLink(int channel);
    virtual int32_t GetNumberOfChannels();
    virtual bool SetCDRChannelSource(int channel);
    virtual bool SetCDRdivider(int divider);
    virtual bool SetCTLE(int channel, int value, bool apply);
    virtual bool EnablePM(int enable, unsigned short amplitude, bool apply);
    virtual bool SetPMamplitude(unsigned short amplitude, bool apply);
    virtual bool SetPMfrequency(unsigned long frequency, bool apply);
    virtual bool EnablePMRJ(int enable, bool apply);
    virtual bool SetPMRJamplitude(unsigned short amplitude, bool apply);
    virtual bool SetPMPhaseShift(unsigned short shift, bool apply);
    virtual bool SetPMPRBBSamplitude(unsigned short amplitude, bool apply);
    virtual bool SetPMdataSwing(unsigned short swing, bool apply);
    virtual bool SetPMdataPattern(unsigned short pattern, bool apply);
    virtual bool EnableFM(int enable, unsigned short amplitude, bool apply);
    virtual bool SetFMamplitude(unsigned short amplitude, bool apply);
    virtual bool SetFMfrequency(unsigned long frequency, bool apply);
    virtual bool EnableFMRJ(int enable, bool apply);
    virtual bool SetFMRJamplitude(unsigned short amplitude, bool apply);
    virtual bool SetFMShift(unsigned short shift, bool apply);
    virtual bool GetNimbusState();
    virtual bool ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply);
    virtual bool ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply);
    virtual bool SetCMISMode(int mode, bool apply);
    virtual bool ReadLPModeandResetL(bool& lpMode, bool& resetL, bool);
    virtual bool GetInsertionCounter(int& counter, bool);
    virtual bool GetCDRLock(int channel, int& lock, bool);
    virtual bool GetVGAgain(int channel, int& gain, bool);
    virtual bool SetVGAgain(int channel, int, int, int, bool);
    virtual int32_t GetErrorStatus();
    virtual bool SetPMAmplitudeUI(int, double, double, bool);
    virtual bool ReadLPModeandResetandModSelLQDD(bool& lpMode, bool& resetL, bool& modSelL, bool);
    virtual bool SetALBPowerSpot(int, int, bool);
    virtual bool ReadALBPowerSpot(int, int&, bool);
    virtual bool LoadFrequenciesofCalibration(int, std::vector<unsigned short>& frequencies, bool);
    virtual bool SetNoiseAmplitude_mV(int channel, int millivolts, bool apply);
    virtual bool SetFMAmplitude_ps(int picoseconds, bool apply);
    virtual bool SetPMAmplitude_ps(int picoseconds, bool apply);
    virtual bool GetCDRLock(int channel, bool& locked, bool);
    virtual bool LoadFrequenciesofCalibration(std::vector<unsigned short>& frequencies, bool);
    virtual bool SetMonitorClockChannel(int channel, bool apply);
    virtual bool ResetConfigToDefault(bool apply);
    virtual bool ReadEPPS(int&, int&, int&, int&, bool);
    virtual bool EnableEPPSMonitor(int, bool);
    virtual bool EnableCNAloopback(int, bool);
    virtual bool ReadCurrent(int&, bool);
    virtual bool LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool);
    virtual bool SetDaughterCardType(IBERT_DAUGHTERCARD_TYPE type, bool apply);
    virtual bool GetELNStatus();
    virtual bool RXautodetect(int channel, bool apply);
    virtual bool RXPreCoder(int channel, bool enable, bool apply);
    virtual bool RXExtendedReach(int channel, bool enable, bool apply);
    virtual bool TXPreCoder(int channel, bool enable, bool apply);
    virtual bool ReadBERPerChannel(bool);
    virtual bool SetLinkTraining(int channel, int* results, LINK_TRAINING_STATUS& status, bool apply);
    virtual bool SetLineMode(int mode, bool apply);
    virtual bool ReadBERAllChannels(bool);
    virtual bool ReadyStartBer(bool* ready);
    virtual bool GetEnabledChannels(unsigned short& channels);
    virtual bool GetBerFwChannelsFinish(bool);
    virtual unsigned short GetPatternData(IBERT_PATTERNTYPE pattern, bool rx);
    virtual IBERT_PATTERNTYPE GetPatternType(unsigned short code, bool rx);
    virtual bool UseCheckSum();
    virtual int32_t GetFECTypeBytes();
    virtual uint64_t GetDefaultPAM4Availability();
    virtual bool UseRequestAck();

    // ---- Non-virtual members --------------------------------------------------------------
    bool InitializeInstance(InstanceParams params);
    FECLinkSettings GetFECModeLinksSettings(IBERT_FECMODE mode, IBERT_EYEMODE_POPLAR eyeMode);
    bool GetNimbusStatus() const { return nimbusFitted; }
    bool GetNRZMode() const { return nrzMode; }
    void SetNRZMode(bool nrz) { nrzMode = nrz; }
    ztconnection* GetConnection() const { return connection; }
    // Lets a capture end early: checked between packet reads, so a stop request is honoured
    // within one exchange even when the instrument has stopped answering. The flag is the caller's.
    void SetCaptureAbort(const std::atomic<bool>* flag) { captureAbort = flag; }
    // Whether the last capture lost the instrument: a packet read got no (whole) reply within
    // its time-out. Unlike a damaged packet, that is not worth another attempt.
    bool CaptureLostInstrument() const { return captureLostInstrument; }
    // The configuration as the instrument last accepted it (the exported functions seed their
    // records from it).
    const ConfigurationSettings& ActiveConfiguration() const { return activeConfig; }

protected:
    // Refusal of an operation this instrument does not have: status 8, false.
    bool Refuse() {
        errorStatus = kStatusNotSupported;
        return false;
    }
    // Checks a channel index against the 16-entry per-channel records (and the addresses formed
    // from it): status 4 and false when it is outside 0 to 15.
    bool CheckChannel(int channel);
    // Fills in the FEC figures a parsed snapshot lacks: bits per codeword count, link starts and
    // link locks, from the active FEC mode and line rate.
    void CompleteFecSections(MeasurementsData& data, const std::vector<int32_t>& channels);
    bool CaptureAborted() const { return captureAbort != nullptr && captureAbort->load(); }

public:
    // The instrument's state. The model classes' shared bodies (free functions over a model's
    // view) read and write it directly, under these names.
    char instanceName[256] = {};
    double rateThreshold = 30.0;
    bool initializationStatus = false;
    ztconnection* connection = nullptr;
    BoardInfo boardInformation;
    ConfigurationSettings pendingConfig;
    ConfigurationSettings activeConfig;
    int32_t numberOfChannels = 4;
    int32_t numberOfFECLinks = 4;
    int32_t maxErrorInsertionIndex = 255;
    int32_t tapMaximum = 1000;
    int32_t tapMinimum = -1000;
    int32_t innerLevelMaximum = 1500;
    int32_t innerLevelMinimum = 500;
    int32_t outerLevelMaximum = 2500;
    int32_t outerLevelMinimum = 1500;
    std::vector<int32_t> scalingLevels{70, 80, 90, 100, 110, 120};
    int32_t errorStatus = kStatusFailed;
    FWOptionWords fwOptionWords{};
    bool fwOptionsValid = false;
    // Snapshots captured and not yet handed to the host; the mutex guards only the queue and is
    // always the innermost lock.
    // The queued batches, oldest first, each kept in the storage it was captured into: queueing
    // moves a batch in, and a pop that takes exactly the oldest batch moves it out, so a consumer
    // that keeps up never copies a snapshot here. `queuedSnapshots` counts the snapshots of all.
    std::deque<std::vector<MeasurementsData>> acquisitionQueue;
    size_t queuedSnapshots = 0;
    std::mutex acquisitionQueueMutex;
    std::vector<ParsingResult> parseResults;
    bool acquisitionRunning = false;
    bool calibrationLoaded = false;
    bool calibrationValid = false;
    double calibrationCoefficients[kMaxChannels][kCalibrationModes][9] = {};
    int32_t optimalSettings[kMaxChannels][kCalibrationModes][12] = {};
    // The SJ tables and noise values of each channel as the models last read them from the
    // instrument; empty until read.
    std::vector<double> sjCalibrationCache[kMaxChannels][2];
    std::vector<double> noiseCalibrationCache[kMaxChannels];
    bool noiseCalibrationLoaded = false;
    bool noiseCalibrationValid = false;
    double noiseCalibration[kMaxChannels][120] = {};
    bool jitterCalibrationLoaded = false;
    bool jitterCalibrationValid = false;
    double sjCalibration[2][120] = {};
    std::vector<unsigned short> calibrationFrequencies;
    std::tm calibrationDate{};
    int32_t calibrationVersion = 0;
    bool elnVariant = false;
    bool nimbusFitted = false;
    // Set by a taps-mode change on the models whose next re-apply carries the taps across modes.
    bool tapsModeChanged = false;
    bool nrzMode = false;
    unsigned char* scratchBuffer = nullptr; // set and freed by the models that use it
    const std::atomic<bool>* captureAbort = nullptr;
    bool captureLostInstrument = false;
    // The LMX2582 models' synthesizer reference in MHz: the board's own 156.25 until an external
    // clock's frequency replaces it.
    double synthesizerReference = 156.25;
};

// Kept for hosts of the free function; it changes nothing and reports false.
bool SetInputFrequency(double* frequency, double reference, bool apply);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
