// The noise generator against the simulated instrument, on every model: which models have one,
// the registers each operation writes in which request on the AlderEN and on the newer models that
// share its bodies, the re-application after the noise line rate and eye mode, what the two
// configuration copies hold after success and failure, the refusals, where the newer models differ
// (the status they leave alone, the burst measured against the line rate, the boards whose noise
// line rate is fixed), and family three's channel pairs, generator word and millivolts.

#include "models/classes/AlderEN.h"
#include "tests/models/FamilyThreeNoiseJitterFixture.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/ModelRows.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/OpenModel.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace familyone {
namespace {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;
using ZT::BertAcquisitionManager::ConfigurationSettings;
using ZT::BertAcquisitionManager::PatternConfig;
using ZT::BertAcquisitionManager::UserDefinedPatternDefinition;
using Pauses = std::vector<std::chrono::microseconds>;

// Quiet NaN is used for a rate, a request or a calibration limit that is not a number. Every
// comparison with it is false, so such a row falls to the refusal or clear-bit branch.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Register numbers as the simulator logs them. Blocks of the channel registers also carry a
// channel, and a single channel's block is addressed through ztsim::ChannelRegisterAddress.
enum Address : int {
    NoiseLineRate = 0xBA, NoiseStatus = 0xC2, ClockMode = 0x1404, NoiseMode = 0x1410, NoiseStrobe = 0x150C,
    TxPattern = 0x206, NoiseEnable = 0x41C, NoisePattern = 0x41D, NoiseLevel = 0x421, NoiseWord0 = 0x422,
    NoiseWord1 = 0x426, NoiseByte0 = 0x442, NoiseByte1 = 0x443,
};

// The words a 64-bit pattern occupies, most significant first.
std::vector<uint16_t> PatternWords(uint64_t word) {
    // Each shift followed by truncation keeps one 16-bit slice. For 0xF000F000F000F000 all four
    // words are 0xF000; for 0xF000000000000000 they are 0xF000, 0, 0, 0.
    return {static_cast<uint16_t>(word >> 48), static_cast<uint16_t>(word >> 32), static_cast<uint16_t>(word >> 16),
            static_cast<uint16_t>(word)};
}

// The words of a double's binary64 image, least significant first.
std::vector<uint16_t> DoubleWords(double value) {
    // memcpy reads the bit image without casting a pointer. For 1.0 the bits are
    // 0x3FF0000000000000, so the words come out 0, 0, 0, 0x3FF0.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits >> 32),
            static_cast<uint16_t>(bits >> 48)};
}

// Fixture on an AlderEN opened over the simulated connection. Each test sets the two configuration
// copies directly and calls Fresh. It then reads back the requests, the simulator's memory and the
// recorded pauses.
class NoiseGenerator : public zttest::ModelTest {
protected:
    // Board 8113 with four channels is the profile that SetUp opens as an AlderEN.
    ztsim::Profile InitialProfile() const override { return BoardProfile(8113, 4); }

    // The base SetUp must run first, so that Connection() and Sim() exist when the model is opened
    // on them.
    void SetUp() override {
        ModelTest::SetUp();
        en_ = std::make_unique<zttest::OpenModel<AlderEN>>(Connection());
    }

    zttest::OpenModel<AlderEN>& En() { return *en_; }
    // pendingConfig takes each request as asked; activeConfig takes only what the instrument
    // accepted. Most tests check both copies, after a success and after a failure.
    ConfigurationSettings& Pending() { return en_->pendingConfig; }
    ConfigurationSettings& Active() { return en_->activeConfig; }

    // Writes the noise mode word straight into simulated memory, outside the request log. The
    // read-modify-write under test then starts from a known value.
    void SetNoiseMode(uint16_t word) {
        Sim().WithMemory([&](ztsim::SimMemory& memory) { memory.SetWord(NoiseMode, word); });
    }

    // Makes the write of one channel's register go unanswered and returns the fault's handle.
    // FaultFired later counts that handle to prove the operation reached that block.
    int FailChannelWrite(int reg, int channel) {
        return NoReplyAt(ztsim::ChannelRegisterAddress(reg, channel), ztsim::BlockDirection::Write);
    }

    // Starts a step: empty log and no recorded pauses.
    void Fresh() {
        Sim().ClearLog();
        pacing_.Clear();
    }

    std::unique_ptr<zttest::OpenModel<AlderEN>> en_;
};

// ---- Burst rate ----------------------------------------------------------------------------------

TEST_F(NoiseGenerator, BurstRateWritesTheBurstPatternInOneRequest) {
    // The period is noise line rate × 1000 / requested, rounded to a power of two no smaller than
    // 8. Obtained is noise line rate × 1000 / period. A ratio of 24 lies midway between 16 and 32
    // and takes 16.
    struct Row {
        const char* name;
        double noiseLineRate;
        double requested;
        uint64_t firstWord;
        int secondByte;
        double obtained;
    };
    // 24 × 1000 / 1000 = 24 takes 16 and gives 1500. 100 takes 128 and gives 781.25. 25 × 1000 /
    // 100 = 250 takes 256 and gives 97.65625. Periods of 64 and up use the word
    // 0xF000000000000000, with second byte period / 64 − 1: 128 gives 1 and 256 gives 3.
    const Row rows[] = {
        {"T = 24 takes 16", 24.0, 1000.0, 0xF000F000F000F000, 0, 1500.0},
        {"T = 100 takes 128", 100.0, 1000.0, 0xF000000000000000, 1, 781.25},
        {"T below 8 takes 8", 5.0, 1000.0, 0xF0F0F0F0F0F0F0F0, 0, 625.0},
        {"25 GBd at 100", 25.0, 100.0, 0xF000000000000000, 3, 97.65625},
        {"P = 64 has second byte 0", 64.0, 1000.0, 0xF000000000000000, 0, 1000.0},
    };
    // Channel 1 rather than 0, so each block's channel field is checked against a nonzero value.
    const int channel = 1;
    for (const Row& row : rows) {
        Active().noiseLineRate = row.noiseLineRate;
        // Set to a code other than the user pattern, with the enable off, so the final checks can
        // show the burst moves neither.
        Active().noiseTxPattern[channel] = PRBS31;
        Active().noiseEnable[channel] = false;
        Fresh();
        double obtained = 0.0;
        ASSERT_TRUE(En().SetNoiseBurstRate(channel, row.requested, obtained, false)) << row.name;
        EXPECT_DOUBLE_EQ(obtained, row.obtained) << row.name;

        // All four pattern blocks travel in one request, in the order word, word, byte, byte. In
        // these rows the second word is always zero and the first byte always 1.
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << row.name;
        const auto& blocks = requests[0].blocks;
        ASSERT_EQ(blocks.size(), 4u) << row.name;
        const int registers[] = {NoiseWord0, NoiseWord1, NoiseByte0, NoiseByte1};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(blocks[i].registerNumber, registers[i]) << row.name;
            EXPECT_EQ(blocks[i].channel, channel) << row.name;
        }
        EXPECT_EQ(blocks[0].words, PatternWords(row.firstWord)) << row.name;
        EXPECT_EQ(blocks[1].words, PatternWords(0)) << row.name;
        EXPECT_EQ(blocks[2].Value(), 1) << row.name;
        EXPECT_EQ(blocks[3].Value(), row.secondByte) << row.name;

        // On success the burst definition lands in both copies. In the failure test below, only
        // the pending copy takes it.
        for (const ConfigurationSettings* copy : {&Pending(), &Active()}) {
            const UserDefinedPatternDefinition& p = copy->noiseUserPattern[channel];
            EXPECT_EQ(p.firstWord, row.firstWord) << row.name;
            EXPECT_EQ(p.firstByte, 1) << row.name;
            EXPECT_EQ(p.secondWord, 0u) << row.name;
            EXPECT_EQ(p.secondByte, row.secondByte) << row.name;
        }
        // The burst waits for the user pattern: neither the code nor the enable moved.
        EXPECT_EQ(Active().noiseTxPattern[channel], PRBS31) << row.name;
        EXPECT_FALSE(Active().noiseEnable[channel]) << row.name;
    }
}

