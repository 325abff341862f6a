// The signal-path exports: one table drives the checks every export shares (handle checks, the
// generic object's answer, the operation and arguments reached, the log pair, the acquisition
// guard); the exports that do more than forward have their own cases below.
#include "tests/support/AllocationProbe.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace zb = ZT::BertAcquisitionManager;
using zttest::InstanceTest;
using Lines = std::vector<std::string>;

template <typename... Args>
std::string Call(const char* name, const Args&... args) {
    // Builds the text "name(a,b,...)" that the recording model stores and the table's expected
    // calls are compared against. Bools stream as 1 and 0 because no boolalpha is set, so
    // Call("SetAmplitude", 1, 650, true) gives "SetAmplitude(1,650,1)".
    std::ostringstream out;
    // The stream keeps its default formatting of six significant digits, so 53.125 reads "53.125"
    // and 1e-4 reads "0.0001". The table's expected strings depend on that format.
    out << name << '(';
    // The separator is empty before the first argument and "," after it, so no leading comma
    // appears. With no arguments, the fold is empty and the name is followed by "()", as in
    // "GetGrayCoding()".
    const char* separator = "";
    ((out << separator << args, separator = ","), ...);
    (void)separator; // calls without arguments
    out << ')';
    return out.str();
}

// A model that accepts every signal-path operation and notes the call with its arguments.
class RecordingModel : public zttest::ProbeBert {
public:
    using ProbeBert::ProbeBert;

    // Every operation reached, in order. Tests clear it themselves before each export they check.
    std::vector<std::string> calls;
    // When this is left at 0, the amplitude stays whatever value the export passed in. The
    // advanced-amplitude test uses that to see which starting value the export supplies.
    int amplitudeResult = 0; // what SetAdvancedAmplitude computes
    // A copy of the whole tap structure from the last call, so a test can compare every field and
    // all 21 taps.
    zb::AdvancedAmplitude lastTaps;
    // The address of the array the tap operations received. Comparing it with the host's array
    // shows whether the export passed the host's own array or a copy.
    int* lastTapArray = nullptr;
    // The number of values LoadCalibrationValues appends. The calibration test raises it to 9 and
    // then 12 to check the export's cap.
    size_t calibrationValueCount = 6;
    // The default -1 is an address no test writes, so every write succeeds until a test names a
    // real address.
    int failWriteAddress = -1; // WriteAddress to this address fails with status 4

    // Always answers true, so each forwarding override reports success. Overrides that deliver an
    // out-value write it before or after noting.
    bool Note(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }

