/*
 * Reads the instrument's capability block into the cached firmware option words, and fetches the
 * board information until a fetch succeeds. ReadFWOptions reads the block only when forced or when
 * the cache is not marked valid. It decodes the block through a fixed table of word runs, then the
 * FEC data format word and the PAM4 fallback, and finally copies the cached words out if asked.
 */
#include "core/CapabilityBlock.h"
#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "link/RegisterMap.h"

#include <algorithm>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Runs of consecutive words of one width, big-endian, packed from `offset` on.
struct WordRun {
    int first;
    int last;
    int offset;
    int width;
};
// Word k of a run starts at offset + (k - first) * width; in {20, 21, 40, 8}, word 21 takes bytes
// 48 to 55.
constexpr WordRun kWordRuns[] = {
    {0, 19, 0, 2},   {20, 21, 40, 8}, {22, 22, 56, 2},  {24, 27, 60, 2},  {28, 28, 68, 8},  {29, 30, 76, 2},
    {31, 36, 80, 8}, {37, 47, 128, 2}, {53, 55, 160, 2}, {56, 56, 170, 4}, {57, 64, 174, 2},
};
constexpr int kFecFormatOffset = 58;

// Most significant byte first: width 2 over bytes 0x12 0x34 gives 0x1234.
uint64_t ReadBigEndian(const unsigned char* at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | at[i];
    }
    return value;
}

} // namespace

void DecodeCapabilityBlock(const unsigned char* block, int fecTypeBytes, uint64_t pam4Default, FWOptionWords& words) {
    for (const auto& run : kWordRuns) {
        for (int k = run.first; k <= run.last; ++k) {
            words[k] = ReadBigEndian(block + run.offset + (k - run.first) * run.width, run.width);
        }
    }
    // Written after every run, so it wins should its index also lie in a run; it is one byte wide
    // only when GetFECTypeBytes gives 1, otherwise two.
    words[FWOPT_FEC_DATA_FORMAT] = ReadBigEndian(block + kFecFormatOffset, fecTypeBytes == 1 ? 1 : 2);
    // 0xFFFF counts as unset and is replaced by the model's default.
    if (words[FWOPT_PAM4_AVAILABILITY] == 0xFFFF) {
        words[FWOPT_PAM4_AVAILABILITY] = pam4Default;
    }
}

bool IBert::ReadFWOptions(unsigned long* words, bool force) {
    errorStatus = kStatusFailed;
    if (force || !fwOptionsValid) {
        CommonBlock block(connection);
        unsigned char reply[kCapabilityBlockSize];
        int length = 0;
        if (!block.AddReadBlock(Reg::kCapabilityBlock, kCapabilityBlockSize, 0) || !block.GetResponse(reply, length)) {
            // Nothing is decoded from a failed read, and the cache no longer vouches for its words.
            fwOptionsValid = false;
            return false;
        }
        DecodeCapabilityBlock(reply, GetFECTypeBytes(), GetDefaultPAM4Availability(), fwOptionWords);
        fwOptionsValid = true;
    }
    if (words != nullptr) {
        // The caller's buffer must hold as many words as fwOptionWords.
        std::copy(fwOptionWords.begin(), fwOptionWords.end(), words);
    }
    return true;
}

BoardInfo IBert::GetBoardInformation() {
    // A failed fetch is retried on the next call; after a success the cached boardInformation is
    // returned without a read.
    if (!initializationStatus) {
        CommonBlock block(connection);
        initializationStatus = block.GetInfo(boardInformation);
    }
    return boardInformation;
}

} // namespace BertAcquisitionManager
} // namespace ZT