// No row has a reachable period. The request is zero, negative or NaN; or 40 × 1000 / 1 = 40000 is
// past the largest period; or the noise line rate is zero, negative or NaN.
TEST_F(NoiseGenerator, BurstRateWithoutAPeriodSendsNothing) {
    struct Row {
        const char* name;
        double noiseLineRate;
        double requested;
    };
    const Row rows[] = {
        {"request 0", 25.0, 0.0},
        {"negative request", 25.0, -1.0},
        {"request not a number", 25.0, kNaN},
        {"T = 40000", 40.0, 1.0},
        {"no noise line rate", 0.0, 100.0},
        {"negative noise line rate", -25.0, 100.0},
        {"noise line rate not a number", kNaN, 100.0},
    };
    // A distinctive stored pattern on channel 0, so the rows can show that a refusal leaves both
    // copies' user pattern untouched.
    UserDefinedPatternDefinition kept;
    kept.firstWord = 0x0123456789ABCDEF;
    kept.firstByte = 7;
    for (const Row& row : rows) {
        Active().noiseLineRate = row.noiseLineRate;
        Pending().noiseUserPattern[0] = kept;
        Active().noiseUserPattern[0] = kept;
        Fresh();
        // The sentinel −3 shows that the obtained rate is not written when the operation refuses.
        double obtained = -3.0;
        EXPECT_FALSE(En().SetNoiseBurstRate(0, row.requested, obtained, true)) << row.name;
        // Status 1 with no request sent: the refusal comes before any traffic.
        EXPECT_EQ(En().GetErrorStatus(), 1) << row.name;
        EXPECT_TRUE(Requests().empty()) << row.name;
        EXPECT_EQ(obtained, -3.0) << row.name;
        EXPECT_EQ(Pending().noiseUserPattern[0].firstWord, kept.firstWord) << row.name;
        EXPECT_EQ(Active().noiseUserPattern[0].firstWord, kept.firstWord) << row.name;
    }
}

// 25 × 1000 / 100 = 250 takes period 256 and second byte 3. The NoiseWord0 write on channel 2 goes
// unanswered. The pending copy then holds that byte, the active copy keeps 0, and obtained stays
// at its sentinel.
TEST_F(NoiseGenerator, FailedBurstRequestKeepsTheActivePatternAndTheObtainedRate) {
    Active().noiseLineRate = 25.0;
    Fresh();
    const int fault = FailChannelWrite(NoiseWord0, 2);
    double obtained = -3.0;
    EXPECT_FALSE(En().SetNoiseBurstRate(2, 100.0, obtained, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(En().GetErrorStatus(), 1);
    EXPECT_EQ(obtained, -3.0);
    EXPECT_EQ(Pending().noiseUserPattern[2].secondByte, 3);
    EXPECT_EQ(Active().noiseUserPattern[2].secondByte, 0);
}

// ---- Noise line rate and noise eye mode ------------------------------------------------------------

// The re-application the AlderEN makes: the clock-mode request, then one request for its channels.
void ExpectReApplyAfter(const std::vector<ztsim::RegisterRequest>& writes, size_t first, bool generatorPatterns,
                        const std::string& where) {
    // The clock-mode request and one channel request must be the last two writes, with nothing
    // after them. NoiseLevel is always rewritten for each of the four channels; generatorPatterns
    // says whether TxPattern is rewritten too.
    ASSERT_EQ(writes.size(), first + 2) << where;
    EXPECT_EQ(writes[first].blocks.front().registerNumber, ClockMode) << where;
    const auto& channels = writes[first + 1];
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(channels.Has(NoiseLevel, c)) << where << " channel " << c;
        EXPECT_EQ(channels.Has(TxPattern, c), generatorPatterns) << where << " channel " << c;
    }
}

// The AlderEN's noise line rate is set in steps. It reads the mode word, then writes it back with
// bit 1 set only for a rate above 30.0, together with a strobe of 1. Next it writes the rate as a
// binary64. Last it re-applies, pausing 100 ms and then 2 s.
TEST_F(NoiseGenerator, NoiseLinerateSetsTheRateBitStrobesWritesTheRateAndReApplies) {
    struct Row {
        const char* name;
        double rate;
        bool apply;
        uint16_t before;
        uint16_t after;
    };
    // 0xF0F3 with 30.0 loses bit 1, giving 0xF0F1, because 30.0 is not above 30.0. 0x0000 with
    // 30.0001 gains it, giving 0x0002. NaN fails the comparison, so 0xFFFF becomes 0xFFFD. The
    // apply flag varies across rows without changing the traffic.
    const Row rows[] = {
        {"exactly 30.0 clears bit 1", 30.0, true, 0xF0F3, 0xF0F1},
        {"30.0001 sets bit 1", 30.0001, false, 0x0000, 0x0002},
        {"not a number clears bit 1", kNaN, true, 0xFFFF, 0xFFFD},
        {"1.0 keeps the other bits", 1.0, false, 0x1001, 0x1001},
    };
    for (const Row& row : rows) {
        SetNoiseMode(row.before);
        // A starting active rate unlike every row's, so the last check shows the active copy took
        // the new rate.
        Active().noiseLineRate = 12.5;
        Fresh();
        double rate = row.rate;
        ASSERT_TRUE(En().SetNoiseLinerate(&rate, row.apply)) << row.name;
        EXPECT_EQ(Sim().Word(NoiseMode), row.after) << row.name;

        const auto requests = Requests();
        ASSERT_GE(requests.size(), 3u) << row.name;
        // The first request is the read of the mode word. WriteRequests keeps only the writes, and
        // the indices below count from those.
        EXPECT_FALSE(requests[0].write) << row.name;
        EXPECT_TRUE(requests[0].Has(NoiseMode)) << row.name;
        const auto writes = zttest::WriteRequests(requests);
        ASSERT_GE(writes.size(), 2u) << row.name;
        ASSERT_EQ(writes[0].blocks.size(), 2u) << row.name;
        EXPECT_EQ(writes[0].blocks[0].registerNumber, NoiseMode) << row.name;
        EXPECT_EQ(writes[0].blocks[0].Value(), row.after) << row.name;
        EXPECT_EQ(writes[0].blocks[1].registerNumber, NoiseStrobe) << row.name;
        EXPECT_EQ(writes[0].blocks[1].Value(), 1) << row.name;
        ASSERT_EQ(writes[1].blocks.size(), 1u) << row.name;
        EXPECT_EQ(writes[1].blocks[0].registerNumber, NoiseLineRate) << row.name;
        // The rate travels as four words, least significant first. A NaN rate is sent as its own
        // bit image, not refused.
        EXPECT_EQ(writes[1].blocks[0].words, DoubleWords(row.rate)) << row.name;
        ExpectReApplyAfter(writes, 2, true, row.name);
        EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s})) << row.name;

        // NaN never equals itself, so that row is checked with isnan instead of equality.
        if (std::isnan(row.rate)) {
            EXPECT_TRUE(std::isnan(Active().noiseLineRate)) << row.name;
        } else {
            EXPECT_EQ(Active().noiseLineRate, row.rate) << row.name;
        }
    }
}

// 1.0 is 0x3FF0000000000000 in binary64. Its least significant word goes first, and each word's
// bytes go high byte first, so the last two bytes on the wire are 0x3F, 0xF0.
TEST_F(NoiseGenerator, NoiseLinerateRateImageOnTheWire) {
    SetNoiseMode(0);
    Fresh();
    double rate = 1.0;
    ASSERT_TRUE(En().SetNoiseLinerate(&rate, false));
    const auto writes = Writes();
    ASSERT_GE(writes.size(), 2u);
    const auto* image = writes[1].Find(NoiseLineRate);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bytes, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF0}));
}