    // Dereferences rate without a check. The export must refuse a null rate before it gets here,
    // and the null-output test confirms that no call is made in that case.
    bool SetLinerate(double* rate, bool apply) override { return Note(Call("SetLinerate", *rate, apply)); }
    bool SetEyeMode(zb::IBERT_EYEMODE_POPLAR mode, bool apply) override {
        return Note(Call("SetEyeMode", mode, apply));
    }
    // The frequency comes after the apply flag, so the table's "SetClockSource(1,1,161.1)" would
    // catch an export that swaps the last two arguments.
    bool SetClockSource(zb::IBERT_CLOCKSOURCE source, bool apply, double frequency) override {
        return Note(Call("SetClockSource", static_cast<int>(source), apply, frequency));
    }
    bool SetClockMode(zb::IBERT_CLOCKMODE mode, bool apply) override {
        return Note(Call("SetClockMode", static_cast<int>(mode), apply));
    }
    bool SetDivider(int divider, bool apply) override { return Note(Call("SetDivider", divider, apply)); }
    // Writes a fixed reading before noting the call. The note keeps only the flag, which the
    // export supplies because its own signature has none; the table expects it to be 1.
    bool GetClockOut(double& frequency, bool flag) override {
        frequency = 156.25;
        return Note(Call("GetClockOut", flag));
    }
    // Only these three pattern fields are recorded. The table's pattern {8, true, 77} shows up as
    // "8,1,77".
    bool SetTxPattern(int channel, zb::PatternConfig p, bool apply) override {
        return Note(Call("SetTxPattern", channel, p.patternType, p.invert, p.carried, apply));
    }
    bool SetRxPattern(int channel, zb::PatternConfig p, bool apply) override {
        return Note(Call("SetRxPattern", channel, p.patternType, p.invert, p.carried, apply));
    }
    bool SetGrayCoding(bool enable, bool apply) override { return Note(Call("SetGrayCoding", enable, apply)); }
    // Sets the host's flag through the pointer, so a null pointer has to be stopped by the export.
    bool GetGrayCoding(bool* enabled) override {
        *enabled = true;
        return Note(Call("GetGrayCoding"));
    }
    bool SetFECMode(zb::IBERT_FECMODE mode, zb::IBERT_FECPATTERN pattern, bool apply) override {
        return Note(Call("SetFECMode", mode, pattern, apply));
    }
    bool SetTapsMode(zb::IBERT_TAPSMODE mode, bool apply) override { return Note(Call("SetTapsMode", mode, apply)); }
    bool SetAmplitude(int c, int v, bool a) override { return Note(Call("SetAmplitude", c, v, a)); }
    bool SetMainTap(int c, int v, bool a) override { return Note(Call("SetMainTap", c, v, a)); }
    bool SetPostEmphasis(int c, int v, bool a) override { return Note(Call("SetPostEmphasis", c, v, a)); }
    bool SetPreEmphasis(int c, int v, bool a) override { return Note(Call("SetPreEmphasis", c, v, a)); }
    bool SetInnerEyeLevel(int c, int v, bool a) override { return Note(Call("SetInnerEyeLevel", c, v, a)); }
    bool SetOutterEyeLevel(int c, int v, bool a) override { return Note(Call("SetOutterEyeLevel", c, v, a)); }
    bool SetScalingLevel(int c, int v, bool a) override { return Note(Call("SetScalingLevel", c, v, a)); }
    // Notes the amplitude as it arrives, then overwrites it only when a result was set. A recorded
    // 0 therefore means the export started the model from 0.
    bool SetAdvancedAmplitude(int channel, zb::AdvancedAmplitude taps, int& amplitude, bool apply) override {
        lastTaps = taps;
        Note(Call("SetAdvancedAmplitude", channel, amplitude, apply));
        if (amplitudeResult != 0) amplitude = amplitudeResult;
        return true;
    }
    bool SetCTLE(int c, int v, bool a) override { return Note(Call("SetCTLE", c, v, a)); }
    bool RxEnable(int c, bool e) override { return Note(Call("RxEnable", c, e)); }
    bool TxEnable(int c, bool e) override { return Note(Call("TxEnable", c, e)); }
    bool GetRxStatus(int c, bool* enabled) override {
        *enabled = true;
        return Note(Call("GetRxStatus", c));
    }
    bool GetTxStatus(int c, bool* enabled) override {
        *enabled = true;
        return Note(Call("GetTxStatus", c));
    }
    // Records the obtained rate as it arrives, then hands back half the requested rate. A request
    // of 1e-4 therefore comes back as 5e-5.
    bool SetErrorRate(int channel, double rate, double& obtained, bool apply) override {
        Note(Call("SetErrorRate", channel, rate, obtained, apply));
        obtained = rate / 2;
        return true;
    }
    // Index and limit are cast to int so they stream as numbers whatever their declared type. The
    // table's error {3, 9, 12} appears as "3,9,12".
    bool SetErrorInsertion(int channel, zb::ErrorStruct e, bool apply) override {
        return Note(Call("SetErrorInsertion", channel, e.mode, int(e.index), int(e.limit), apply));
    }
    bool StopErrorInsertion(int c, bool a) override { return Note(Call("StopErrorInsertion", c, a)); }
    bool SetDSPmode(int c, zb::IBERT_DSPMODE m, bool a) override { return Note(Call("SetDSPmode", c, m, a)); }
    bool SetAFETrim(zb::IBERT_AFETRIM_OPT o, bool a) override { return Note(Call("SetAFETrim", o, a)); }
    // Takes no apply flag, so the export's flag is dropped. The twins test checks that true and
    // false produce the same call.
    bool SetCDRChannelSource(int c) override { return Note(Call("SetCDRChannelSource", c)); }
    bool SetCDRdivider(int d) override { return Note(Call("SetCDRdivider", d)); }
    // Appends ten values, 100 for f = 1 up to 1000 for f = 10. A host array of ten can take all of
    // them.
    bool LoadFrequenciesofCalibration(int channel, std::vector<unsigned short>& list, bool force) override {
        for (unsigned short f = 1; f <= 10; ++f) list.push_back(static_cast<unsigned short>(100 * f));
        return Note(Call("LoadFrequenciesofCalibration", channel, force));
    }
    // Appends 0.5, 1.5, 2.5 and so on, one value per count. The test can then check each delivered
    // value by its index and see where the export stopped copying.
    bool LoadCalibrationValues(int channel, int mode, std::vector<double>& list, bool force) override {
        for (size_t i = 0; i < calibrationValueCount; ++i) list.push_back(0.5 + static_cast<double>(i));
        return Note(Call("LoadCalibrationValues", channel, mode, force));
    }
    // Replaces the list with exactly six values, 11 through 16, whatever it held before.
    bool LoadOptimalSettings(int channel, int mode, std::vector<int>& list, bool force) override {
        list = {11, 12, 13, 14, 15, 16};
        return Note(Call("LoadOptimalSettings", channel, mode, force));
    }
    // Writes 0 to 6 into seven entries of the array it received and keeps the array's address.
    bool GetTapsFromLossAtNyquist(int* taps, double loss) override {
        lastTapArray = taps;
        for (int i = 0; i < 7; ++i) taps[i] = i;
        return Note(Call("GetTapsFromLossAtNyquist", loss));
    }
    // Writes no taps. The path is streamed as a C string, so the recorded call shows the path text
    // that reached the model.
    bool GetTapsFromSParams(int* taps, char* path) override {
        lastTapArray = taps;
        return Note(Call("GetTapsFromSParams", path));
    }
    // Joins the words with spaces, so {0x11, 0x22, 0x33} reads "17 34 51". A count of zero leaves
    // an empty field, as in "WriteAddress(16,,0)".
    bool WriteAddress(int address, unsigned short* words, int count) override {
        std::ostringstream list;
        for (int i = 0; i < count; ++i) list << (i ? " " : "") << words[i];
        Note(Call("WriteAddress", address, list.str(), count));
        // The write is noted before it fails, so both KP1 writes show up even when the first one
        // is refused.
        if (address == failWriteAddress) {
            errorStatus = zb::kStatusOutOfRange;
            return false;
        }
        return true;
    }
};

// The recording model during an acquisition.
class RunningRecordingModel : public RecordingModel {
public:
    using RecordingModel::RecordingModel;
    // Reports an acquisition in progress and leaves kStatusFailed as the object's status. Guarded
    // exports return that status as BERTMGR_FAILED without reaching the operation.
    bool getDataAcquireStatus() override {
        errorStatus = zb::kStatusFailed;
        return true;
    }
};

// ---- The table --------------------------------------------------------------------------------

enum class Style { L, U, GL, GU };         // log pair: finished/Finished, with the guard prefix
// Used by the generic-object test: Refuses rows must return BERTMGR_NOT_SUPPORTED, while
// KeepsStatus rows return the BERTMGR_NOT_ENABLED that the test stores beforehand.
enum class Base { Refuses, KeepsStatus };  // the generic object's answer: 8, or the status before
// Amplitude puts its pair inside the export's pair. NRZ puts its pair after the export's pair.
enum class Inner { None, NRZ, Amplitude }; // records an export writes besides its pair

// One row per export. Each row describes everything the shared tests check, so a new export needs
// only a new row.
struct Export {
    // The log name can lack the ztbertmgr_ prefix, as LoadFrequenciesofCalibration does. The
    // signature test adds the prefix back when it looks for the symbol.
    const char* name; // the export, as its records name it
    Style style;
    Base base;
    // Only the first call the model receives is compared. The KP1 rows make a second write, which
    // the table does not describe.
    std::string call; // what the recording model receives
    // Tests call this with nullptr, with an unconnected record and with a connected one.
    std::function<BERTMGR_STATUS(ztbertmgr*)> invoke;
    Inner inner = Inner::None;
};

