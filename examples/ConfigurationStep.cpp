/*
 * Runs the configuration steps in a fixed order and records each step's status in
 * ConfigurationStatuses without stopping on failure. The optional transmitter enables come first,
 * then the file load, then the line rate. The read-back runs last, so it shows what the instrument
 * holds after those changes. RunConfigurationStep turns the statuses into an exit code.
 */
#include "ConfigurationStep.h"

#include "BertAcquisitionManagerLib.h"

#include <cstdio>

namespace {

// Prints a read-back record for channels 0 to kConfiguredChannels - 1 only.
void PrintConfiguration(const ConfigurationSettings& config) {
    std::printf("configuration read back:\n");
    std::printf("  line rate:     %.4f GBd\n", config.lineRate);
    // Any eye mode other than NRZ is printed as PAM4.
    std::printf("  eye mode:      %s, Gray coding %s\n", config.eyeMode == BERTMGR_SIGMODULATION_NRZ ? "NRZ" : "PAM4",
                config.grayCoding ? "on" : "off");
    std::printf("  clock:         source %d, mode %d, divider %d\n", static_cast<int>(config.clockSource),
                static_cast<int>(config.clockMode), config.divider);
    std::printf("  FEC mode:      %d\n", static_cast<int>(config.fecMode));
    std::printf("  taps mode:     %d\n", static_cast<int>(config.tapsMode));
    std::printf("  channel  tx pattern  rx pattern  taps (pre, main, post or seven)\n");
    for (int c = 0; c < kConfiguredChannels; ++c) {
        const AdvancedAmplitude& taps = config.advancedAmplitude[c];
        std::printf("  %7d  %10d  %10d  ", c, config.txPattern[c], config.rxPattern[c]);
        // Only 3-tap mode uses the named pre, main and post fields; every other taps mode prints
        // the first seven entries of `taps`, including the 11- and 21-tap modes.
        if (config.tapsMode == BERTMGR_TAPSMODE_3TAPS) {
            std::printf("%d %d %d\n", taps.preEmphasis, taps.mainTap, taps.postEmphasis);
        } else {
            for (int i = 0; i < 7; ++i) {
                std::printf("%d%s", taps.taps[i], i < 6 ? " " : "\n");
            }
        }
    }
}

} // namespace

ConfigurationStatuses RunConfigurationSteps(ztbertmgr* instance, const char* configurationPath, bool hasLoader) {
    ConfigurationStatuses statuses;
    if (hasLoader) {
        // The file sets only some fields and is applied over the instrument's active configuration.
        // It has no transmitter enables, so the channels it configures are switched on first: the
        // whole configuration is applied, and a disabled transmitter would stay off.
        statuses.transmitters = BERTMGR_SUCCESS;
        // The loop goes on past a failure, and only the first failing status is kept: if channel 1
        // answers 8 and channel 2 answers 1, `transmitters` stays 8.
        for (int c = 0; c < kConfiguredChannels; ++c) {
            const BERTMGR_STATUS status = ztbertmgr_TxEnable(instance, c, true);
            if (status != BERTMGR_SUCCESS && statuses.transmitters == BERTMGR_SUCCESS) {
                statuses.transmitters = status;
            }
        }
        std::printf("transmitters 0-%d on: status %d\n", kConfiguredChannels - 1, statuses.transmitters);
        // Value-initialised: the library writes the record only when the load succeeds.
        ConfigurationSettings config{};
        // The record filled here is not used afterwards; the read-back below is what gets printed.
        statuses.load = ztbertmgr_LoadConfigurationFromFile(instance, configurationPath, &config, true);
        std::printf("configuration %s loaded: status %d\n", configurationPath, statuses.load);
    } else {
        std::printf("configuration file: this model has no configuration-file loader\n");
    }

    double rate = kExampleLineRate;
    statuses.lineRate = ztbertmgr_setLinerate(instance, &rate, false);
    // rateSet takes the variable after the call, so it holds whatever the library left in it
    // through the pointer.
    statuses.rateSet = rate;
    std::printf("line rate %.4f GBd: status %d\n", rate, statuses.lineRate);

    // Read from the instrument itself, not from the library's copy.
    ConfigurationSettings active{};
    // GetActiveConfig re-reads the configuration from the instrument. rateReadBack is set only on
    // success and otherwise stays 0.
    statuses.readBack = ztbertmgr_GetActiveConfig(instance, &active);
    if (statuses.readBack == BERTMGR_SUCCESS) {
        statuses.rateReadBack = active.lineRate;
        PrintConfiguration(active);
    } else {
        std::printf("configuration read-back: status %d\n", statuses.readBack);
    }
    return statuses;
}

// Every status must be exactly 0 here, so a step answering 8 (not supported) fails this check,
// unlike in RoadFinished.
int RunConfigurationStep(ztbertmgr* instance, const char* configurationPath) {
    const ConfigurationStatuses statuses = RunConfigurationSteps(instance, configurationPath, true);
    const bool succeeded = statuses.lineRate == BERTMGR_SUCCESS && statuses.transmitters == BERTMGR_SUCCESS &&
                           statuses.load == BERTMGR_SUCCESS && statuses.readBack == BERTMGR_SUCCESS;
    return succeeded ? 0 : 1;
}