// Each row stops the sequence at a later point, and the write count shows how far it got. In every
// row the pending copy holds the asked 53.125 and the active copy keeps 12.5.
TEST_F(NoiseGenerator, NoiseLinerateFailuresKeepTheActiveRate) {
    struct Row {
        const char* name;
        int64_t address;
        ztsim::BlockDirection direction;
        size_t writes;  // write requests that went out
        Pauses pauses;  // the re-application's, when it ran
    };
    // A failed read of the mode word sends no write. A refused mode write counts as one write
    // request and a refused rate as two. Only the re-application row reaches the pauses, and they
    // are recorded even though its clock-mode write goes unanswered.
    const Row rows[] = {
        {"mode register unreadable", NoiseMode, ztsim::BlockDirection::Read, 0, {}},
        {"mode register refused", NoiseMode, ztsim::BlockDirection::Write, 1, {}},
        {"rate refused", NoiseLineRate, ztsim::BlockDirection::Write, 2, {}},
        {"re-application fails", ClockMode, ztsim::BlockDirection::Write, 3, {100ms, 2s}},
    };
    for (const Row& row : rows) {
        SetNoiseMode(0);
        Active().noiseLineRate = 12.5;
        Fresh();
        const int fault = NoReplyAt(row.address, row.direction);
        double rate = 53.125;
        EXPECT_FALSE(En().SetNoiseLinerate(&rate, true)) << row.name;
        EXPECT_EQ(Sim().FaultFired(fault), 1) << row.name;
        EXPECT_EQ(En().GetErrorStatus(), 1) << row.name;
        EXPECT_EQ(Writes().size(), row.writes) << row.name;
        EXPECT_EQ(pacing_.Pauses(), row.pauses) << row.name;
        EXPECT_EQ(Pending().noiseLineRate, 53.125) << row.name;
        EXPECT_EQ(Active().noiseLineRate, 12.5) << row.name;
        Sim().ClearFaults();
    }
}

// Eye mode uses bit 0 of the same mode word, keeping the other bits: NRZ sets it, PAM4 clears it.
// The same strobe and re-application follow as for the noise line rate.
TEST_F(NoiseGenerator, NoiseEyeModeSetsBitZeroStrobesAndReApplies) {
    struct Row {
        const char* name;
        IBERT_EYEMODE_POPLAR mode;
        bool loopback;
        uint16_t before;
        uint16_t after;
    };
    // 0xF0F2 with NRZ gives 0xF0F3, and 0xFFFF with PAM4 gives 0xFFFE. With shallow loopback on,
    // the re-application still writes every level but no TxPattern block.
    const Row rows[] = {
        {"NRZ sets bit 0", NRZ, false, 0xF0F2, 0xF0F3},
        {"PAM4 clears bit 0", PAM4, false, 0xFFFF, 0xFFFE},
        {"shallow loopback keeps the generator patterns", NRZ, true, 0x0002, 0x0003},
    };
    for (const Row& row : rows) {
        SetNoiseMode(row.before);
        Active().shallowLoopback = row.loopback;
        // The active mode starts opposite to the row's, so the last check passes only if the copy
        // was updated.
        Active().noiseEyeMode = row.mode == NRZ ? PAM4 : NRZ;
        Fresh();
        ASSERT_TRUE(En().SetNoiseEyeMode(row.mode, false)) << row.name;
        EXPECT_EQ(Sim().Word(NoiseMode), row.after) << row.name;
        const auto writes = Writes();
        ASSERT_FALSE(writes.empty()) << row.name;
        ASSERT_EQ(writes[0].blocks.size(), 2u) << row.name;
        EXPECT_EQ(writes[0].blocks[0].Value(), row.after) << row.name;
        EXPECT_EQ(writes[0].blocks[1].registerNumber, NoiseStrobe) << row.name;
        ExpectReApplyAfter(writes, 1, !row.loopback, row.name);
        EXPECT_EQ(pacing_.Pauses(), (Pauses{100ms, 2s})) << row.name;
        EXPECT_EQ(Active().noiseEyeMode, row.mode) << row.name;
    }
}

// The NRZ bit is already in the mode word when the clock-mode write fails. The call still returns
// false with status 1, and only the pending copy takes NRZ.
TEST_F(NoiseGenerator, NoiseEyeModeWhoseReApplicationFailsKeepsTheActiveMode) {
    SetNoiseMode(0);
    Active().noiseEyeMode = PAM4;
    Fresh();
    const int fault = NoReplyAt(ClockMode, ztsim::BlockDirection::Write);
    EXPECT_FALSE(En().SetNoiseEyeMode(NRZ, true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(En().GetErrorStatus(), 1);
    EXPECT_EQ(Sim().Word(NoiseMode), 0x0001); // written before the re-application
    EXPECT_EQ(Pending().noiseEyeMode, NRZ);
    EXPECT_EQ(Active().noiseEyeMode, PAM4);
}

// ---- Noise pattern ---------------------------------------------------------------------------------

TEST_F(NoiseGenerator, NoisePatternCodes) {
    // The code written to NoisePattern for each pattern type. SQ16, 19, −1 and 64 have no code and
    // are refused.
    struct Row {
        int type;
        int code; // -1: refused
    };
    const Row rows[] = {
        {PRBS7, 0}, {PRBS9_4, 10}, {PRBS13, 9}, {PRBS16, 16}, {PRBS31, 5}, {PRBS58, 11}, {CJT, 14}, {SSPRQ, 15},
        {SQ16, -1}, {19, -1},      {-1, -1},    {64, -1},
    };
    for (const Row& row : rows) {
        const std::string name = "type " + std::to_string(row.type);
        // Channel 3 starts at PRBS23, so a refusal shows as the active copy keeping it.
        Active().noiseTxPattern[3] = PRBS23;
        Fresh();
        PatternConfig pattern;
        pattern.patternType = static_cast<IBERT_PATTERNTYPE>(row.type);
        pattern.invert = true; // not looked at
        const bool ok = En().SetNoiseTxPattern(3, pattern, true);
        // The pending copy records the asked type before the lookup, even for 19, −1 or 64, which
        // name no pattern.
        EXPECT_EQ(Pending().noiseTxPattern[3], row.type) << name;
        if (row.code < 0) {
            EXPECT_FALSE(ok) << name;
            EXPECT_EQ(En().GetErrorStatus(), 1) << name;
            EXPECT_TRUE(Requests().empty()) << name;
            EXPECT_EQ(Active().noiseTxPattern[3], PRBS23) << name;
            continue;
        }
        ASSERT_TRUE(ok) << name;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << name;
        ASSERT_EQ(requests[0].blocks.size(), 1u) << name;
        EXPECT_EQ(requests[0].blocks[0].registerNumber, NoisePattern) << name;
        EXPECT_EQ(requests[0].blocks[0].channel, 3) << name;
        EXPECT_EQ(requests[0].blocks[0].Value(), row.code) << name;
        EXPECT_EQ(Active().noiseTxPattern[3], row.type) << name;
    }
}

TEST_F(NoiseGenerator, UserDefinedNoisePatternCarriesTheActiveUserPattern) {
    // asked differs from accepted only in firstWord, so the first pattern block shows which copy
    // went on the wire.
    UserDefinedPatternDefinition accepted;
    accepted.firstWord = 0x1122334455667788;
    accepted.firstByte = 0x0A;
    accepted.secondWord = 0x99AABBCCDDEEFF00;
    accepted.secondByte = 0x0B;
    UserDefinedPatternDefinition asked = accepted;
    asked.firstWord = 0xDEADBEEF;
    Active().noiseUserPattern[2] = accepted;
    Pending().noiseUserPattern[2] = asked;
    Fresh();
    PatternConfig pattern;
    pattern.patternType = USERDEFINED;
    ASSERT_TRUE(En().SetNoiseTxPattern(2, pattern, false));

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& blocks = requests[0].blocks;
    // The user-defined code 8 and the four pattern blocks go in one request, and the pattern sent
    // is the active copy's.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].registerNumber, NoisePattern);
    EXPECT_EQ(blocks[0].Value(), 8);
    EXPECT_EQ(blocks[1].registerNumber, NoiseWord0);
    EXPECT_EQ(blocks[1].words, PatternWords(accepted.firstWord));
    EXPECT_EQ(blocks[2].registerNumber, NoiseWord1);
    EXPECT_EQ(blocks[2].words, PatternWords(accepted.secondWord));
    EXPECT_EQ(blocks[3].registerNumber, NoiseByte0);
    EXPECT_EQ(blocks[3].Value(), 0x0A);
    EXPECT_EQ(blocks[4].registerNumber, NoiseByte1);
    EXPECT_EQ(blocks[4].Value(), 0x0B);
    for (const auto& b : blocks) EXPECT_EQ(b.channel, 2);
    // The pending user pattern becomes the active one.
    EXPECT_EQ(Active().noiseUserPattern[2].firstWord, asked.firstWord);
    EXPECT_EQ(Active().noiseTxPattern[2], USERDEFINED);
}

// A refused NoisePattern write returns false with status 1; PRBS31 stays pending only and the
// active copy keeps PRBS7.
TEST_F(NoiseGenerator, FailedNoisePatternKeepsTheActiveCopy) {
    Active().noiseTxPattern[0] = PRBS7;
    Fresh();
    const int fault = FailChannelWrite(NoisePattern, 0);
    PatternConfig pattern;
    pattern.patternType = PRBS31;
    EXPECT_FALSE(En().SetNoiseTxPattern(0, pattern, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(En().GetErrorStatus(), 1);
    EXPECT_EQ(Pending().noiseTxPattern[0], PRBS31);
    EXPECT_EQ(Active().noiseTxPattern[0], PRBS7);
}

// ---- Generator status, channel enables and levels ----------------------------------------------------

TEST_F(NoiseGenerator, StatusOnWritesOnlyTheStatusByte) {
    // Every enable is on beforehand, to show that switching the status on leaves them alone.
    for (int c = 0; c < 4; ++c) Active().noiseEnable[c] = Pending().noiseEnable[c] = true;
    Fresh();
    ASSERT_TRUE(En().SetNoiseStatus(true, false));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 1u);
    EXPECT_EQ(requests[0].blocks[0].registerNumber, NoiseStatus);
    // The status register carries a single byte, 1 here, not a word.
    EXPECT_EQ(requests[0].blocks[0].bytes, std::vector<uint8_t>{1});
    EXPECT_TRUE(Active().noiseStatus);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(Active().noiseEnable[c]);
}

// Switching the status off writes the byte 0. A second request then turns off each of the model's
// four channels, and both copies' enables are cleared for those channels only.
TEST_F(NoiseGenerator, StatusOffSwitchesEveryChannelOff) {
    Active().noiseStatus = true;
    for (int c = 0; c < kMaxChannels; ++c) Active().noiseEnable[c] = Pending().noiseEnable[c] = true;
    Fresh();
    ASSERT_TRUE(En().SetNoiseStatus(false, true));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].blocks[0].registerNumber, NoiseStatus);
    EXPECT_EQ(requests[0].blocks[0].bytes, std::vector<uint8_t>{0});
    ASSERT_EQ(requests[1].blocks.size(), 4u);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(requests[1].blocks[c].registerNumber, NoiseEnable);
        EXPECT_EQ(requests[1].blocks[c].channel, c);
        EXPECT_EQ(requests[1].blocks[c].Value(), 0);
        EXPECT_FALSE(Active().noiseEnable[c]);
        EXPECT_FALSE(Pending().noiseEnable[c]);
    }
    EXPECT_FALSE(Active().noiseStatus);
    // Channels beyond the model's four are not the instrument's.
    EXPECT_TRUE(Active().noiseEnable[4]);
}