// Guarded rows ask getDataAcquireStatus before forwarding. The table has exactly eight such rows,
// and the first test checks that count.
bool Guarded(const Export& e) {
    return e.style == Style::GL || e.style == Style::GU;
}

// Builds the log lines a row should leave. For example, setEyeMode (GL, NRZ) with result false
// gives "getDataAcquireStatus && ztbertmgr_setEyeMode started", then "... finished : 0", then
// "SetNRZMode started", then "SetNRZMode finished : 0".
Lines Expected(const Export& e, bool result) {
    const std::string prefix = Guarded(e) ? "getDataAcquireStatus && " : "";
    // L and GL rows log a lowercase "finished", and U and GU rows log "Finished". The exact text
    // is compared.
    const char* finished = (e.style == Style::L || e.style == Style::GL) ? " finished : " : " Finished : ";
    const std::string r = result ? "1" : "0";
    Lines lines{prefix + e.name + " started"};
    // The inner amplitude pair carries no guard prefix and sits between the export's started and
    // finished records.
    if (e.inner == Inner::Amplitude) {
        lines.push_back("SetAdvancedAmplitude started");
        lines.push_back("SetAdvancedAmplitude finished : " + r);
    }
    lines.push_back(prefix + e.name + finished + r);
    if (e.inner == Inner::NRZ) {
        lines.push_back("SetNRZMode started");
        lines.push_back("SetNRZMode finished : " + r);
    }
    return lines;
}

// Arguments the table passes: distinct values, so a swapped or dropped argument shows.
double rate = 53.125;
// These outputs live at namespace scope so capture-free row lambdas can reach them and they
// outlive the vector Exports returns.
double frequencyOut = 0;
bool flagOut = false;
int amplitudeOut = 0;
double obtainedOut = 0;
int countOut = 0;
// Sizes match what the exports may write. Ten frequencies, nine calibration values (the export's
// cap), six settings and seven taps.
unsigned short frequenciesOut[10];
double calibrationOut[9];
int settingsOut[6];
int tapsOut[7];
// A writable array, because the export takes char* rather than const char*.
char sParamPath[] = "channel.s4p";
// Expected as "17 34 51" in the writeAddress row.
unsigned short rawWords[3] = {0x11, 0x22, 0x33};
// The first word, 0xA1, is 161 in the KP1 rows. Those rows compare only the first write.
unsigned short kp1Words[2] = {0xA1, 0xB2};

