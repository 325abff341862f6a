/*
 * Runs one BER acquisition from start to stop, collecting snapshots in batches and keeping only
 * the latest record. It polls ztbertmgr_getAvailableBERData until enough records have arrived or
 * the call fails. It then always stops the capture. Per-channel totals are printed from the
 * cumulative fields of that last record.
 */
#include "AcquisitionStep.h"

#include <cstdio>
#include <vector>

AcquisitionResult RunAcquisition(ztbertmgr* instance, ushort mask, int snapshots) {
    AcquisitionResult result;
    ztbertmgr_startBER(instance, mask, true);
    // The host's buffer must hold 1024 records; the library writes only what a snapshot carries.
    std::vector<MeasurementsData> records(1024);
    MeasurementsData last{};
    int collected = 0;
    // Records are counted in whole batches, so the total can exceed `snapshots`: with 10 requested
    // and batches of 4, the loop ends at 12.
    while (collected < snapshots) {
        int count = 0;
        // A failing call (count -1 once the capture has ended) ends the loop, but stopBER below
        // still runs.
        if (ztbertmgr_getAvailableBERData(instance, records.data(), count) != BERTMGR_SUCCESS) {
            std::printf("the acquisition ended after %d records\n", collected);
            break;
        }
        if (count > 0) {
            // Only the newest record of each batch is kept; count is at most 1024, so count - 1
            // stays inside the buffer.
            last = records[static_cast<size_t>(count) - 1];
            collected += count;
        }
    }
    result.stop = ztbertmgr_stopBER(instance);
    result.snapshots = collected;
    if (collected == 0) {
        std::printf("BER: no records\n");
        return result;
    }
    std::printf("BER after %d snapshots:\n", collected);
    std::printf("  channel  locked  bits              errors      BER\n");
    for (int c = 0; c < 16; ++c) {
        // A channel prints only when it is in the mask and present in the last record; with mask
        // 0xFFFF, presence alone decides.
        if (!(mask >> c & 1) || !last.berSection.present[c]) {
            continue;
        }
        // Channel 3, for example, sets bit 0x0008.
        result.channels = static_cast<ushort>(result.channels | 1u << c);
        std::printf("  %7d  %6s  %16llu  %10llu  %.3e\n", c, last.berSection.locked[c] ? "yes" : "no",
                    static_cast<unsigned long long>(last.berSection.displayBits[c]),
                    static_cast<unsigned long long>(last.berSection.cumErrors[c]), last.berSection.cumBer[c]);
    }
    return result;
}