// A refused status byte stops before the channel request, so the pending enables stay on. A
// refused channel request comes after the pending enables were cleared. In both rows the pending
// status is off and the active copy is unchanged.
TEST_F(NoiseGenerator, StatusOffFailures) {
    struct Row {
        const char* name;
        int64_t address;
        size_t requests;
        bool pendingEnables; // the pending enables afterwards
    };
    const Row rows[] = {
        {"status byte refused", NoiseStatus, 1, true},
        {"channel request refused", ztsim::ChannelRegisterAddress(NoiseEnable, 0), 2, false},
    };
    for (const Row& row : rows) {
        Active().noiseStatus = Pending().noiseStatus = true;
        for (int c = 0; c < 4; ++c) Active().noiseEnable[c] = Pending().noiseEnable[c] = true;
        Fresh();
        const int fault = NoReplyAt(row.address, ztsim::BlockDirection::Write);
        EXPECT_FALSE(En().SetNoiseStatus(false, false)) << row.name;
        EXPECT_EQ(Sim().FaultFired(fault), 1) << row.name;
        EXPECT_EQ(En().GetErrorStatus(), 1) << row.name;
        EXPECT_EQ(Requests().size(), row.requests) << row.name;
        EXPECT_FALSE(Pending().noiseStatus) << row.name;
        EXPECT_TRUE(Active().noiseStatus) << row.name;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(Pending().noiseEnable[c], row.pendingEnables) << row.name;
            EXPECT_TRUE(Active().noiseEnable[c]) << row.name;
        }
        Sim().ClearFaults();
    }
}

// Enable and level each go as one 16-bit word to their channel register. 70000 is 0x11170, so only
// 0x1170 is sent, yet both copies keep 70000. −1 goes as 0xFFFF. Channel 9 lies within the records
// and is sent as asked.
TEST_F(NoiseGenerator, EnableAndLevelWriteOneWordEach) {
    struct Row {
        const char* name;
        bool enable; // else level
        int channel;
        int value;
        int word;
    };
    const Row rows[] = {
        {"enable on", true, 2, 1, 1},
        {"enable off", true, 0, 0, 0},
        {"level 70000 writes its low bits", false, 1, 70000, 0x1170},
        {"negative level", false, 3, -1, 0xFFFF},
        {"a channel beyond the model's four", false, 9, 5, 5},
    };
    for (const Row& row : rows) {
        Fresh();
        // row.value != 0 turns the row's int into the enable's bool.
        const bool ok = row.enable ? En().EnableNoise(row.channel, row.value != 0, false)
                                   : En().SetNoiseLevel(row.channel, row.value, false);
        ASSERT_TRUE(ok) << row.name;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << row.name;
        ASSERT_EQ(requests[0].blocks.size(), 1u) << row.name;
        EXPECT_EQ(requests[0].blocks[0].registerNumber, row.enable ? NoiseEnable : NoiseLevel) << row.name;
        EXPECT_EQ(requests[0].blocks[0].channel, row.channel) << row.name;
        EXPECT_EQ(requests[0].blocks[0].words, std::vector<uint16_t>{static_cast<uint16_t>(row.word)}) << row.name;
        if (row.enable) {
            EXPECT_EQ(Active().noiseEnable[row.channel], row.value != 0) << row.name;
        } else {
            EXPECT_EQ(Active().noiseLevel[row.channel], row.value) << row.name;
            EXPECT_EQ(Pending().noiseLevel[row.channel], row.value) << row.name;
        }
    }
}

