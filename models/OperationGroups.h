#ifndef ZT_MODELS_OPERATIONGROUPS_H
#define ZT_MODELS_OPERATIONGROUPS_H

// The groups of operations a model either answers with bodies of its own or, lacking them,
// exactly as the generic instrument does. Each group has two tables of the same shape; the
// model sheet names one of them for every model, so the model classes forward without asking
// what a model offers.

#include "models/ModelView.h"
#include "models/operations/JitterSetters.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

template <typename... Args>
using GroupOperation = bool (*)(const ModelView&, Args...);

// How pattern types become the codes of the generator and checker pattern registers.
struct PatternCodeOperations {
    unsigned short (*getPatternData)(const ModelView&, IBERT_PATTERNTYPE, bool generator);
    IBERT_PATTERNTYPE (*getPatternType)(const ModelView&, unsigned short code, bool generator);
};

struct ReadinessOperations {
    GroupOperation<> getNimbusState;
};

struct MonitorClockOperations {
    GroupOperation<int, bool> setMonitorClockChannel;
};

// The two clock-output queries: family one's own frequency of its line-rate bands, and the
// instrument query with its synthesizer flag.
struct ClockOutOperations {
    GroupOperation<double&> getClockOutOfBands;
    GroupOperation<double&, bool> getClockOut;
};

struct VgaGainOperations {
    GroupOperation<int, int&, bool> getVgaGain;
};

// The module's control pins, CMIS mode, insertion counter, VGA gain setter, ALB power spots,
// EPPS, CNA loopback and current.
struct ModuleSidebandOperations {
    GroupOperation<int, bool> setCmisMode;
    GroupOperation<bool&, bool&, bool> readLpModeAndResetL;
    GroupOperation<bool&, bool&, bool&, bool> readQsfpDdPins;
    GroupOperation<int&, bool> getInsertionCounter;
    GroupOperation<int, int, int, int, bool> setVgaGain;
    GroupOperation<int, int, bool> setAlbPowerSpot;
    GroupOperation<int, int&, bool> readAlbPowerSpot;
    GroupOperation<int&, int&, int&, int&, bool> readEpps;
    GroupOperation<int, bool> enableEppsMonitor;
    GroupOperation<int, bool> enableCnaLoopback;
    GroupOperation<int&, bool> readCurrent;
};

struct DaughterCardOperations {
    GroupOperation<IBERT_DAUGHTERCARD_TYPE, bool> setDaughterCardType;
};

// Precoders, extended reach, link training and line mode.
struct LineInterfaceOperations {
    GroupOperation<int, bool, bool> rxPreCoder;
    GroupOperation<int, bool, bool> rxExtendedReach;
    GroupOperation<int, bool, bool> txPreCoder;
    GroupOperation<int, int*, LINK_TRAINING_STATUS&, bool> setLinkTraining;
    GroupOperation<int, bool> setLineMode;
};

struct CdrClockOperations {
    GroupOperation<int> setCdrChannelSource;
    GroupOperation<int> setCdrDivider;
};

struct CtleOperations {
    GroupOperation<int, int, bool> setCtle;
};

struct ShallowLoopbackOperations {
    GroupOperation<bool, bool> setShallowLoopback;
};

// The noise line rate, enables, levels, pattern, eye mode, status and bursts.
struct NoiseOperations {
    GroupOperation<double*, bool> setNoiseLinerate;
    GroupOperation<int, bool, bool> enableNoise;
    GroupOperation<int, int, bool> setNoiseLevel;
    GroupOperation<int, PatternConfig, bool> setNoiseTxPattern;
    GroupOperation<IBERT_EYEMODE_POPLAR, bool> setNoiseEyeMode;
    GroupOperation<bool, bool> setNoiseStatus;
    GroupOperation<int, double, double&, bool> setNoiseBurstRate;
};

struct DefaultConfigurationOperations {
    GroupOperation<bool> resetConfigToDefault;
};

struct ConfigurationFileOperations {
    GroupOperation<const char*, ConfigurationSettings&, bool> loadConfigurationFromFile;
};