// Builds a fresh table on every call, so no test sees lambdas or captured values changed by
// another test.
std::vector<Export> Exports() {
    // Fields in the order patternType, invert, carried. The rows expect "8,1,77".
    const PatternConfig pattern{8, true, 77};
    // All taps are zero. This table checks only routing; the dedicated test below checks tap
    // contents.
    AdvancedAmplitude taps{};
    // Expected as "3,9,12", in the order mode, index, limit.
    const ErrorStruct error{3, 9, 12};
    using S = Style;
    using B = Base;
    // The twin rows, stopErrorInsertion with StopErrorInsertion, setDSPMode with setDSPmode, and
    // setMonitorDivider with setDivider, expect identical model calls. 0x1234 appears as 4660, TX
    // KP1 writes to 0x150E (5390), and RX KP1 writes to 0x1516 (5398).
    return {
            {"ztbertmgr_setLinerate", S::GL, B::Refuses, "SetLinerate(53.125,1)",
             [](ztbertmgr* i) { return ztbertmgr_setLinerate(i, &rate, true); }},
            {"ztbertmgr_setEyeMode", S::GL, B::Refuses, "SetEyeMode(1,0)",
             [](ztbertmgr* i) { return ztbertmgr_setEyeMode(i, BERTMGR_SIGMODULATION_NRZ, false); }, Inner::NRZ},
            {"ztbertmgr_setClockSource", S::GL, B::Refuses, "SetClockSource(1,1,161.1)",
             [](ztbertmgr* i) { return ztbertmgr_setClockSource(i, BERTMGR_CLOCKSOURCE_INTERNAL, true, 161.1); }},
            {"ztbertmgr_setClockMode", S::L, B::KeepsStatus, "SetClockMode(6,1)",
             [](ztbertmgr* i) { return ztbertmgr_setClockMode(i, BERTMGR_CLOCKMODE_CleanCLK, true); }},
            {"ztbertmgr_setMonitorDivider", S::L, B::Refuses, "SetDivider(16,0)",
             [](ztbertmgr* i) { return ztbertmgr_setMonitorDivider(i, BERTMGR_MONITORDIVIDER(16), false); }},
            {"ztbertmgr_setDivider", S::U, B::Refuses, "SetDivider(16,0)",
             [](ztbertmgr* i) { return ztbertmgr_setDivider(i, 16, false); }},
            {"ztbertmgr_getClockOut", S::L, B::Refuses, "GetClockOut(1)",
             [](ztbertmgr* i) { return ztbertmgr_getClockOut(i, &frequencyOut); }},
            {"ztbertmgr_setTxPattern", S::L, B::Refuses, "SetTxPattern(2,8,1,77,1)",
             [pattern](ztbertmgr* i) { return ztbertmgr_setTxPattern(i, 2, pattern, true); }},
            {"ztbertmgr_setRxPattern", S::L, B::Refuses, "SetRxPattern(3,8,1,77,0)",
             [pattern](ztbertmgr* i) { return ztbertmgr_setRxPattern(i, 3, pattern, false); }},
            {"ztbertmgr_setGrayCoding", S::GU, B::Refuses, "SetGrayCoding(1,0)",
             [](ztbertmgr* i) { return ztbertmgr_setGrayCoding(i, true, false); }},
            {"ztbertmgr_getGrayCoding", S::U, B::Refuses, "GetGrayCoding()",
             [](ztbertmgr* i) { return ztbertmgr_getGrayCoding(i, &flagOut); }},
            {"ztbertmgr_setFECMode", S::GU, B::Refuses, "SetFECMode(26,2,1)",
             [](ztbertmgr* i) {
                 // A raw value cast to the enum, so the row checks that 26 passes through
                 // unchanged.
                 return ztbertmgr_setFECMode(i, BERTMGR_FECMODE(26), BERTMGR_FECPATTERN_REMOTE_FAULT, true);
             }},
            {"ztbertmgr_setTapsMode", S::GU, B::Refuses, "SetTapsMode(3,1)",
             [](ztbertmgr* i) { return ztbertmgr_setTapsMode(i, BERTMGR_TAPSMODE_21TAPS, true); }},
            {"ztbertmgr_setAmplitude", S::L, B::Refuses, "SetAmplitude(1,650,1)",
             [](ztbertmgr* i) { return ztbertmgr_setAmplitude(i, 1, 650, true); }},
            {"ztbertmgr_setMainTap", S::L, B::Refuses, "SetMainTap(2,-300,0)",
             [](ztbertmgr* i) { return ztbertmgr_setMainTap(i, 2, -300, false); }},
            {"ztbertmgr_setPostEmphasis", S::L, B::Refuses, "SetPostEmphasis(3,40,1)",
             [](ztbertmgr* i) { return ztbertmgr_setPostEmphasis(i, 3, 40, true); }},
            {"ztbertmgr_setPreEmphasis", S::L, B::Refuses, "SetPreEmphasis(0,-20,1)",
             [](ztbertmgr* i) { return ztbertmgr_setPreEmphasis(i, 0, -20, true); }},
            {"ztbertmgr_setInnerEyeLevel", S::L, B::Refuses, "SetInnerEyeLevel(1,900,0)",
             [](ztbertmgr* i) { return ztbertmgr_setInnerEyeLevel(i, 1, 900, false); }},
            {"ztbertmgr_setOuterEyeLevel", S::L, B::Refuses, "SetOutterEyeLevel(2,2100,1)",
             [](ztbertmgr* i) { return ztbertmgr_setOuterEyeLevel(i, 2, 2100, true); }},
            {"ztbertmgr_setScalingLevel", S::L, B::Refuses, "SetScalingLevel(3,110,1)",
             [](ztbertmgr* i) { return ztbertmgr_setScalingLevel(i, 3, 110, true); }},
            {"ztbertmgr_setAdvancedAmplitude", S::L, B::Refuses, "SetAdvancedAmplitude(1,0,1)",
             [taps](ztbertmgr* i) { return ztbertmgr_setAdvancedAmplitude(i, 1, taps, &amplitudeOut, true); },
             Inner::Amplitude},
            {"ztbertmgr_setCTLE", S::U, B::Refuses, "SetCTLE(2,5,0)",
             [](ztbertmgr* i) { return ztbertmgr_setCTLE(i, 2, 5, false); }},
            {"ztbertmgr_RxEnable", S::U, B::Refuses, "RxEnable(3,1)",
             [](ztbertmgr* i) { return ztbertmgr_RxEnable(i, 3, true); }},
            {"ztbertmgr_TxEnable", S::U, B::Refuses, "TxEnable(1,0)",
             [](ztbertmgr* i) { return ztbertmgr_TxEnable(i, 1, false); }},
            {"ztbertmgr_getRxStatus", S::U, B::Refuses, "GetRxStatus(2)",
             [](ztbertmgr* i) { return ztbertmgr_getRxStatus(i, 2, &flagOut); }},
            {"ztbertmgr_getTxStatus", S::U, B::Refuses, "GetTxStatus(3)",
             [](ztbertmgr* i) { return ztbertmgr_getTxStatus(i, 3, &flagOut); }},
            {"ztbertmgr_setErrorRate", S::U, B::Refuses, "SetErrorRate(1,0.001,0,1)",
             [](ztbertmgr* i) { return ztbertmgr_setErrorRate(i, 1, 1e-3, &obtainedOut, true); }},
            {"ztbertmgr_setErrorPattern", S::U, B::Refuses, "SetErrorInsertion(2,3,9,12,0)",
             [error](ztbertmgr* i) { return ztbertmgr_setErrorPattern(i, 2, error, false); }},
            {"ztbertmgr_stopErrorInsertion", S::U, B::Refuses, "StopErrorInsertion(3,1)",
             [](ztbertmgr* i) { return ztbertmgr_stopErrorInsertion(i, 3, true); }},
            {"ztbertmgr_StopErrorInsertion", S::U, B::Refuses, "StopErrorInsertion(3,1)",
             [](ztbertmgr* i) { return ztbertmgr_StopErrorInsertion(i, 3, true); }},
            {"ztbertmgr_setDSPMode", S::GU, B::Refuses, "SetDSPmode(1,7,1)",
             [](ztbertmgr* i) { return ztbertmgr_setDSPMode(i, 1, BERTMGR_DSPMODE(7), true); }},
            {"ztbertmgr_setDSPmode", S::GU, B::Refuses, "SetDSPmode(1,7,1)",
             [](ztbertmgr* i) { return ztbertmgr_setDSPmode(i, 1, BERTMGR_DSPMODE(7), true); }},
            {"ztbertmgr_setAFETrim", S::U, B::Refuses, "SetAFETrim(3,0)",
             [](ztbertmgr* i) { return ztbertmgr_setAFETrim(i, BERTMGR_AFETRIM_OPT(3), false); }},
            {"ztbertmgr_setCDRChannelSource", S::U, B::Refuses, "SetCDRChannelSource(2)",
             [](ztbertmgr* i) { return ztbertmgr_setCDRChannelSource(i, 2, true); }},
            {"ztbertmgr_setCDRDivider", S::U, B::Refuses, "SetCDRdivider(4)",
             [](ztbertmgr* i) { return ztbertmgr_setCDRDivider(i, BERTMGR_CDRDIVIDER(4), false); }},
            {"LoadFrequenciesofCalibration", S::U, B::KeepsStatus, "LoadFrequenciesofCalibration(2,1)",
             [](ztbertmgr* i) {
                 // This row's log name has no prefix, and it keeps the status already set when the
                 // generic object refuses.
                 return ztbertmgr_LoadFrequenciesofCalibration(i, 2, frequenciesOut, &countOut, true);
             }},
            {"ztbertmgr_loadCalibrationValues", S::U, B::Refuses, "LoadCalibrationValues(1,3,0)",
             [](ztbertmgr* i) { return ztbertmgr_loadCalibrationValues(i, 1, 3, calibrationOut, &countOut, false); }},
            {"ztbertmgr_loadOptimalSettings", S::U, B::Refuses, "LoadOptimalSettings(3,1,1)",
             [](ztbertmgr* i) { return ztbertmgr_loadOptimalSettings(i, 3, 1, settingsOut, &countOut, true); }},
            {"ztbertmgr_getTxEmulationTapsFromLossAtNyquist", S::U, B::Refuses, "GetTapsFromLossAtNyquist(12.5)",
             [](ztbertmgr* i) { return ztbertmgr_getTxEmulationTapsFromLossAtNyquist(i, tapsOut, 12.5); }},
            {"ztbertmgr_getTxEmulationTapsFromSParams", S::U, B::Refuses, "GetTapsFromSParams(channel.s4p)",
             [](ztbertmgr* i) { return ztbertmgr_getTxEmulationTapsFromSParams(i, tapsOut, sParamPath); }},
            {"ztbertmgr_writeAddress", S::U, B::Refuses, "WriteAddress(4660,17 34 51,3)",
             [](ztbertmgr* i) { return ztbertmgr_writeAddress(i, 0x1234, rawWords, 3); }},
            {"ztbertmgr_setTXKP1", S::U, B::Refuses, "WriteAddress(5390,161,1)",
             [](ztbertmgr* i) { return ztbertmgr_setTXKP1(i, kp1Words); }},
            {"ztbertmgr_setRXKP1", S::U, B::Refuses, "WriteAddress(5398,161,1)",
             [](ztbertmgr* i) { return ztbertmgr_setRXKP1(i, kp1Words); }},
    };
}