// The pending copy takes the asked value before the write goes out. After the refusal, the active
// copy keeps its starting false and 0.
TEST_F(NoiseGenerator, FailedEnableOrLevelChangesOnlyThePendingCopy) {
    Fresh();
    int fault = FailChannelWrite(NoiseEnable, 1);
    EXPECT_FALSE(En().EnableNoise(1, true, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_TRUE(Pending().noiseEnable[1]);
    EXPECT_FALSE(Active().noiseEnable[1]);

    fault = FailChannelWrite(NoiseLevel, 1);
    EXPECT_FALSE(En().SetNoiseLevel(1, 300, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(En().GetErrorStatus(), 1);
    EXPECT_EQ(Pending().noiseLevel[1], 300);
    EXPECT_EQ(Active().noiseLevel[1], 0);
}

// The noise line rate is set so that the burst's refusal comes from the channel alone. −1, 16 and
// 1000 each give status 4 with no traffic.
TEST_F(NoiseGenerator, ChannelsOutsideTheRecordsAreRefusedWithoutTraffic) {
    PatternConfig pattern;
    double obtained = 0.0;
    Active().noiseLineRate = 25.0;
    for (int channel : {-1, 16, 1000}) {
        const std::string name = "channel " + std::to_string(channel);
        Fresh();
        EXPECT_FALSE(En().EnableNoise(channel, true, false)) << name;
        EXPECT_EQ(En().GetErrorStatus(), 4) << name;
        EXPECT_FALSE(En().SetNoiseLevel(channel, 1, false)) << name;
        EXPECT_EQ(En().GetErrorStatus(), 4) << name;
        EXPECT_FALSE(En().SetNoiseTxPattern(channel, pattern, false)) << name;
        EXPECT_EQ(En().GetErrorStatus(), 4) << name;
        EXPECT_FALSE(En().SetNoiseBurstRate(channel, 100.0, obtained, false)) << name;
        EXPECT_EQ(En().GetErrorStatus(), 4) << name;
        EXPECT_TRUE(Requests().empty()) << name;
    }
}

// ---- The other models ------------------------------------------------------------------------------

// ---- Through the host's functions ------------------------------------------------------------------

class NoiseExports : public zttest::InstanceTest {};

// Calls the exported host functions on an instance and checks that each reaches the AlderEN. It
// also checks which BERTMGR code each result comes back as.
TEST_F(NoiseExports, HostCallsReachTheNoiseGenerator) {
    ztsim::Profile profile;
    profile.boardId = 8113;
    profile.capabilityWords[26] = 1; // the noise-generator variant
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // The dynamic_cast shows that this profile opened an AlderEN.
    ASSERT_NE(dynamic_cast<AlderEN*>(Record().device.get()), nullptr);

    Sim().ClearLog();
    // A null rate pointer fails with nothing logged.
    EXPECT_EQ(ztbertmgr_setNoiseLinerate(instance_, nullptr, true), BERTMGR_FAILED);
    EXPECT_EQ(Sim().LogSize(), 0u);
    // No noise line rate yet: there is no burst period to reach.
    double obtained = -3.0;
    EXPECT_EQ(ztbertmgr_setNoiseBurstRate(instance_, 0, 100.0, &obtained, false), BERTMGR_FAILED);
    EXPECT_EQ(obtained, -3.0);
    EXPECT_EQ(Sim().LogSize(), 0u);

    EXPECT_EQ(ztbertmgr_setNoiseStatus(instance_, true, false), BERTMGR_SUCCESS);
    // Channel 16 comes back as BERTMGR_OUT_OF_RANGE, which matches status 4 in the model tests. A
    // level of 70000 is accepted.
    EXPECT_EQ(ztbertmgr_enableNoise(instance_, 16, true, false), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_setNoiseLevel(instance_, 0, 70000, false), BERTMGR_SUCCESS);
    ::PatternConfig pattern{SQ16, false, 0};
    // SQ16 has no noise code and a burst request of 0 has no period. Both fail, and obtained keeps
    // −3.
    EXPECT_EQ(ztbertmgr_setNoiseTxPattern(instance_, 0, pattern, false), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_setNoiseBurstRate(instance_, 0, 0.0, &obtained, false), BERTMGR_FAILED);
    EXPECT_EQ(obtained, -3.0);
}

// ---- The newer models ------------------------------------------------------------------------------


class FamilyTwoNoise : public zttest::ModelTest {
protected:
    // A model on its board, its re-application recorded, status 4 left by an earlier refusal (the
    // family leaves it alone), the log cleared.
    zttest::Subject Start(ModelId id, bool leaveFour = true) {
        // The board and channel count come from the model table. Faults left by an earlier Start
        // are cleared before the model is built.
        const zttest::Model& kind = zttest::ModelOf(id);
        Sim().SetProfile(BoardProfile(kind.board, kind.channels));
        Sim().ClearFaults();
        zttest::Subject subject;
        // ControlledMaker builds the model into the subject. The subject's reApplies records each
        // re-application with its mask, and reApplyAnswer sets what that re-application returns.
        zttest::ControlledMaker(id)(Connection(), subject);
        if (leaveFour) {
            // Channel 99 is refused with status 4. With 4 in place, later checks show whether an
            // operation sets the status or leaves it.
            EXPECT_FALSE(subject->EnableNoise(99, true, false));
            EXPECT_EQ(subject->GetErrorStatus(), 4);
        }
        Sim().ClearLog();
        pacing_.Clear();
        return subject;
    }
};

TEST_F(FamilyTwoNoise, BurstRateMeasuresAgainstTheLineRateAndKeepsItAsTheNoiseRate) {
    struct Row {
        const char* name;
        ModelId model;
        double lineRate;
        double requested;
        int period;        // 0: refused
        uint64_t firstWord;
        int secondByte;
        double obtained;
    };
    // Period 32 gives 0xF0000000F0000000. Rows with period 0 are refusals, and their pattern
    // columns go unused.
    const Row rows[] = {
        {"26.5625 at 100", ModelId::BirchE, 26.5625, 100.0, 256, 0xF000000000000000, 3, 103.759765625},
        {"25.78125 at 100", ModelId::MapleELN, 25.78125, 100.0, 256, 0xF000000000000000, 3, 100.7080078125},
        {"ratio 12 takes 8", ModelId::AlderXF, 12.0, 1000.0, 8, 0xF0F0F0F0F0F0F0F0, 0, 1500.0},
        {"ratio 16384", ModelId::HazelEL, 16384.0, 1000.0, 16384, 0xF000000000000000, 255, 1000.0},
        {"period 16", ModelId::SpruceFX, 16.0, 1000.0, 16, 0xF000F000F000F000, 0, 1000.0},
        // Family three keeps family two's burst, the status too.
        {"period 32 on MapleEN", ModelId::MapleEN, 32.0, 1000.0, 32, 0xF0000000F0000000, 0, 1000.0},
        {"25 at 100 on AlderXEN", ModelId::AlderXEN, 25.0, 100.0, 256, 0xF000000000000000, 3, 97.65625},
        {"rate 0 on AlderXEN", ModelId::AlderXEN, 25.0, 0.0, 0, 0, 0, 0.0},
        {"rate 0", ModelId::HazelEL, 26.5625, 0.0, 0, 0, 0, 0.0},
        {"negative rate", ModelId::BirchE, 26.5625, -100.0, 0, 0, 0, 0.0},
        {"no period within reach", ModelId::AlderXF, 40.0, 1.0, 0, 0, 0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        zttest::Subject s = Start(row.model);
        // The line rate differs from the noise rates of 10, so the checks can tell which rate the
        // burst used and which copy it wrote.
        s.active->lineRate = row.lineRate;
        s.active->noiseLineRate = s.pending->noiseLineRate = 10.0;
        double obtained = -3.0;
        // Channel 2 in every row. The apply flag is true here, yet no re-application is recorded.
        EXPECT_EQ(s->SetNoiseBurstRate(2, row.requested, obtained, true), row.period != 0);
        // Overwritten first, whatever follows; the pending noise rate stays.
        EXPECT_EQ(s.active->noiseLineRate, row.lineRate);
        EXPECT_EQ(s.pending->noiseLineRate, 10.0);
        // Status 4 from Start survives both the successes and the refusals on these models.
        EXPECT_EQ(s->GetErrorStatus(), 4);
        EXPECT_TRUE(s.reApplies->empty());
        if (row.period == 0) {
            // Log() rather than Requests(), to show that nothing at all went out on a refusal,
            // read or write.
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_EQ(obtained, -3.0);
            continue;
        }
        EXPECT_DOUBLE_EQ(obtained, row.obtained);
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto* word = requests[0].Find(NoiseWord0, 2);
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->words, PatternWords(row.firstWord));
        ASSERT_NE(requests[0].Find(NoiseByte1, 2), nullptr);
        EXPECT_EQ(requests[0].Find(NoiseByte1, 2)->Value(), row.secondByte);
        EXPECT_EQ(s.active->noiseUserPattern[2].secondByte, row.secondByte);
        if (row.period == 16) {
            // Period 16 as bytes: each word 0xF000 goes high byte first.
            EXPECT_EQ(word->bytes, (std::vector<uint8_t>{0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00}));
        }
    }
    // A later noise line rate does not move the burst off the line rate.
    zttest::Subject s = Start(ModelId::HazelEL);
    s.active->lineRate = 25.0;
    double rate = 53.125;
    ASSERT_TRUE(s->SetNoiseLinerate(&rate, false));
    double obtained = 0.0;
    ASSERT_TRUE(s->SetNoiseBurstRate(0, 100.0, obtained, false));
    EXPECT_DOUBLE_EQ(obtained, 97.65625);
    EXPECT_EQ(s.active->noiseLineRate, 25.0);
}


class FamilyTwoNoiseRows : public FamilyTwoNoise,
             public ::testing::WithParamInterface<const zttest::Model*> {};

// Each model's status-off request carries one NoiseEnable block per channel it has. Records past
// that count keep their enables in both copies.
TEST_P(FamilyTwoNoiseRows, StatusOffClearsTheChannelsBelowTheChannelCount) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        zttest::Subject s = Start(id);
        const int channels = zttest::ModelOf(id).channels;
        for (int c = 0; c < kMaxChannels; ++c) s.active->noiseEnable[c] = s.pending->noiseEnable[c] = true;
        s.active->noiseStatus = true;
        ASSERT_TRUE(s->SetNoiseStatus(false, true));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].blocks[0].bytes, std::vector<uint8_t>{0});
        // The block count must equal the model's own channel count, which differs across the rows.
        ASSERT_EQ(requests[1].blocks.size(), static_cast<size_t>(channels));
        for (int c = 0; c < kMaxChannels; ++c) {
            EXPECT_EQ(s.active->noiseEnable[c], c >= channels) << c;
            EXPECT_EQ(s.pending->noiseEnable[c], c >= channels) << c;
            if (c < channels) {
                EXPECT_EQ(requests[1].blocks[static_cast<size_t>(c)].registerNumber, NoiseEnable);
                EXPECT_EQ(requests[1].blocks[static_cast<size_t>(c)].channel, c);
            }
        }
        EXPECT_FALSE(s.active->noiseStatus);
        // AlderXEN's is family two's with status 1 first.
        EXPECT_EQ(s->GetErrorStatus(), GetParam()->family == zttest::Family::Three ? 1 : 4);
    }
}

