#ifndef ZT_MODULES_ITRANSCEIVER_H
#define ZT_MODULES_ITRANSCEIVER_H

#include "BertAcquisitionManagerLib.h"
#include "modules/TransceiverTypes.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// A pluggable transceiver module seated in the instrument, reached through registers of the
// instrument's common space. The base bodies refuse every operation with status 8; the module
// classes override what their form factor supports. Objects hold no lock and no thread: the
// caller serialises access to the connection.
class ITransceiver {
public:
    explicit ITransceiver(ztconnection* connection);
    virtual ~ITransceiver();

    ITransceiver(const ITransceiver&) = delete;
    ITransceiver& operator=(const ITransceiver&) = delete;

    // Module memory through the two-wire mailbox; `words` holds one uint16 per module byte.
    virtual bool TransceiverSequentialRead(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                           uint16_t* words);
    virtual bool TransceiverSequentialWrite(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                            uint16_t* words);
    virtual bool SetTXOutputDisable(int32_t lane, bool on);
    virtual bool SetTXDataPathDeInit(int32_t lane, bool on);
    virtual bool SetTXForceSquelch(int32_t lane, bool on);
    virtual bool SetTXSquelchDisable(int32_t lane, bool on);
    virtual bool SetTXPolarityFlip(int32_t lane, bool on);
    virtual bool SetTXInputEqualization(int32_t lane, int32_t code);
    virtual bool GetActiveConfiguration(TransceiverConfigurationSettings& settings);
    virtual bool SetRXPolarityFlip(int32_t lane, bool on);
    virtual bool SetRXSquelchDisable(int32_t lane, bool on);
    virtual bool SetRXOutputDisable(int32_t lane, bool on);
    virtual bool SetRXPreCursor(int32_t lane, int32_t code);
    virtual bool SetRXPostCursor(int32_t lane, int32_t code);
    virtual bool SetRXAmplitude(int32_t lane, RXAMPLITUDE code);
    virtual bool SetControlPin(HWSIGNALCNTRL pin, bool on);
    // `values` receives 128 words per page code.
    virtual bool GetMSAValues(TRANSCEIVERPAGE* pages, uint16_t* values, uint8_t count);
    virtual bool SetExternalAdapterMode(bool on);
    virtual int32_t GetErrorStatus() final;

    // Detection: one read of one instrument word each. A failed exchange leaves the output alone.
    static bool DetectAdapterType(ztconnection* connection, ADAPTERTYPE* type);
    // Stores -1 and fails for a value other than 0 and 1.
    static bool DetectDaughterCardType(ztconnection* connection, DAUGHTERCARDTYPE* type);
    // One entry of `cardType` per module port; fails for card type -1 (after filling) and for a
    // port count above kMaxModulePorts (without touching `types`).
    static bool DetectTransceiverType(ztconnection* connection, std::vector<DAUGHTERCARDTYPE>& types,
                                      DAUGHTERCARDTYPE cardType);

    ztconnection* Connection() const { return connection; }
    int32_t LaneCount() const { return laneCount; }
    const std::map<FORMFACTOROPERATION, COMMON_ADDR>& AddressMap() const { return addressMap; }
    // Inserts or replaces one entry; the operations look their addresses up on every call.
    void SetAddress(FORMFACTOROPERATION key, COMMON_ADDR address) { addressMap[key] = address; }
    // False when the map has no entry for `key`.
    bool LookUpAddress(FORMFACTOROPERATION key, int& address) const;

protected:
    bool Refuse();

    ztconnection* connection;
    int32_t laneCount = 8;
    int32_t errorStatus = 1;
    std::map<FORMFACTOROPERATION, COMMON_ADDR> addressMap;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