class SignalPath : public InstanceTest {
protected:
    // Selects Model for the simulator's board before opening, so the record's device really is a
    // Model and the static_cast holds.
    template <typename Model>
    Model& Connect() {
        models_.Use<Model>(Sim().GetProfile().boardId);
        // Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot return from a
        // function that returns a value.
        EXPECT_EQ(Open(), BERTMGR_SUCCESS);
        // Clears the logs so the records left by opening don't count toward any export's expected
        // lines.
        logs_.Clear();
        return static_cast<Model&>(*Record().device.get());
    }
};

TEST_F(SignalPath, TableCoversEveryExportOnce) {
    const auto table = Exports();
    // Any export added without a row, or a row added twice, changes this count.
    EXPECT_EQ(table.size(), 43u);
    size_t guarded = 0;
    for (const auto& e : table) guarded += Guarded(e);
    EXPECT_EQ(guarded, 8u);
}

// No Connect is called here, so instance_ is an unconnected record and gives
// BERTMGR_NOT_CONNECTED.
TEST_F(SignalPath, HandleChecksAnswerWithoutALogRecord) {
    for (const auto& e : Exports()) {
        SCOPED_TRACE(e.name);
        logs_.Clear();
        EXPECT_EQ(e.invoke(nullptr), BERTMGR_NULL_INSTANCE);
        EXPECT_EQ(e.invoke(instance_), BERTMGR_NOT_CONNECTED);
        // The advanced-amplitude export writes its entry record before the checks.
        const Lines expected = e.inner == Inner::Amplitude ? Lines(2, std::string(e.name) + " started") : Lines{};
        // Only the advanced-amplitude row expects anything. Its two calls each write one "started"
        // record, giving two identical lines.
        EXPECT_EQ(logs_.Messages(), expected);
    }
}

TEST_F(SignalPath, GenericObjectAnswersWithItsOwnStatus) {
    auto& device = Connect<zttest::ProbeBert>();
    for (const auto& e : Exports()) {
        SCOPED_TRACE(e.name);
        // A status no operation sets: the bodies that only return false leave it.
        device.errorStatus = BERTMGR_NOT_ENABLED;
        logs_.Clear();
        // Refuses rows must return BERTMGR_NOT_SUPPORTED. KeepsStatus rows must return the
        // BERTMGR_NOT_ENABLED stored just above, unchanged.
        const BERTMGR_STATUS expected = e.base == Base::Refuses ? BERTMGR_NOT_SUPPORTED : BERTMGR_NOT_ENABLED;
        EXPECT_EQ(e.invoke(instance_), expected);
        // Even a refused export leaves its full log pair with result 0.
        EXPECT_EQ(logs_.Messages(), Expected(e, false));
    }
    // Any request an export sent to the simulator would push the log past the two entries counted
    // here.
    EXPECT_EQ(Sim().LogSize(), 2u) << "the generic object sends nothing for these operations";
}

TEST_F(SignalPath, EachExportReachesItsOperationWithItsArguments) {
    auto& device = Connect<RecordingModel>();
    for (const auto& e : Exports()) {
        SCOPED_TRACE(e.name);
        device.calls.clear();
        logs_.Clear();
        EXPECT_EQ(e.invoke(instance_), BERTMGR_SUCCESS);
        // ASSERT so that front() is never read from an empty list.
        ASSERT_FALSE(device.calls.empty());
        EXPECT_EQ(device.calls.front(), e.call);
        EXPECT_EQ(logs_.Messages(), Expected(e, true));
        // Every record carries the export's own signature.
        const std::string symbol =
                std::string(e.name).rfind("ztbertmgr_", 0) == 0 ? e.name : "ztbertmgr_" + std::string(e.name);
        for (const auto& record : logs_.Records()) {
            // Requires a space before the symbol and ztbertmgr* as the first parameter, which is
            // how the full signature appears in each record.
            EXPECT_NE(record.function.find(" " + symbol + "(ztbertmgr*"), std::string::npos) << record.function;
        }
    }
}