// Family three keeps these two operations of family two as they are, its status too.
class SharedNoiseRows : public FamilyTwoNoise,
             public ::testing::WithParamInterface<const zttest::Model*> {};

// Three cases are shown. SQ16 is refused: PRBS7 stays active, status stays 4, and no traffic goes
// out. PRBS16 is sent as code 16. The user-defined code is sent together with the active burst
// definition. None of them triggers a re-application.
TEST_P(SharedNoiseRows, PatternsByCodeAndRefusedWithoutOne) {
    const ModelId id = GetParam()->id;
    UserDefinedPatternDefinition burst;
    burst.firstWord = 0xF000000000000000;
    burst.firstByte = 1;
    burst.secondByte = 3;
    {
        zttest::Subject s = Start(id);
        s.active->noiseTxPattern[1] = PRBS7;
        PatternConfig pattern;
        pattern.patternType = SQ16;
        EXPECT_FALSE(s->SetNoiseTxPattern(1, pattern, true));
        EXPECT_EQ(s.pending->noiseTxPattern[1], SQ16);
        EXPECT_EQ(s.active->noiseTxPattern[1], PRBS7);
        EXPECT_EQ(s->GetErrorStatus(), 4);
        EXPECT_TRUE(Sim().Log().empty());

        pattern.patternType = PRBS16;
        ASSERT_TRUE(s->SetNoiseTxPattern(1, pattern, false));
        auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_EQ(requests[0].blocks.size(), 1u);
        EXPECT_EQ(requests[0].blocks[0].registerNumber, NoisePattern);
        EXPECT_EQ(requests[0].blocks[0].Value(), 16);
        EXPECT_EQ(s.active->noiseTxPattern[1], PRBS16);

        Sim().ClearLog();
        // The active copy holds a period-256 burst with first byte 1 and second byte 3, which the
        // fifth block must carry.
        s.active->noiseUserPattern[1] = burst;
        pattern.patternType = USERDEFINED;
        ASSERT_TRUE(s->SetNoiseTxPattern(1, pattern, false));
        requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_EQ(BlockAddresses(requests[0]),
                  (std::vector<int>{NoisePattern, NoiseWord0, NoiseWord1, NoiseByte0, NoiseByte1}));
        EXPECT_EQ(requests[0].blocks[0].Value(), 8);
        EXPECT_EQ(requests[0].blocks[1].words, PatternWords(burst.firstWord));
        EXPECT_EQ(requests[0].blocks[4].Value(), 3);
        EXPECT_EQ(s.active->noiseTxPattern[1], USERDEFINED);
        EXPECT_TRUE(s.reApplies->empty());
    }
}

// Only the mode word and the strobe go on the wire. The re-application is recorded once in
// reApplies, with mask 0xFFFE under shallow loopback and 0xFFFF otherwise.
TEST_P(SharedNoiseRows, EyeModeWritesBitZeroStrobesAndReApplies) {
    const ModelId id = GetParam()->id;
    {
        for (bool loopback : {false, true}) {
            SCOPED_TRACE(loopback ? "with shallow loopback" : "");
            zttest::Subject s = Start(id);
            // 0x0002 has bit 1 set, which must survive while NRZ sets bit 0, giving 0x0003.
            Sim().SetWord(NoiseMode, 0x0002);
            s.active->shallowLoopback = loopback;
            s.active->noiseEyeMode = PAM4;
            ASSERT_TRUE(s->SetNoiseEyeMode(NRZ, false));
            EXPECT_EQ(Sim().Word(NoiseMode), 0x0003);
            const auto writes = Writes();
            ASSERT_EQ(writes.size(), 1u);
            ASSERT_EQ(BlockAddresses(writes[0]), (std::vector<int>{NoiseMode, NoiseStrobe}));
            EXPECT_EQ(writes[0].blocks[0].Value(), 0x0003);
            ASSERT_EQ(s.reApplies->size(), 1u);
            EXPECT_EQ(s.reApplies->front().mask, loopback ? 0xFFFE : 0xFFFF);
            EXPECT_EQ(s.active->noiseEyeMode, NRZ);
        }
    }
}

// A refused re-application: false, the status left alone, the mode pending only.
TEST_F(FamilyTwoNoise, EyeModeWhoseReApplicationIsRefusedStaysPending) {
    // The recorded re-application is made to answer false, so the call fails after its writes.
    zttest::Subject s = Start(ModelId::BirchE);
    *s.reApplyAnswer = false;
    s.active->noiseEyeMode = PAM4;
    EXPECT_FALSE(s->SetNoiseEyeMode(NRZ, true));
    EXPECT_EQ(s.pending->noiseEyeMode, NRZ);
    EXPECT_EQ(s.active->noiseEyeMode, PAM4);
}

// Models whose status-off follows family two's: the family-two models checked here plus AlderXEN,
// which the test expects to leave status 1.
const ModelId kStatusOffOfFamilyTwo[] = {ModelId::BirchE,   ModelId::HazelEL, ModelId::MapleELN,
                                         ModelId::SpruceFX, ModelId::AlderXF, ModelId::AlderXEN};

INSTANTIATE_TEST_SUITE_P(Models, FamilyTwoNoiseRows, ::testing::ValuesIn(zttest::RowsOf(kStatusOffOfFamilyTwo)),
                         zttest::RowName<const zttest::Model*>);

// The same list with MapleEN added, for the pattern and eye-mode operations that family three
// shares unchanged.
const ModelId kSharedNoise[] = {ModelId::BirchE,  ModelId::HazelEL, ModelId::MapleELN, ModelId::SpruceFX,
                                ModelId::AlderXF, ModelId::MapleEN, ModelId::AlderXEN};

INSTANTIATE_TEST_SUITE_P(Models, SharedNoiseRows, ::testing::ValuesIn(zttest::RowsOf(kSharedNoise)),
                         zttest::RowName<const zttest::Model*>);


// Models with the register read-modify-write the mode word, setting bit 1 only above 30.0.
// MapleELN and SpruceFX stay silent: no traffic, no re-application, both copies unchanged, and a
// null pointer accepted.
TEST_F(FamilyTwoNoise, NoiseLinerateSetsTheRateBitOrIsSilent) {
    struct Row {
        ModelId model;
        double rate;
        uint16_t after; // from 0x0F01
        bool silent;
    };
    // Each row starts from 0x0F01. 30.5 sets bit 1, giving 0x0F03. 30.0 is not above 30.0 and
    // leaves 0x0F01.
    const Row rows[] = {
        {ModelId::AlderXF, 30.0, 0x0F01, false}, {ModelId::AlderXF, 30.5, 0x0F03, false},
        {ModelId::BirchE, 30.5, 0x0F03, false},  {ModelId::HazelEL, 30.0, 0x0F01, false},
        {ModelId::MapleELN, 30.5, 0x0F01, true}, {ModelId::SpruceFX, 30.5, 0x0F01, true},
        // Family three writes the noise line rate as AlderXF does.
        {ModelId::MapleEN, 30.5, 0x0F03, false}, {ModelId::AlderXEN, 30.0, 0x0F01, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(zttest::ModelOf(row.model).name) + " at " + std::to_string(row.rate));
        zttest::Subject s = Start(row.model);
        Sim().SetWord(NoiseMode, 0x0F01);
        s.active->noiseLineRate = s.pending->noiseLineRate = 12.5;
        double rate = row.rate;
        ASSERT_TRUE(s->SetNoiseLinerate(&rate, false));
        EXPECT_EQ(Sim().Word(NoiseMode), row.after);
        if (row.silent) {
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_TRUE(s.reApplies->empty());
            EXPECT_EQ(s.pending->noiseLineRate, 12.5);
            EXPECT_EQ(s.active->noiseLineRate, 12.5);
            // Nothing is read through the pointer either.
            EXPECT_TRUE(s->SetNoiseLinerate(nullptr, false));
            continue;
        }
        const auto writes = Writes();
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(BlockAddresses(writes[0]), (std::vector<int>{NoiseMode, NoiseStrobe}));
        EXPECT_EQ(writes[1].blocks[0].words, DoubleWords(row.rate));
        ASSERT_EQ(s.reApplies->size(), 1u);
        EXPECT_EQ(s.active->noiseLineRate, row.rate);
    }
    // A null rate on a board that has the register: status 1, nothing sent.
    zttest::Subject s = Start(ModelId::AlderXF);
    EXPECT_FALSE(s->SetNoiseLinerate(nullptr, false));
    EXPECT_EQ(s->GetErrorStatus(), 1);
    EXPECT_TRUE(Sim().Log().empty());
}

