/*
 * Declares a transceiver for CMIS modules whose every override goes through CmisModule,
 * parameterised by a FormFactor. The constructor is protected, so only a derived class can create
 * one, choosing the form factor and whether each operation resets the status.
 */
#ifndef ZT_MODULES_CMISTRANSCEIVER_H
#define ZT_MODULES_CMISTRANSCEIVER_H

#include "modules/ITransceiver.h"

namespace ZT {
namespace BertAcquisitionManager {

// Forward declarations are enough here, because only the source file builds a CmisModule.
class CmisModule;
struct FormFactor;

// A module with the CMIS memory map behind the instrument's two-wire mailbox: OSFP and QSFP-DD.
// Every operation is the shared CMIS logic with the form factor's constants.
class CmisTransceiver : public ITransceiver {
public:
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

protected:
    // `resetStatus`: every operation starts from status 1.
    CmisTransceiver(ztconnection* connection, const FormFactor& formFactor, bool resetStatus);

private:
    // Builds the per-call CmisModule and applies the status reset first when it is enabled.
    CmisModule Cmis();

    // Held by reference, so the FormFactor must outlive the transceiver, as the global
    // kOsfpFormFactor and kQsfpDdFormFactor do.
    const FormFactor& formFactor_;
    bool resetStatus_;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
