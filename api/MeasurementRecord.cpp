/*
 * Turns the instrument's internal measurement snapshots into the host's MeasurementsData records.
 * HandOffState::Read asks the instrument object for four things: the run status, PAM4 from the
 * active configuration, the Nimbus front end, and the FEC link of each channel.
 * MeasurementConverter keeps its own copy of that state with a call site, so Convert never touches
 * the instrument object. Convert copies each valid section and, within it, each present entry or
 * each entry with a link. Fields of sections that are not valid keep whatever the host's record
 * already held.
 */
#include "api/MeasurementRecord.h"

#include "api/CallFrame.h"

#include <algorithm>

namespace ZT {
namespace api {

namespace internal = BertAcquisitionManager;

namespace {

// Entries per section. Channels run from -1 to 15, so Read queries 17 channels and `links` has 17
// slots.
constexpr int kEntries = 16;

// The count is stored as given, but at most 31 bins are copied, and none when the count is
// negative. For example, binCount 40 stores 40 and copies bins 0 to 30. Bins beyond the copied
// range keep their old values.
void CopyHistogram(const internal::FECBinBlock& from, ::FECBinBlock& to) {
    to.binCount = from.binCount;
    const int bins = std::clamp(from.binCount, 0, 31);
    for (int b = 0; b < bins; ++b) {
        to.bins[b] = from.bins[b];
        to.cumBins[b] = from.cumBins[b];
    }
}

// `present` is copied for every channel, from the BER section. Only channels flagged in this
// view's `flags` also get elapsedMs and have their first `auxCount` aux arrays zeroed. aux3 and
// aux4 take part only when View has the size of view 1, so view 2 must be given at most 2.
template <typename View>
void FillNimbusView(const internal::MeasurementsData& from, const internal::NimbusView& flags, View& to, int auxCount) {
    for (int c = 0; c < kEntries; ++c) {
        to.present[c] = from.berSection.present[c];
        if (!flags.channels[c]) continue;
        to.elapsedMs[c] = from.berSection.elapsedMs[c];
        uint64_t* aux[] = {to.aux1, to.aux2, nullptr, nullptr};
        if constexpr (sizeof(View) == sizeof(::MeasurementsNimbusView1)) {
            aux[2] = to.aux3;
            aux[3] = to.aux4;
        }
        for (int a = 0; a < auxCount; ++a) aux[a][c] = 0;
    }
}

} // namespace

// The capture thread calls this with the API mutex held. Channel -1 is stored in slot 0 and
// channel 15 in slot 16.
HandOffState HandOffState::Read(internal::IBert& device) {
    HandOffState state;
    state.running = device.getDataAcquireStatus();
    internal::ConfigurationSettings config;
    device.GetActiveConfig(config, false);
    state.pam4 = config.eyeMode == internal::PAM4;
    state.nimbus = device.GetNimbusStatus();
    for (int channel = -1; channel < kEntries; ++channel) {
        // A link of 16 or more becomes -1. A negative link is kept as it is, and Convert skips any
        // negative result.
        const int link = device.GetFECModeLink(channel);
        // Links index 16-entry arrays.
        state.links[channel + 1] = link < kEntries ? link : -1;
    }
    return state;
}

// The state is copied by value, so a later pass that rewrites the record's handOff does not change
// a converter already built.
MeasurementConverter::MeasurementConverter(const CallSite& site, const HandOffState& state)
    : site_(site), state_(state) {}

// Looks up the stored table instead of the instrument and writes the same started/Finished pair of
// records. For example, channel 3 reads slot 4, and channel 20 gives -1.
int MeasurementConverter::FecModeLink(int channel) const {
    LogInfo(site_, "GetFECModeLink started");
    // A snapshot names no channel outside -1 to 15.
    const int link = channel >= -1 && channel < kEntries ? state_.links[channel + 1] : -1;
    LogInfo(site_, "GetFECModeLink Finished");
    return link;
}

// The four valid flags are copied first and unconditionally. The host therefore learns which
// sections were filled even when it already held other flags.
void MeasurementConverter::Convert(const internal::MeasurementsData& from, ::MeasurementsData& to) const {
    to.berSection.berValid = from.berSection.berValid;
    to.fecSymbolSection.fecValid = from.fecSymbolSection.fecValid;
    to.extendedFecSection.extendedFecValid = from.extendedFecSection.extendedFecValid;
    to.talonFecSection.talonFecValid = from.talonFecSection.talonFecValid;

    // The log pair stands for the instrument call that the stored nimbus flag replaces.
    LogInfo(site_, "GetNimbusStatus started");
    const bool nimbus = state_.nimbus;
    // Views apply only with a Nimbus front end and no valid FEC symbol section. viewValid is only
    // ever set true here, never cleared.
    const bool nimbusViews = nimbus && !from.fecSymbolSection.fecValid;
    if (nimbusViews) {
        to.nimbusView1.viewValid = true;
        to.nimbusView2.viewValid = true;
    }
    LogInfo(site_, "GetNimbusStatus finished");

    if (from.berSection.berValid) {
        const internal::BerSection& s = from.berSection;
        ::MeasurementsBerSection& d = to.berSection;
        // When either Nimbus section is valid, every channel is copied, including absent ones,
        // whose present flag is copied as false.
        const bool viewChannels = nimbus && (from.nimbusSection[0].valid || from.nimbusSection[1].valid);
        for (int c = 0; c < kEntries; ++c) {
            d.present[c] = s.present[c];
            if (!s.present[c] && !viewChannels) continue;
            d.locked[c] = s.locked[c];
            d.counterA[c] = s.counterA[c];
            d.counterB[c] = s.counterB[c];
            d.bits[c] = s.bits[c];
            d.errors[c] = s.errors[c];
            d.elapsedMs[c] = s.elapsedMs[c];
            d.cumCounterA[c] = s.cumCounterA[c];
            d.ratioA[c] = s.ratioA[c];
            d.cumRatioA[c] = s.cumRatioA[c];
            d.cumCounterB[c] = s.cumCounterB[c];
            d.ratioB[c] = s.ratioB[c];
            d.cumRatioB[c] = s.cumRatioB[c];
            d.cumErrors[c] = s.cumErrors[c];
            // PAM4 carries two bits per symbol: twice the bits, half the ratios.
            d.displayBits[c] = state_.pam4 ? 2 * s.bits[c] : s.bits[c];
            // For example, with PAM4, bits 1000 and ber 1e-6 become displayBits 2000 and ber 5e-7.
            // Without PAM4 both pass through unchanged.
            d.ber[c] = state_.pam4 ? s.ber[c] / 2 : s.ber[c];
            d.cumBer[c] = state_.pam4 ? s.cumBer[c] / 2 : s.cumBer[c];
        }
    }

    // The FEC symbol section takes precedence. The extended section is converted only when the
    // symbol section is not valid. Entries map one to one by index.
    if (from.fecSymbolSection.fecValid) {
        const internal::FecSymbolSection& s = from.fecSymbolSection;
        ::MeasurementsFecSymbolSection& d = to.fecSymbolSection;
        for (int e = 0; e < kEntries; ++e) {
            d.present[e] = s.present[e];
            if (!s.present[e]) continue;
            d.locked[e] = s.locked[e];
            d.elapsedMs[e] = s.elapsedMs[e];
            d.fecBits[e] = s.fecBits[e];
            d.countA[e] = s.countA[e];
            d.countB[e] = s.countB[e];
            d.countC[e] = s.countC[e];
            d.countD[e] = s.countD[e];
            d.codewordBits[e] = s.codewordBits[e];
            d.rateA[e] = s.rateA[e];
            d.rateB[e] = s.rateB[e];
            d.rateC[e] = s.rateC[e];
            d.countE[e] = s.countE[e];
            d.countF[e] = s.countF[e];
            d.codewords[e] = s.codewords[e];
            d.codewordRatio[e] = s.codewordRatio[e];
            d.cumCountA[e] = s.cumCountA[e];
            d.cumCountB[e] = s.cumCountB[e];
            d.cumCountC[e] = s.cumCountC[e];
            d.cumCountD[e] = s.cumCountD[e];
            d.cumCodewordBits[e] = s.cumCodewordBits[e];
            d.avgRateA[e] = s.avgRateA[e];
            d.avgRateB[e] = s.avgRateB[e];
            d.avgRateC[e] = s.avgRateC[e];
            d.cumCountE[e] = s.cumCountE[e];
            d.cumCountF[e] = s.cumCountF[e];
            d.cumCodewords[e] = s.cumCodewords[e];
            d.cumCodewordRatio[e] = s.cumCodewordRatio[e];
            CopyHistogram(s.histogram[e], d.histogram[e]);
            // displayFecBits doubles fecBits under PAM4, as displayBits does in the BER section.
            d.displayFecBits[e] = state_.pam4 ? 2 * s.fecBits[e] : s.fecBits[e];
        }
    } else if (from.extendedFecSection.extendedFecValid) {
        // Source entry i goes to destination link v. For example, entry 2 with linkChannel 5 and
        // links[6] = 3 fills d[3]. When two entries map to the same link, the later one wins.
        // Links that no entry maps to keep their old present flag.
        const internal::ExtendedFecSection& s = from.extendedFecSection;
        ::MeasurementsExtendedFecSection& d = to.extendedFecSection;
        for (int i = 0; i < kEntries; ++i) {
            const int v = FecModeLink(s.linkChannel[i]);
            if (v < 0) continue;
            d.present[v] = true;
            d.locked[v] = s.locked[i];
            d.linkCountA[v] = s.linkCountA[i];
            d.linkCountB[v] = s.linkCountB[i];
            d.linkCountC[v] = s.linkCountC[i];
            d.cumLinkCountA[v] = s.cumLinkCountA[i];
            d.cumLinkCountB[v] = s.cumLinkCountB[i];
            d.cumLinkCountC[v] = s.cumLinkCountC[i];
            CopyHistogram(s.histogram[i], d.histogram[v]);
        }
    }

    // Converted independently of the symbol/extended choice, using the same link remapping.
    if (from.talonFecSection.talonFecValid) {
        const internal::TalonFecSection& s = from.talonFecSection;
        ::MeasurementsTalonFecSection& d = to.talonFecSection;
        for (int i = 0; i < kEntries; ++i) {
            const int v = FecModeLink(s.linkChannel[i]);
            if (v < 0) continue;
            d.present[v] = true;
            d.locked[v] = s.locked[i];
            d.elapsedMs[v] = s.elapsedMs[i];
            d.fecBits[v] = s.fecBits[i];
            d.codewordBits[v] = s.codewordBits[i];
            d.countE[v] = s.countE[i];
            d.countF[v] = s.countF[i];
            d.codewords[v] = s.codewords[i];
            d.codewordRatio[v] = s.codewordRatio[i];
            d.cumCountE[v] = s.cumCountE[i];
            d.cumCountF[v] = s.cumCountF[i];
            d.cumCodewords[v] = s.cumCodewords[i];
            d.cumCodewordRatio[v] = s.cumCodewordRatio[i];
            CopyHistogram(s.histogram[i], d.histogram[v]);
            // Doubles the value already copied into d.fecBits, which equals s.fecBits[i].
            d.displayFecBits[v] = state_.pam4 ? 2 * d.fecBits[v] : d.fecBits[v];
        }
    }

    // View 1 zeroes four aux arrays and view 2 zeroes two. This matches the size test inside
    // FillNimbusView.
    if (nimbusViews) {
        FillNimbusView(from, from.nimbusSection[0], to.nimbusView1, 4);
        FillNimbusView(from, from.nimbusSection[1], to.nimbusView2, 2);
    }
}

} // namespace api
} // namespace ZT
