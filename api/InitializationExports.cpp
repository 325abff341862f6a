// Initialising an instance, its board identity and capability words, and the calibration
// summary, loads and saves.
#include "BertAcquisitionManagerLib.h"

#include "api/CallFrame.h"
#include "api/ValueLoads.h"
#include "core/FWOptions.h"
#include "link/connectionapi.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace zb = ZT::BertAcquisitionManager;
using ZT::api::CallSite;
using ZT::api::Finish;
using ZT::api::LoggedStep;
using ZT::api::LogInfo;
using ZT::api::Text;

namespace {

// An identifier read above this value is taken to come from a reply shifted by one byte;
// BoardIdFromReply then reads one byte further on.
constexpr uint16_t kLargestUnshiftedBoardId = 10000;
// tm_year counts years since 1900, so 9999 − 1900 = 8099 is the last value that %Y prints as four
// digits.
constexpr int kLastFormattableYear = 9999 - 1900; // years since 1900 that fit four digits
// What the calibration store holds per channel and calibration mode: six optimal settings, and
// up to nine calibration values on the largest model.
constexpr int kOptimalSettingsPerEntry = 6;
// This is the largest count saveCalibrationValues accepts. saveOptimalSettings is limited to six
// values per entry.
constexpr int kLargestCalibrationEntry = 9;

// A host text of 256 bytes, copied bounded and always terminated.
void CopyText(char (&to)[256], const char (&from)[256]) {
    // The length is bounded by 255, so to[length] always lies inside the 256-byte array, even when
    // the host's text has no terminator. For example, 256 non-zero bytes copy as 255 bytes
    // followed by a 0.
    const size_t length = strnlen(from, sizeof(from) - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// The copy is value-initialized, so every byte after each terminator is zero. This copy, not the
// host's params, is what InitializeInstance receives.
InstanceParams CopyParameters(const InstanceParams& params) {
    InstanceParams copy{};
    CopyText(copy.name, params.name);
    CopyText(copy.secondText, params.secondText);
    CopyText(copy.thirdText, params.thirdText);
    copy.extraValue = params.extraValue;
    return copy;
}

// The identifier from the register reply. One above 10000 was taken from a reply shifted by one
// byte, so the value lies one byte further on: its high byte is the true low byte.
uint16_t BoardIdFromReply(const unsigned char* reply, size_t at) {
    // The word is read little-endian. For example, bytes 0x00 0x30 0x00 give 0x3000 = 12288, which
    // is above 10000, so the id becomes word(at + 1) = 0x0030 = 48. Bytes 0x10 0x27 give exactly
    // 10000, which is kept as read.
    const auto word = [&](size_t from) { return static_cast<uint16_t>(reply[from] | (reply[from + 1] << 8)); };
    const uint16_t id = word(at);
    return id > kLargestUnshiftedBoardId ? word(at + 1) : id;
}

// Arrays are copied by the source's extent, so each host array must be at least as long as its
// instrument counterpart.
void CopyBoardInfo(const zb::BoardInfo& from, Board_Info& to) {
    to.boardId = from.boardId;
    to.hardwareRevision = from.hardwareRevision;
    to.firmwareVersion = from.firmwareVersion;
    to.infoWord = from.infoWord;
    std::copy(std::begin(from.infoLong), std::end(from.infoLong), std::begin(to.infoLong));
    to.hardwareAddress = from.hardwareAddress;
    std::copy(std::begin(from.identBytes), std::end(from.identBytes), std::begin(to.identBytes));
    to.adapterPresent = from.adapterPresent;
    to.adapterType = from.adapterType;
}

// The calibration date as "%Y-%m-%d %H:%M:%S"; false for a date out of its ranges or one whose
// text does not fit (a year beyond 9999), and then `date` is not written.
bool FormatCalibrationDate(const std::tm& when, char (&date)[20]) {
    // tm_sec may reach 60 to allow a leap second. A day of 31 passes for any month, since only the
    // range is checked.
    const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
    if (!within(when.tm_year, 0, kLastFormattableYear) || !within(when.tm_mon, 0, 11) || !within(when.tm_mday, 1, 31) ||
        !within(when.tm_hour, 0, 23) || !within(when.tm_min, 0, 59) || !within(when.tm_sec, 0, 60)) {
        return false;
    }
    // The text is formatted into a local buffer first, so `date` stays untouched on failure.
    // Twenty bytes hold the 19 characters plus the terminator. strftime returns 0 when the text
    // and terminator do not fit.
    char text[sizeof(date)];
    if (std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &when) == 0) {
        return false;
    }
    std::memcpy(date, text, sizeof(date));
    return true;
}

template <typename Value>
std::vector<Value> ListOf(const Value* values, int count) {
    // A count of zero or less gives an empty list without touching `values`, which may then be
    // null.
    return count > 0 ? std::vector<Value>(values, values + count) : std::vector<Value>();
}

} // namespace

extern "C" {

// InitializeInstance failing ends the call at once. After that, a failure in the calibration,
// configuration or firmware steps does not stop the later steps. A failed calibration step skips
// the configuration read, although both of its log lines are still written.
BERTMGR_STATUS ztbertmgr_initializeInstance(ztbertmgr* instance, InstanceParams params) {
    const ZT::api::Frame frame = ZT_FRAME(Finish::Lower);
    const CallSite& site = frame.site;
    return ZT::api::CallLoggingFirst(instance, frame, {}, [&](zb::IBert& device) {
        const InstanceParams copy = CopyParameters(params);
        if (!LoggedStep(site, "InitializeInstance", " finished : ", [&] { return device.InitializeInstance(copy); })) {
            return false;
        }
        bool configured = LoggedStep(site, "InitializeCalibrations",
                                     " finished : ", [&] { return device.InitializeCalibrations(true); });
        // Without a configuration read the noise eye mode is unknown; the record's PAM4 then
        // lets the step below set NRZ, as on an instrument found in another mode.
        zb::ConfigurationSettings config;
        LogInfo(site, "GetActiveConfig started");
        if (configured) {
            configured = device.GetActiveConfig(config, true);
        }
        LogInfo(site, "GetActiveConfig finished : ", configured);

        // The words are zeroed, so a word the firmware read leaves unwritten is 0. A
        // noise-generator word of 0 fails the comparison with 1 and skips the mode change.
        unsigned long words[zb::kFWOptionWordCount] = {};
        const bool read =
                LoggedStep(site, "ReadFWOptions", " finished : ", [&] { return device.ReadFWOptions(words, false); });
        if (words[zb::FWOPT_NOISE_GENERATOR] == 1 && config.noiseEyeMode != zb::NRZ) {
            LogInfo(site, "SetNoiseEyeMode started");
            // The mode change's own result is ignored.
            device.SetNoiseEyeMode(zb::NRZ, true);
            LogInfo(site, "SetNoiseEyeMode Finished");
        }
        // The call's result is the firmware-option read. Failed calibration, configuration or
        // noise-mode steps do not fail it.
        return read;
    });
}

// With no connection, the step fails without writing *boardId. Otherwise the host's word is
// written whether or not the read succeeded.
BERTMGR_STATUS ztbertmgr_boardIdReader(ztbertmgr* instance, ushort* boardId) {
    const ZT::api::Frame frame = ZT_FRAME(Finish::Lower);
    return ZT::api::CallLoggingFirst(instance, frame, ZT::api::Require(boardId), [&](zb::IBert&) {
        return LoggedStep(frame.site, "ztconnection_readBoardID", " finished : ", [&] {
            ztconnection* connection = instance->connection;
            if (connection == nullptr) {
                return false;
            }
            // The whole reply stays here: the host's word is the only host memory touched.
            alignas(unsigned short) unsigned char reply[korvex::kBoardIdReplySize];
            // ReadBoardIdReply sets `at` to the reply offset that BoardIdFromReply decodes from.
            size_t at = 0;
            const bool read = korvex::ReadBoardIdReply(*connection, reply, at);
            *boardId = BoardIdFromReply(reply, at);
            return read;
        });
    });
}

// Board information is read before the initialization status. The host's record is written only
// when the status is true; otherwise it keeps its contents and the call reports the failure.
BERTMGR_STATUS ztbertmgr_getInfo(ztbertmgr* instance, Board_Info* info) {
    const ZT::api::Frame frame = ZT_FRAME(Finish::Lower);
    const CallSite& site = frame.site;
    return ZT::api::CallLoggingFirst(instance, frame, ZT::api::Require(info), [&](zb::IBert& device) {
        LogInfo(site, "GetBoardInformation started");
        const zb::BoardInfo board = device.GetBoardInformation();
        LogInfo(site, "GetBoardInformation finished");
        const bool read = LoggedStep(site, "GetInitializationStatus",
                                     " finished : ", [&] { return device.GetInitializationStatus(); });
        if (read) {
            CopyBoardInfo(board, *info);
        }
        return read;
    });
}

// Behaves the same as ztbertmgr_readFWOptions below: words must be non-null, and force passes
// straight through to the instrument.
BERTMGR_STATUS ztbertmgr_ReadFWOptions(ztbertmgr* instance, ulong* words, bool force) {
    return ZT::api::CallDevice(instance, ZT_FRAME(), ZT::api::Require(words),
                               [&](zb::IBert& d) { return d.ReadFWOptions(words, force); });
}

BERTMGR_STATUS ztbertmgr_readFWOptions(ztbertmgr* instance, ulong* words, bool force) {
    return ZT::api::CallDevice(instance, ZT_FRAME(), ZT::api::Require(words),
                               [&](zb::IBert& d) { return d.ReadFWOptions(words, force); });
}

// Checks run in order: a null instance, then no device, then a null info, each with its own
// status. The validity flags are written before the date is checked, so a call returning
// BERTMGR_INVALID_CALIBRATION has still filled them.
BERTMGR_STATUS ztbertmgr_getCalibrationInfo(ztbertmgr* instance, BERTMGR_CalibrationInfo* info) {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, BERTMGR_FAILED, [&]() -> BERTMGR_STATUS {
        LogInfo(site, "ztbertmgr_getCalibrationInfo started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            return BERTMGR_NOT_CONNECTED;
        }
        if (info == nullptr) {
            return BERTMGR_FAILED;
        }
        bool dateValid = true;
        {
            ZT::api::ApiLock lock(*instance);
            zb::IBert* device = instance->device;
            // The device is checked again under the lock, because it may have been cleared between
            // the unlocked check and taking the lock.
            if (device == nullptr) {
                return BERTMGR_NOT_CONNECTED;
            }
            info->calValid = LoggedStep(site, "GetCalIsValid", " Finished : ", [&] { return device->GetCalIsValid(); });
            info->noiseCalValid = LoggedStep(site, "GetNoiseCalIsValid",
                                             " Finished : ", [&] { return device->GetNoiseCalIsValid(); });
            info->jitterCalValid = LoggedStep(site, "GetJitterCalIsValid",
                                              " Finished : ", [&] { return device->GetJitterCalIsValid(); });
            const int32_t version = LoggedStep(site, "GetCalibrationVersion",
                                               " Finished : ", [&] { return device->GetCalibrationVersion(); });
            // Cleared first, so a record of version 0 or 1, or a date that fails to format (which
            // leaves `date` unwritten), reaches the host as an empty string.
            info->date[0] = '\0';
            // Records before version 2 carry no date.
            if (version > 1) {
                dateValid = FormatCalibrationDate(device->GetCalibrationDate(), info->date);
            }
        }
        if (!dateValid) {
            LogInfo(site, "ztbertmgr_getCalibrationInfo Finished BERTMGR_INVALID_CALIBRATION");
            return BERTMGR_INVALID_CALIBRATION;
        }
        LogInfo(site, "ztbertmgr_getCalibrationInfo Finished BERTMGR_SUCCESS");
        return BERTMGR_SUCCESS;
    });
}

BERTMGR_STATUS ztbertmgr_get_calIsValid(ztbertmgr* instance) {
    return ZT::api::CallDevice(instance, ZT_FRAME(), [](zb::IBert& d) { return d.get_calIsValid(); });
}

// channel, secondTable and forceRead pass straight to the instrument. CallLoad receives
// kSJCalibrationValues as this load's limit.
BERTMGR_STATUS ztbertmgr_LoadSJCalibrationValues(ztbertmgr* instance, int channel, double* values, int* count,
                                                 bool secondTable, bool forceRead) {
    return ZT::api::CallLoad(instance, ZT_FRAME(), values, count, ZT::api::kSJCalibrationValues,
                             [&](zb::IBert& d, std::vector<double>& list) {
                                 return d.LoadSJCalibrationValues(channel, list, secondTable, forceRead);
                             });
}

BERTMGR_STATUS ztbertmgr_LoadNoiseCalibrationValues(ztbertmgr* instance, int channel, double* values, int* count,
                                                    bool forceRead) {
    return ZT::api::CallLoad(instance, ZT_FRAME(), values, count, ZT::api::kNoiseCalibrationValues,
                             [&](zb::IBert& d, std::vector<double>& list) {
                                 return d.LoadNoiseCalibrationValues(channel, list, forceRead);
                             });
}

// The frame is named after the instrument operation instead of the export, and the read is always
// forced.
BERTMGR_STATUS ztbertmgr_loadJitterCalibrationFrequencies(ztbertmgr* instance, ushort* frequencies, int* count) {
    return ZT::api::CallLoad(instance, ZT::api::Frame{ZT_SITE(), "LoadFrequenciesofCalibration"}, frequencies, count,
                             ZT::api::kCalibrationFrequencies, [](zb::IBert& d, std::vector<unsigned short>& list) {
                                 return d.LoadFrequenciesofCalibration(list, true);
                             });
}

// values and count are checked against a limit of nine. ListOf then copies the values into a list
// before the instrument call, so the host's array is only read.
BERTMGR_STATUS ztbertmgr_saveCalibrationValues(ztbertmgr* instance, int channel, int calibrationMode, double* values,
                                               int count, bool apply) {
    return ZT::api::CallDevice(instance, ZT_FRAME(), ZT::api::RequireArray(values, count, kLargestCalibrationEntry),
                               [&](zb::IBert& d) {
        return d.SaveCalibrationValues(channel, calibrationMode, ListOf(values, count), apply);
    });
}

// The same as saving calibration values, but with a limit of six optimal settings per entry.
BERTMGR_STATUS ztbertmgr_saveOptimalSettings(ztbertmgr* instance, int channel, int calibrationMode, int* values,
                                             int count, bool apply) {
    return ZT::api::CallDevice(instance, ZT_FRAME(), ZT::api::RequireArray(values, count, kOptimalSettingsPerEntry),
                               [&](zb::IBert& d) {
        return d.SaveOptimalSettings(channel, calibrationMode, ListOf(values, count), apply);
    });
}

} // extern "C"