TEST_F(SignalPath, GuardedSettersRefuseDuringAnAcquisition) {
    auto& device = Connect<RunningRecordingModel>();
    for (const auto& e : Exports()) {
        SCOPED_TRACE(e.name);
        device.calls.clear();
        logs_.Clear();
        const BERTMGR_STATUS status = e.invoke(instance_);
        if (Guarded(e)) {
            // BERTMGR_FAILED comes from the kStatusFailed left by the running model's
            // getDataAcquireStatus.
            EXPECT_EQ(status, BERTMGR_FAILED);
            EXPECT_TRUE(device.calls.empty());
            // A refused guarded export still logs its pair with 0, and eye mode also logs the NRZ
            // pair.
            EXPECT_EQ(logs_.Messages(), Expected(e, false));
        } else {
            EXPECT_EQ(status, BERTMGR_SUCCESS);
            // The KP1 exports write two words, each with its own WriteAddress call. Every other
            // export makes one call.
            const bool twoWrites = std::string(e.name).find("KP1") != std::string::npos;
            EXPECT_EQ(device.calls.size(), twoWrites ? 2u : 1u);
        }
    }
}

TEST_F(SignalPath, SignaturesAreThePublicHeaderDeclarations) {
    Connect<RecordingModel>();
    ztbertmgr_setLinerate(instance_, &rate, true);
    ztbertmgr_setTXKP1(instance_, kp1Words);
    ztbertmgr_setMonitorDivider(instance_, BERTMGR_MONITORDIVIDER(8), true);
    const auto records = logs_.Records();
    // Three exports leave two records each. Indexes 0, 2 and 4 are the "started" records of each
    // export.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].function, "BERTMGR_STATUS ztbertmgr_setLinerate(ztbertmgr*, double*, bool)");
    EXPECT_EQ(records[2].function, "BERTMGR_STATUS ztbertmgr_setTXKP1(ztbertmgr*, ushort*)");
    EXPECT_EQ(records[4].function,
              "BERTMGR_STATUS ztbertmgr_setMonitorDivider(ztbertmgr*, BERTMGR_MONITORDIVIDER, bool)");
}

// ---- Null host pointers -------------------------------------------------------------------------

