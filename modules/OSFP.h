#ifndef ZT_MODULES_OSFP_H
#define ZT_MODULES_OSFP_H

#include "modules/ITransceiver.h"

namespace ZT {
namespace BertAcquisitionManager {

class CmisModule;

// An OSFP module: CMIS memory map through the two-wire mailbox, control signals 10-13.
// Every failure reads back as status 1.
class OSFP : public ITransceiver {
public:
    explicit OSFP(ztconnection* connection);

    bool TransceiverSequentialRead(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                   uint16_t* words) override;
    bool TransceiverSequentialWrite(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                    uint16_t* words) override;
    bool SetTXOutputDisable(int32_t lane, bool on) override;
    bool SetTXDataPathDeInit(int32_t lane, bool on) override;
    bool SetTXForceSquelch(int32_t lane, bool on) override;
    bool SetTXSquelchDisable(int32_t lane, bool on) override;
    bool SetTXPolarityFlip(int32_t lane, bool on) override;
    bool SetTXInputEqualization(int32_t lane, int32_t code) override;
    bool GetActiveConfiguration(TransceiverConfigurationSettings& settings) override;
    bool SetRXPolarityFlip(int32_t lane, bool on) override;
    bool SetRXSquelchDisable(int32_t lane, bool on) override;
    bool SetRXOutputDisable(int32_t lane, bool on) override;
    bool SetRXPreCursor(int32_t lane, int32_t code) override;
    bool SetRXPostCursor(int32_t lane, int32_t code) override;
    bool SetRXAmplitude(int32_t lane, RXAMPLITUDE code) override;
    bool SetControlPin(HWSIGNALCNTRL pin, bool on) override;
    bool GetMSAValues(TRANSCEIVERPAGE* pages, uint16_t* values, uint8_t count) override;
    bool SetExternalAdapterMode(bool on) override;

private:
    CmisModule Cmis();
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