// The receiver pattern detection and the BER firmware hand-shake.
struct BerHandshakeOperations {
    GroupOperation<int, bool> rxAutodetect;
    GroupOperation<bool> readBerPerChannel;
    GroupOperation<bool*> readyStartBer;
    GroupOperation<unsigned short&> getEnabledChannels;
    GroupOperation<bool> getBerFwChannelsFinish;
};

// PM and FM jitter injection: the single-register settings (refused where the model injects no
// jitter), the amplitude in UI, the enables and the frequencies. The own table takes an enable
// from the model's enable rows and a frequency from its calibration list where it has them;
// otherwise a sinusoidal enable answers as the generic instrument's, the others as one register.
struct JitterOperations {
    GroupOperation<JitterSetting, uint64_t> setJitter;
    GroupOperation<int, double, double, bool> setPMAmplitudeUI;
    GroupOperation<int, unsigned short, bool> enablePM;
    GroupOperation<int, unsigned short, bool> enableFM;
    GroupOperation<int> enablePMRJ;
    GroupOperation<int> enableFMRJ;
    GroupOperation<unsigned long, bool> setPMfrequency;
    GroupOperation<unsigned long, bool> setFMfrequency;
};

// Noise in millivolts and jitter in picoseconds through the cached noise and SJ calibration.
struct PhysicalUnitOperations {
    GroupOperation<int, int, bool> setNoiseAmplitudeMv;
    GroupOperation<int, bool> setPMAmplitudePs;
    GroupOperation<int, bool> setFMAmplitudePs;
    GroupOperation<bool> initializeNoiseCalibrations;
    GroupOperation<bool> initializeJitterCalibrations;
    GroupOperation<std::vector<unsigned short>&, bool> loadFrequencyList;
};

// The SJ, noise, frequency and band tables beside the calibration store.
struct SideTableOperations {
    GroupOperation<int, std::vector<double>&, bool, bool> loadSJCalibrationValues;
    GroupOperation<int, std::vector<double>&, bool> loadNoiseCalibrationValues;
    GroupOperation<int, std::vector<unsigned short>&, bool> loadFrequenciesOfCalibration;
    GroupOperation<int, double, int, double*, bool> getCalibratedValue;
};

// The instrument core's tables, or the D models' own, shorter one.
extern const PatternCodeOperations kCorePatternCodes, kFamilyOneDPatternCodes;
extern const ReadinessOperations kOwnReadiness, kGenericReadiness;
extern const MonitorClockOperations kOwnMonitorClock, kGenericMonitorClock;
// The bands' own query, the instrument query, or neither.
extern const ClockOutOperations kBandsClockOut, kQueryClockOut, kGenericClockOut;
extern const VgaGainOperations kOwnVgaGain, kGenericVgaGain;
extern const ModuleSidebandOperations kOwnModuleSideband, kGenericModuleSideband;
extern const DaughterCardOperations kOwnDaughterCard, kGenericDaughterCard;
extern const LineInterfaceOperations kOwnLineInterface, kGenericLineInterface;
extern const CdrClockOperations kOwnCdrClock, kGenericCdrClock;
extern const CtleOperations kOwnCtle, kGenericCtle;
extern const ShallowLoopbackOperations kOwnShallowLoopback, kGenericShallowLoopback;
extern const NoiseOperations kOwnNoise, kGenericNoise;
extern const DefaultConfigurationOperations kOwnDefaultConfiguration, kGenericDefaultConfiguration;
extern const ConfigurationFileOperations kOwnConfigurationFile, kGenericConfigurationFile;
extern const BerHandshakeOperations kOwnBerHandshake, kGenericBerHandshake;
extern const JitterOperations kOwnJitter, kGenericJitter;
extern const PhysicalUnitOperations kOwnPhysicalUnits, kGenericPhysicalUnits;
// The own side tables with the per-channel frequency list, or without it (the generic answer).
extern const SideTableOperations kOwnSideTables, kOwnSideTablesWithoutList, kGenericSideTables;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