// Both HazelEL failures are forced: the level write on channel 12 and the status byte. The pending
// level takes 70000 while the active keeps 0, and status 4 from Start remains after both.
TEST_F(FamilyTwoNoise, FailuresLeaveTheStatusAlone) {
    zttest::Subject s = Start(ModelId::HazelEL);
    int fault = NoReplyAt(ztsim::ChannelRegisterAddress(NoiseLevel, 12), ztsim::BlockDirection::Write);
    EXPECT_FALSE(s->SetNoiseLevel(12, 70000, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(s.pending->noiseLevel[12], 70000);
    EXPECT_EQ(s.active->noiseLevel[12], 0);
    fault = NoReplyAt(NoiseStatus, ztsim::BlockDirection::Write);
    EXPECT_FALSE(s->SetNoiseStatus(true, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(s->GetErrorStatus(), 4);
}

} // namespace
} // namespace familyone

// ---- Every model: which has a noise generator ----------------------------------------------------

namespace everymodel {
namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::Subject;

// The same two channel registers as familyone's NoiseEnable and NoiseLevel, named for this
// namespace.
constexpr int kNoiseEnable = 0x41C, kNoiseLevel = 0x421;

class NoiseTable : public zttest::ModelTest {
protected:
    // Builds any model on its board and channel count, then clears the log and the pauses. Unlike
    // familyone's Start, it leaves the status as the model opened with it.
    Subject Start(const zttest::Model& model) {
        Sim().SetProfile(BoardProfile(model.board, model.channels));
        Subject subject;
        zttest::ControlledMaker(model.id)(Connection(), subject);
        Sim().ClearLog();
        pacing_.Clear();
        return subject;
    }
};

class NoNoiseGenerator : public NoiseTable, public ::testing::WithParamInterface<const zttest::Model*> {};

// On every model without a generator, each of the seven operations returns false, the status ends
// at 8, and nothing is sent.
TEST_P(NoNoiseGenerator, EveryNoiseOperationIsRefused) {
    Subject s = Start(*GetParam());
    double rate = 25.0;
    double obtained = 0.0;
    ZT::BertAcquisitionManager::PatternConfig pattern;
    const bool results[] = {
        s->SetNoiseLinerate(&rate, true),  s->EnableNoise(0, true, false), s->SetNoiseLevel(0, 1, false),
        s->SetNoiseTxPattern(0, pattern, false), s->SetNoiseEyeMode(NRZ, true), s->SetNoiseStatus(true, false),
        s->SetNoiseBurstRate(0, 100.0, obtained, false),
    };
    for (bool result : results) EXPECT_FALSE(result);
    EXPECT_EQ(s->GetErrorStatus(), 8);
    EXPECT_TRUE(Sim().Log().empty());
}

// The models without a noise generator: family one but AlderEN, and Cedar.
std::vector<const zttest::Model*> ModelsWithoutNoise() {
    std::vector<const zttest::Model*> models;
    for (const zttest::Model& model : zttest::Models()) {
        if ((model.family == zttest::Family::One && model.id != ModelId::AlderEN) || model.id == ModelId::Cedar) {
            models.push_back(&model);
        }
    }
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, NoNoiseGenerator, ::testing::ValuesIn(ModelsWithoutNoise()),
                         zttest::RowName<const zttest::Model*>);

// The noise models that write one channel per enable or level (family three writes the pair).
struct OneChannelRow {
    // The model, and the channel it is driven on.
    const zttest::Model* model;
    int channel;
};

class OneChannelNoise : public NoiseTable, public ::testing::WithParamInterface<OneChannelRow> {};

TEST_P(OneChannelNoise, EnableAndLevelWriteOneWordOfTheirChannel) {
    const zttest::Model& model = *GetParam().model;
    const int channel = GetParam().channel;
    Subject s = Start(model);
    *s.errorStatus = kStatusOutOfRange;
    ASSERT_TRUE(s->EnableNoise(channel, true, false));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 1u);
    EXPECT_EQ(requests[0].blocks[0].registerNumber, kNoiseEnable);
    EXPECT_EQ(requests[0].blocks[0].channel, channel);
    // Enable on is the single word 1 and level 300 the word 300, each sent to the one channel with
    // no pair.
    EXPECT_EQ(requests[0].blocks[0].words, std::vector<uint16_t>{1});
    EXPECT_TRUE(s.active->noiseEnable[channel]);
    EXPECT_TRUE(s.pending->noiseEnable[channel]);

    Sim().ClearLog();
    ASSERT_TRUE(s->SetNoiseLevel(channel, 300, false));
    requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 1u);
    EXPECT_EQ(requests[0].blocks[0].registerNumber, kNoiseLevel);
    EXPECT_EQ(requests[0].blocks[0].channel, channel);
    EXPECT_EQ(requests[0].blocks[0].words, std::vector<uint16_t>{300});
    EXPECT_EQ(s.active->noiseLevel[channel], 300);
    // Neither operation triggers a re-application on these models.
    EXPECT_TRUE(s.reApplies->empty());
    // Family two leaves the status as it was.
    if (model.family == zttest::Family::Two) {
        EXPECT_EQ(s->GetErrorStatus(), kStatusOutOfRange);
    }
}

std::vector<OneChannelRow> OneChannelRows() {
    std::vector<OneChannelRow> rows;
    for (const zttest::Model& model : zttest::Models()) {
        if (model.id == ModelId::AlderEN || (model.family == zttest::Family::Two && model.id != ModelId::Cedar)) {
            // channels − 1 drives the highest channel each model has.
            rows.push_back({&model, model.channels - 1});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, OneChannelNoise, ::testing::ValuesIn(OneChannelRows()),
                         zttest::RowName<OneChannelRow>);

} // namespace
} // namespace everymodel

// ---- Family three: channel pairs and millivolts --------------------------------------------------

namespace familythree {
namespace {

using namespace zttest::familythree;
using zttest::Subject;

// Family three writes the channel, then its pair, the other channel of 0–1 or 2–3. The pair is
// written even when the first write goes unanswered; the result is then false, both pending copies
// take the value and neither active copy does.
TEST_P(FamilyThreeNoiseJitterRows, EnableAndLevelWriteTheChannelAndItsPairEvenWhenTheFirstFails) {
    const ModelId id = GetParam()->id;
    struct Row {
        const char* name;
        int channel, pair, reg;
        std::function<bool(IBert&, int)> call;
    };
    const Row rows[] = {
        {"enable 3", 3, 2, NoiseEnable, [](IBert& d, int c) { return d.EnableNoise(c, true, false); }},
        {"enable 0", 0, 1, NoiseEnable, [](IBert& d, int c) { return d.EnableNoise(c, true, false); }},
        {"level 3", 3, 2, NoiseLevel, [](IBert& d, int c) { return d.SetNoiseLevel(c, 1, false); }},
        {"level 0", 0, 1, NoiseLevel, [](IBert& d, int c) { return d.SetNoiseLevel(c, 1, false); }},
    };
    {
        for (const Row& row : rows) {
            for (bool firstFails : {false, true}) {
                SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + " " + row.name + (firstFails ? " failing" : ""));
                Subject s = Start(id);
                // Only the first write, the row's own channel, is made to go unanswered.
                const int fault = firstFails ? NoReplyAt(ztsim::ChannelRegisterAddress(row.reg, row.channel),
                                                         ztsim::BlockDirection::Write)
                                             : -1;
                EXPECT_EQ(row.call(*s.device, row.channel), !firstFails);
                if (firstFails) {
                    EXPECT_EQ(Sim().FaultFired(fault), 1);
                }
                // ChannelWrites lists register, channel and value per write. Both writes carry 1
                // in every case.
                EXPECT_EQ(ChannelWrites(), (std::vector<std::vector<int>>{{row.reg, row.channel, 1}, {row.reg, row.pair, 1}}));
                const bool enable = row.reg == NoiseEnable;
                for (int c : {row.channel, row.pair}) {
                    EXPECT_EQ(enable ? s.pending->noiseEnable[c] : s.pending->noiseLevel[c] == 1, true);
                    EXPECT_EQ(enable ? s.active->noiseEnable[c] : s.active->noiseLevel[c] == 1, !firstFails);
                }
                // The status reads kStatusFailed whether or not the first write failed.
                EXPECT_EQ(*s.errorStatus, kStatusFailed);
            }
        }
    }
}

// Start's second argument sets the generator word, and only 1 lets a level through. The word is
// checked before the range, so word 2 with 1001 gives not-supported rather than out-of-range.
// Levels 0 and 1000 pass; −1 and 1001 do not.
TEST_P(FamilyThreeNoiseJitterRows, LevelNeedsTheGeneratorWordBeforeItsRange) {
    const ModelId id = GetParam()->id;
    struct Row {
        uint64_t word;
        int level;
        bool result;
        int32_t status;
    };
    const Row rows[] = {
        {1, 1000, true, kStatusFailed},  {1, 0, true, kStatusFailed},          {1, 1001, false, kStatusOutOfRange},
        {1, -1, false, kStatusOutOfRange}, {0, 5, false, kStatusNotSupported}, {2, 1001, false, kStatusNotSupported},
    };
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + " word " + std::to_string(row.word) + " level " +
                         std::to_string(row.level));
            Subject s = Start(id, row.word);
            EXPECT_EQ(s->SetNoiseLevel(5, row.level, false), row.result);
            EXPECT_EQ(*s.errorStatus, row.status);
            // A success writes channel 5 and its pair, two writes; a refusal sends none.
            EXPECT_EQ(ChannelWrites().size(), row.result ? 2u : 0u);
        }
    }
}