TEST_F(SignalPath, NullOutputsAndArraysGiveOneBeforeAnyCall) {
    // Each case passes one null host pointer. Each must return BERTMGR_FAILED before the model is
    // reached.
    auto& device = Connect<RecordingModel>();
    AdvancedAmplitude taps{};
    const std::vector<std::pair<const char*, std::function<BERTMGR_STATUS()>>> cases = {
            {"setLinerate", [&] { return ztbertmgr_setLinerate(instance_, nullptr, true); }},
            {"getClockOut", [&] { return ztbertmgr_getClockOut(instance_, nullptr); }},
            {"getGrayCoding", [&] { return ztbertmgr_getGrayCoding(instance_, nullptr); }},
            {"setAdvancedAmplitude", [&] { return ztbertmgr_setAdvancedAmplitude(instance_, 0, taps, nullptr, true); }},
            {"getRxStatus", [&] { return ztbertmgr_getRxStatus(instance_, 0, nullptr); }},
            {"getTxStatus", [&] { return ztbertmgr_getTxStatus(instance_, 0, nullptr); }},
            {"setErrorRate", [&] { return ztbertmgr_setErrorRate(instance_, 0, 1e-6, nullptr, true); }},
            {"LoadFrequencies array",
             [&] { return ztbertmgr_LoadFrequenciesofCalibration(instance_, 0, nullptr, &countOut, true); }},
            {"LoadFrequencies count",
             [&] { return ztbertmgr_LoadFrequenciesofCalibration(instance_, 0, frequenciesOut, nullptr, true); }},
            {"loadCalibrationValues",
             [&] { return ztbertmgr_loadCalibrationValues(instance_, 0, 1, nullptr, &countOut, true); }},
            {"loadOptimalSettings",
             [&] { return ztbertmgr_loadOptimalSettings(instance_, 0, 1, settingsOut, nullptr, true); }},
            {"taps from loss", [&] { return ztbertmgr_getTxEmulationTapsFromLossAtNyquist(instance_, nullptr, 3.0); }},
            {"taps from file, no taps",
             [&] { return ztbertmgr_getTxEmulationTapsFromSParams(instance_, nullptr, sParamPath); }},
            {"taps from file, no path",
             [&] { return ztbertmgr_getTxEmulationTapsFromSParams(instance_, tapsOut, nullptr); }},
            {"writeAddress", [&] { return ztbertmgr_writeAddress(instance_, 0x10, nullptr, 2); }},
            {"setTXKP1", [&] { return ztbertmgr_setTXKP1(instance_, nullptr); }},
            {"setRXKP1", [&] { return ztbertmgr_setRXKP1(instance_, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second(), BERTMGR_FAILED);
    }
    // Not one case reached the model, so every null was caught in the export.
    EXPECT_TRUE(device.calls.empty());
    // Only the advanced-amplitude export logs before its checks.
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_setAdvancedAmplitude started"}));
}

TEST_F(SignalPath, RawWriteCounts) {
    auto& device = Connect<RecordingModel>();
    // A negative count is refused with BERTMGR_OUT_OF_RANGE before any log record or model call.
    EXPECT_EQ(ztbertmgr_writeAddress(instance_, 0x10, rawWords, -1), BERTMGR_OUT_OF_RANGE);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(logs_.Messages().empty());
    // No words to write: the operation decides, with no array needed.
    EXPECT_EQ(ztbertmgr_writeAddress(instance_, 0x10, nullptr, 0), BERTMGR_SUCCESS);
    // The null word array is forwarded here because the count is zero, and the empty word list
    // appears between the commas.
    EXPECT_EQ(device.calls, (Lines{"WriteAddress(16,,0)"}));
}

// A count no frame can carry is refused before anything is allocated for it, or read from the
// host's array beyond what the frame could take.
TEST_F(SignalPath, RawWriteOfMoreWordsThanAFrameHoldsIsRefused) {
    ztsim::Profile profile;
    profile.boardId = 8115; // a model that writes raw words
    profile.channelCount = 8;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // Clears the simulator's log so the size checked later counts only the writes made below.
    Sim().ClearLog();
    ushort word = 0x1234;
    // Both counts are too large for a frame. INT_MAX also checks that sizing a buffer from the
    // count cannot overflow.
    for (int count : {INT_MAX, 510}) {
        SCOPED_TRACE(count);
        BERTMGR_STATUS status;
        {
            // The watch covers only the export call. Largest() is read afterwards and must stay
            // under 4096 bytes, so no buffer is sized from the requested count.
            zttest::AllocationWatch watch;
            status = ztbertmgr_writeAddress(instance_, 0x150E, &word, count);
        }
        EXPECT_EQ(status, BERTMGR_FAILED);
        EXPECT_LT(zttest::AllocationWatch::Largest(), 4096u);
    }
    // Neither refused write sent anything to the simulator.
    EXPECT_EQ(Sim().LogSize(), 0u);
    // A one-word write to the same address succeeds and lands. This shows the earlier refusals
    // came from the count and not from the address.
    EXPECT_EQ(ztbertmgr_writeAddress(instance_, 0x150E, &word, 1), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(0x150E), 0x1234);
}

// ---- The exports that do more than forward ------------------------------------------------------

TEST_F(SignalPath, EyeModeSetsTheNrzFlagFromTheRequestEvenDuringAnAcquisition) {
    auto& device = Connect<RunningRecordingModel>();
    // The running model refuses the operation, yet the NRZ flag follows the requested modulation
    // anyway.
    EXPECT_EQ(ztbertmgr_setEyeMode(instance_, BERTMGR_SIGMODULATION_NRZ, true), BERTMGR_FAILED);
    EXPECT_TRUE(device.GetNRZMode());
    EXPECT_EQ(ztbertmgr_setEyeMode(instance_, BERTMGR_SIGMODULATION_PAM4, true), BERTMGR_FAILED);
    EXPECT_FALSE(device.GetNRZMode());
    // The guard stopped both calls before any operation was reached.
    EXPECT_TRUE(device.calls.empty());
    // Each call leaves its own guarded pair followed by the NRZ pair, all with result 0.
    EXPECT_EQ(logs_.Messages(),
              (Lines{"getDataAcquireStatus && ztbertmgr_setEyeMode started",
                     "getDataAcquireStatus && ztbertmgr_setEyeMode finished : 0", "SetNRZMode started",
                     "SetNRZMode finished : 0", "getDataAcquireStatus && ztbertmgr_setEyeMode started",
                     "getDataAcquireStatus && ztbertmgr_setEyeMode finished : 0", "SetNRZMode started",
                     "SetNRZMode finished : 0"}));
}

TEST_F(SignalPath, EyeModeRefusedByTheModelStillFollowsTheRequest) {
    auto& device = Connect<zttest::ProbeBert>();
    // ProbeBert refuses the operation, but the export still records NRZ as requested.
    EXPECT_EQ(ztbertmgr_setEyeMode(instance_, BERTMGR_SIGMODULATION_NRZ, true), BERTMGR_NOT_SUPPORTED);
    EXPECT_TRUE(device.GetNRZMode());
}

TEST_F(SignalPath, AdvancedAmplitudeCarriesEveryTapAndReturnsTheComputedAmplitude) {
    auto& device = Connect<RecordingModel>();
    AdvancedAmplitude taps{};
    taps.mainTap = 500;
    taps.postEmphasis = -40;
    taps.preEmphasis = -10;
    taps.innerLevel = 1000;
    taps.outterLevel = 2000;
    taps.scalingLevel = 90;
    // Twenty-one distinct values, 100 to 120, so any dropped or shifted tap fails the memcmp
    // below.
    for (int t = 0; t < 21; ++t) taps.taps[t] = 100 + t;

    // A model that computes no amplitude for the taps: 0 reaches the host.
    int amplitude = 77;
    EXPECT_EQ(ztbertmgr_setAdvancedAmplitude(instance_, 2, taps, &amplitude, true), BERTMGR_SUCCESS);
    // The host's 77 became 0, so the export starts the model from 0 and copies its value back.
    EXPECT_EQ(amplitude, 0);
    const zb::AdvancedAmplitude& got = device.lastTaps;
    EXPECT_EQ(got.mainTap, 500);
    EXPECT_EQ(got.postEmphasis, -40);
    EXPECT_EQ(got.preEmphasis, -10);
    EXPECT_EQ(got.innerLevel, 1000);
    EXPECT_EQ(got.outterLevel, 2000);
    EXPECT_EQ(got.scalingLevel, 90);
    EXPECT_EQ(0, std::memcmp(got.taps, taps.taps, sizeof(taps.taps)));

    device.amplitudeResult = 432;
    EXPECT_EQ(ztbertmgr_setAdvancedAmplitude(instance_, 2, taps, &amplitude, true), BERTMGR_SUCCESS);
    // A value computed by the model replaces the starting value and reaches the host.
    EXPECT_EQ(amplitude, 432);
}

TEST_F(SignalPath, FailuresLeaveTheHostsOutputsAlone) {
    Connect<zttest::ProbeBert>();
    AdvancedAmplitude taps{};
    int amplitude = 77;
    double obtained = 0.25;
    int count = -5;
    double values[9];
    for (double& v : values) v = -1.0;
    // ProbeBert refuses all three. Each output must keep its sentinel value: 77, 0.25, -5 and
    // -1.0.
    EXPECT_EQ(ztbertmgr_setAdvancedAmplitude(instance_, 0, taps, &amplitude, true), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_setErrorRate(instance_, 0, 1e-6, &obtained, true), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_loadCalibrationValues(instance_, 0, 1, values, &count, true), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(amplitude, 77);
    EXPECT_EQ(obtained, 0.25);
    EXPECT_EQ(count, -5);
    for (double v : values) EXPECT_EQ(v, -1.0);
}

TEST_F(SignalPath, ErrorRateHandsBackTheObtainedRate) {
    auto& device = Connect<RecordingModel>();
    double obtained = 99.0;
    EXPECT_EQ(ztbertmgr_setErrorRate(instance_, 3, 1e-4, &obtained, false), BERTMGR_SUCCESS);
    // Halving is exact in binary floating point, so exact equality with 5e-5 holds.
    EXPECT_EQ(obtained, 5e-5);
    // The operation starts from 0, not from the host's variable.
    EXPECT_EQ(device.calls.back(), "SetErrorRate(3,0.0001,0,0)");
}

struct LoadCase {
    const char* name;
    // The first two cases deliver what fits; the third delivers twelve, three more than the host
    // array's nine.
    size_t modelCount; // values the model delivers
    int expectedCount; // what reaches the host
};

TEST_F(SignalPath, CalibrationLoadsDeliverListAndCount) {
    auto& device = Connect<RecordingModel>();
    for (const LoadCase& c :
         {LoadCase{"six", 6, 6}, LoadCase{"nine on AlderXF", 9, 9}, LoadCase{"more than the array holds", 12, 9}}) {
        SCOPED_TRACE(c.name);
        device.calibrationValueCount = c.modelCount;
        // Ten entries, one more than the export may fill. values[9] is a sentinel that shows any
        // overrun.
        double values[10];
        for (double& v : values) v = -1.0;
        int count = 0;
        EXPECT_EQ(ztbertmgr_loadCalibrationValues(instance_, 1, 3, values, &count, true), BERTMGR_SUCCESS);
        EXPECT_EQ(count, c.expectedCount);
        // The first count entries must be 0.5, 1.5 and so on, in the model's order.
        for (int i = 0; i < count; ++i) EXPECT_EQ(values[i], 0.5 + i);
        EXPECT_EQ(values[9], -1.0) << "the documented nine-value array is never overrun";
    }

    unsigned short frequencies[10] = {};
    int count = 0;
    logs_.Clear();
    EXPECT_EQ(ztbertmgr_LoadFrequenciesofCalibration(instance_, 0, frequencies, &count, false), BERTMGR_SUCCESS);
    // All ten frequencies arrive, from 100 through 1000.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(frequencies[0], 100);
    EXPECT_EQ(frequencies[9], 1000);
    // This export logs its bare name and an uppercase "Finished".
    EXPECT_EQ(logs_.Messages(),
              (Lines{"LoadFrequenciesofCalibration started", "LoadFrequenciesofCalibration Finished : 1"}));

    int settings[6] = {};
    EXPECT_EQ(ztbertmgr_loadOptimalSettings(instance_, 0, 1, settings, &count, false), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 6);
    // The last of the six settings is 16, the model's final value.
    EXPECT_EQ(settings[5], 16);
}

TEST_F(SignalPath, EmulationTapsGoToTheHostsArray) {
    auto& device = Connect<RecordingModel>();
    int taps[7] = {};
    EXPECT_EQ(ztbertmgr_getTxEmulationTapsFromLossAtNyquist(instance_, taps, 20.0), BERTMGR_SUCCESS);
    // The model received the host's own array, not a copy, so its writes land directly in taps.
    EXPECT_EQ(device.lastTapArray, taps);
    EXPECT_EQ(taps[6], 6);
    char path[] = "/tmp/x.s4p";
    EXPECT_EQ(ztbertmgr_getTxEmulationTapsFromSParams(instance_, taps, path), BERTMGR_SUCCESS);
    // The path text reaches the model unchanged.
    EXPECT_EQ(device.calls.back(), "GetTapsFromSParams(/tmp/x.s4p)");
}

TEST_F(SignalPath, KP1WritesBothWordsWhateverTheFirstGives) {
    auto& device = Connect<RecordingModel>();
    unsigned short words[2] = {0x0102, 0x0304};
    // Fails the first TX write at 0x150E (5390). The second word then goes to 5392.
    device.failWriteAddress = 0x150E;
    EXPECT_EQ(ztbertmgr_setTXKP1(instance_, words), BERTMGR_OUT_OF_RANGE);
    // Words 0x0102 and 0x0304 appear as 258 and 772. The second write happens even though the
    // first failed.
    EXPECT_EQ(device.calls, (Lines{"WriteAddress(5390,258,1)", "WriteAddress(5392,772,1)"}));

    device.calls.clear();
    device.failWriteAddress = 0x1518;
    logs_.Clear();
    // Fails the second RX write at 0x1518 (5400). Its status is reported even though the first
    // write at 5398 succeeded.
    EXPECT_EQ(ztbertmgr_setRXKP1(instance_, words), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(device.calls, (Lines{"WriteAddress(5398,258,1)", "WriteAddress(5400,772,1)"}));
    // One log pair covers both writes.
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_setRXKP1 started", "ztbertmgr_setRXKP1 Finished : 0"}));
}

TEST_F(SignalPath, TwinsAndIgnoredFlagsMakeTheSameCall) {
    auto& device = Connect<RecordingModel>();
    ztbertmgr_setCDRChannelSource(instance_, 1, true);
    ztbertmgr_setCDRChannelSource(instance_, 1, false);
    ztbertmgr_setCDRDivider(instance_, BERTMGR_CDRDIVIDER(2), true);
    ztbertmgr_setCDRDivider(instance_, BERTMGR_CDRDIVIDER(2), false);
    ztbertmgr_setMonitorDivider(instance_, BERTMGR_MONITORDIVIDER(32), true);
    ztbertmgr_setDivider(instance_, 32, true);
    // The CDR exports ignore their flag, and the monitor divider value 32 reaches the same
    // SetDivider call as setDivider.
    EXPECT_EQ(device.calls, (Lines{"SetCDRChannelSource(1)", "SetCDRChannelSource(1)", "SetCDRdivider(2)",
                                   "SetCDRdivider(2)", "SetDivider(32,1)", "SetDivider(32,1)"}));
}

} // namespace