// Millivolts become a level, which is written to channel 2 and its pair. The rows fit level =
// (millivolts − 10) × 10: 60 gives 500, 110 gives 1000 and 11 gives 10. 10 and 111 are refused as
// out of range.
TEST_P(FamilyThreeNoiseJitterRows, AmplitudeInMillivoltsBecomesTheLevelOfThePair) {
    const ModelId id = GetParam()->id;
    struct Row {
        int millivolts;
        bool result;
        int32_t status;
        int level;
    };
    const Row rows[] = {
        {60, true, kStatusFailed, 500}, {110, true, kStatusFailed, 1000}, {11, true, kStatusFailed, 10},
        {10, false, kStatusOutOfRange, 0}, {111, false, kStatusOutOfRange, 0},
    };
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + " " + std::to_string(row.millivolts) + " mV");
            Subject s = Start(id);
            EXPECT_EQ(s->SetNoiseAmplitude_mV(2, row.millivolts, true), row.result);
            EXPECT_EQ(*s.errorStatus, row.status);
            // The calibration reads as valid after conversions and refusals alike.
            EXPECT_TRUE(s->GetNoiseCalIsValid());
            std::vector<std::vector<int>> levels;
            for (const auto& w : ChannelWrites()) levels.push_back(w);
            if (!row.result) {
                EXPECT_TRUE(levels.empty());
                continue;
            }
            // Each of the two levels writes both channels of the pair.
            const std::vector<std::vector<int>> expected{{NoiseLevel, 2, row.level}, {NoiseLevel, 3, row.level},
                                                         {NoiseLevel, 3, row.level}, {NoiseLevel, 2, row.level}};
            EXPECT_EQ(levels, expected);
            EXPECT_EQ(s.active->noiseLevel[2], row.level);
            EXPECT_EQ(s.active->noiseLevel[3], row.level);
        }
    }
}

// Each row plants the channel's stored minimum and maximum, or a generator word of 0, and expects
// a refusal with no writes. NaN, 50.2 and 50.9 truncating to the same 50, equal limits, inverted
// limits and a limit beyond an int all give invalid calibration.
TEST_F(FamilyThreeNoiseJitter, AmplitudeInMillivoltsRefusesCalibrationsItCannotConvertWith) {
    struct Row {
        const char* name;
        ModelId model;
        int channel;
        double minimum, maximum; // written to the channel (NaN: a damaged value)
        uint64_t word;
        int32_t status;
    };
    const Row rows[] = {
        {"NaN minimum", ModelId::MapleEN, 2, kNaN, 110.2, 1, kStatusInvalidCalibration},
        {"limits truncating equal", ModelId::AlderXEN, 2, 50.2, 50.9, 1, kStatusInvalidCalibration},
        {"limits equal", ModelId::MapleEN, 2, 60.0, 60.0, 1, kStatusInvalidCalibration},
        {"minimum above maximum", ModelId::AlderXEN, 2, 90.0, 20.0, 1, kStatusInvalidCalibration},
        {"limit beyond an int", ModelId::MapleEN, 2, 10.0, 1e12, 1, kStatusInvalidCalibration},
        {"channel beyond the count", ModelId::AlderXEN, 6, 10.7, 110.2, 1, kStatusInvalidCalibration},
        {"channel beyond the records", ModelId::MapleEN, 16, 10.7, 110.2, 1, kStatusOutOfRange},
        {"no noise generator", ModelId::MapleEN, 2, 10.7, 110.2, 0, kStatusNotSupported},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(row.model, row.word);
        // Values are planted only for channels within the model's count. Channel 6 on AlderXEN has
        // none and also gives invalid calibration; 16 lies outside the records and gives
        // out-of-range.
        if (row.channel < zttest::ModelOf(row.model).channels) Store(row.model).WriteNoiseValues(row.channel, row.minimum, row.maximum);
        EXPECT_FALSE(s->SetNoiseAmplitude_mV(row.channel, 60, true));
        EXPECT_EQ(*s.errorStatus, row.status);
        EXPECT_TRUE(ChannelWrites().empty());
    }
}

// Both models write the status byte, and switching off clears every channel the model has. MapleEN
// alone adds ApplyStrobe and a re-application with mask 0xFFFF. That re-application's answer
// decides MapleEN's result and whether its active copy commits.
TEST_P(FamilyThreeNoiseJitterRows, NoiseStatusStrobesAndReAppliesOnMapleENOnly) {
    const ModelId id = GetParam()->id;
    {
        for (bool on : {true, false}) {
            for (bool reApplied : {true, false}) {
                SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + (on ? " on" : " off") + (reApplied ? "" : ", refused"));
                Subject s = Start(id);
                *s.reApplyAnswer = reApplied;
                for (int c = 0; c < kMaxChannels; ++c) s.active->noiseEnable[c] = true;
                s.active->noiseStatus = !on;
                // AlderXEN returns true whatever reApplyAnswer says, since it records no
                // re-application.
                const bool mapleEN = id == ModelId::MapleEN;
                EXPECT_EQ(s->SetNoiseStatus(on, false), reApplied || !mapleEN);
                std::vector<std::vector<int>> expected{{NoiseStatus, on ? 1 : 0}};
                if (mapleEN) expected.push_back({ApplyStrobe, 1});
                EXPECT_EQ(CommonWrites(), expected);
                EXPECT_EQ(ChannelWrites().size(), on ? 0u : static_cast<size_t>(zttest::ModelOf(id).channels));
                EXPECT_EQ(s.reApplies->size(), mapleEN ? 1u : 0u);
                if (mapleEN) {
                    EXPECT_EQ(s.reApplies->front().mask, 0xFFFF);
                }
                // On MapleEN with the re-application refused, the active status keeps its old
                // value and channel 0 stays enabled, although the channel writes went out.
                const bool committed = reApplied || !mapleEN;
                EXPECT_EQ(s.active->noiseStatus, committed ? on : !on);
                EXPECT_EQ(s.active->noiseEnable[0], on || !committed);
                EXPECT_EQ(*s.errorStatus, kStatusFailed);
            }
        }
    }
}

// Runs each FamilyThreeNoiseJitterRows test on every model in kModels.
INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeNoiseJitterRows, ::testing::ValuesIn(zttest::RowsOf(kModels)),
                         zttest::RowName<const zttest::Model*>);

} // namespace
} // namespace familythree
